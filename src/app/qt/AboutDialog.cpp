/*
 * Builds the About box and the application icon from the language module. The constructor lays out
 * the icon, three plain-text labels tagged with control ids, and an OK button that accepts the
 * dialog. The labels stay empty until OnInitDialog finds them by id and fills in the title, the
 * version line, the legal notice and the build note. DoModal runs that step before exec, so the
 * texts are refreshed each time the box opens.
 */
#include "app/qt/AboutDialog.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_ResourceModule.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

// Captions the template held.
constexpr std::uint32_t OkCaptionString = 9701;

} // namespace

QIcon ApplicationIconOf()
{
    // The icon is read from the language module as raw bytes and decoded by Qt as ICO; a missing
    // resource or data it cannot decode gives a null icon, not an error.
    const auto bytes = win::LanguageModule().FindIcon(ApplicationIcon);
    if (!bytes)
        return {};
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes->data(), static_cast<uint>(bytes->size()), "ICO"))
        return {};
    return QIcon(pixmap);
}

AboutDialog_t::AboutDialog_t(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    // A null icon gives an empty pixmap, so the box still opens, only without a picture.
    icon->setPixmap(ApplicationIconOf().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    for (unsigned id : {ItemAboutVersion, ItemAboutNotice, ItemAboutBuild}) {
        auto* label = new QLabel(this);
        // The id is how OnInitDialog finds this label again through afx::GetDlgItem.
        afx::SetControlId(*label, id);
        // Plain text, so characters in the version or build notes are never read as markup.
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    texts->addStretch(1);
    auto* ok = new QPushButton(afx::ToQString(glo::StringResource_t(OkCaptionString, GLO_HERE)), this);
    afx::SetControlId(*ok, afx::IdOk);
    ok->setDefault(true);
    texts->addWidget(ok, 0, Qt::AlignRight);
    layout->addLayout(texts, 1);
    afx::SetTemplateId(*this, AboutDialogTemplate);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool AboutDialog_t::OnInitDialog()
{
    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    setWindowTitle(afx::ToQString(info.GetProductName()));
    static_cast<QLabel&>(afx::GetDlgItem(*this, ItemAboutVersion))
        .setText(afx::ToQString(glo::StringResource_t(2026, GLO_HERE).Format({"Picora", info.GetVersionText()}, GLO_HERE)));
    static_cast<QLabel&>(afx::GetDlgItem(*this, ItemAboutNotice)).setText(QString::fromLatin1(LegalNotice));
    std::string build;
    // The build line appears only when there is a build-time note, with the builder note appended
    // after it; otherwise the label is set to empty text.
    if (const glo::Optional_t<std::string> time = info.GetBuildTimeNote()) {
        build = time.Get();
        if (const glo::Optional_t<std::string> builder = info.GetBuilderNote())
            build += builder.Get();
    }
    static_cast<QLabel&>(afx::GetDlgItem(*this, ItemAboutBuild)).setText(afx::ToQString(build));
    return true;
}

int AboutDialog_t::DoModal()
{
    OnInitDialog();
    return exec();
}

} // namespace app
