/*
 * Helpers for the parts every page layout shares: language-module strings as QString, an enlarged
 * bold heading, and wrapped plain-text labels. Each widget is parented to the page and added to
 * the given layout.
 */
#include "app/qt/PageLayouts.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "glo/GLO_StringResource.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

QString Text(std::uint32_t id)
{
    return afx::ToQString(glo::StringResource_t(id, GLO_HERE).GetText());
}

QLabel* AddHeading(QWidget& page, QVBoxLayout& layout, std::uint32_t textId)
{
    auto* heading = new QLabel(Text(textId), &page);
    QFont font = heading->font();
    font.setBold(true);
    // The heading is 1.3 times the page's font, so a 10-point font gives 13 points.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout.addWidget(heading);
    layout.addSpacing(6);
    return heading;
}

QLabel* AddText(QWidget& page, QVBoxLayout& layout, const QString& text, unsigned id)
{
    auto* label = new QLabel(text, &page);
    label->setWordWrap(true);
    // Plain text shows any markup in a string as it is written instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    if (id != 0)
        afx::SetControlId(*label, id);
    layout.addWidget(label);
    return label;
}

} // namespace app
