/*
 * Stores item ids and layout ids as dynamic properties on widgets, and finds a dialog's control by
 * depth-first search over its widget children; InitControlMember and GetDlgItem build on this.
 */
#include "afx/qt/AFX_InitControlMember.h"

#include <QVariant>
#include <QWidget>

namespace afx {

namespace {

constexpr const char* ControlIdProperty = "picoraControlId";
constexpr const char* TemplateIdProperty = "picoraTemplateId";

// A child's own id is checked before deciding whether to descend, so a separate window or a panel
// with its own template id can itself be found, but its controls cannot.
QWidget* Search(const QWidget& parent, unsigned id)
{
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr)
            continue;
        const glo::Optional_t<unsigned> childId = GetControlId(*child);
        if (childId && childId.Get() == id)
            return child;
        if (child->isWindow() || GetTemplateId(*child))
            continue;
        if (QWidget* found = Search(*child, id))
            return found;
    }
    return nullptr;
}

} // namespace

void SetControlId(QWidget& control, unsigned id)
{
    control.setProperty(ControlIdProperty, id);
    // The object name mirrors the id: id 1 gives "1".
    control.setObjectName(QString::number(id));
}

glo::Optional_t<unsigned> GetControlId(const QWidget& control)
{
    const QVariant value = control.property(ControlIdProperty);
    // A widget never given an id has no property at all, which keeps it apart from an id of 0.
    if (!value.isValid())
        return {};
    return glo::Optional_t<unsigned>(value.toUInt());
}

void SetTemplateId(QWidget& dialog, std::uint32_t templateId)
{
    dialog.setProperty(TemplateIdProperty, templateId);
    // A name set earlier is kept; otherwise template id 130 gives "template130".
    if (dialog.objectName().isEmpty())
        dialog.setObjectName(QStringLiteral("template") + QString::number(templateId));
}

glo::Optional_t<std::uint32_t> GetTemplateId(const QWidget& dialog)
{
    const QVariant value = dialog.property(TemplateIdProperty);
    if (!value.isValid())
        return {};
    return glo::Optional_t<std::uint32_t>(value.toUInt());
}

QWidget* FindControl(const QWidget& dialog, unsigned id)
{
    return Search(dialog, id);
}

QWidget& GetDlgItem(const QWidget& dialog, unsigned id)
{
    // Unlike FindControl, a missing control fails through glo::Verify instead of returning null.
    QWidget* control = FindControl(dialog, id);
    glo::Verify(control != nullptr, GLO_UNIT("AFX_GetDlgItem", 26));
    return *control;
}

} // namespace afx
