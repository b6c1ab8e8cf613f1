/*
 * Qt forms of the three panel kinds devices ask for: the serial rate combo, the Palm location list
 * and the Pocket PC storage dialog. Also here is the installer that registers their factories
 * along with the other Qt hooks. Each panel builds its widget as a child of the given parent and
 * watches it through QPointer, so a widget deleted with its parent is noticed. Each panel deletes
 * its widget when the panel itself is destroyed.
 */
#include "gdx/qt/GDX_QtPanels.h"

#include "afx/AFX_WaitCursor.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "afx/qt/AFX_PreTranslate.h"
#include "afx/qt/AFX_Text.h"
#include "err/qt/ERR_OldErrDlg.h"
#include "gdx/GDX_Palm.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_SerialGps.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "ppd/qt/PPD_SettingsDialog.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QPointer>
#include <QWidget>

namespace gdx {

namespace {

class QtComboPanel_t : public ComboPanel_t {
public:
    QtComboPanel_t(std::uint32_t templateId, std::uint32_t comboId, QWidget* parent)
    {
        // Only the serial receiver's template is known; any other id raises glo::Assert_t instead
        // of building an empty panel.
        if (templateId != SerialGps_t::PanelTemplate)
            throw glo::Assert_t(GLO_HERE);
        auto* panel = new QWidget(parent);
        afx::SetTemplateId(*panel, templateId);
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(afx::ToQString(glo::StringResource_t(RateLabelString, GLO_HERE)), panel);
        auto* combo = new QComboBox(panel);
        afx::SetControlId(*combo, comboId);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(combo);
        layout->addWidget(label);
        layout->addWidget(combo);
        layout->addStretch(1);
        m_panel = panel;
        m_combo = combo;
    }
    // Deleting the data of a null QPointer does nothing, so a widget already destroyed with its
    // parent is not deleted twice.
    ~QtComboPanel_t() override { delete m_panel.data(); }

    QWidget* Widget() override { return m_panel.data(); }
    void AddString(const std::string& text) override { Combo().addItem(afx::ToQString(text)); }
    void SetCurSel(int index) override { Combo().setCurrentIndex(index); }
    int GetCurSel() const override { return Combo().currentIndex(); }
    std::string GetLBText(int index) const override
    {
        // An index out of range, including -1 from GetCurSel with nothing selected, fails the
        // check instead of giving empty text.
        glo::Verify(index >= 0 && index < Combo().count(), GLO_HERE);
        return afx::FromQString(Combo().itemText(index));
    }

private:
    QComboBox& Combo() const
    {
        // The panel's window may have gone with its parent.
        glo::Verify(!m_combo.isNull(), GLO_HERE);
        return *m_combo;
    }

    QPointer<QWidget> m_panel;
    QPointer<QComboBox> m_combo;
};

// The Palm handheld's install locations: the handheld first, then its storage cards.
class QtPalmPanel_t : public PalmPanel_t {
public:
    QtPalmPanel_t(const PalmLocations_t& locations, QWidget* parent)
    {
        auto* panel = new QWidget(parent);
        afx::SetTemplateId(*panel, PalmPanelTemplate);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(afx::ToQString(glo::StringResource_t(PalmLocationLabelString, GLO_HERE)), panel);
        auto* list = new QListWidget(panel);
        afx::SetControlId(*list, PalmLocationList);
        for (const std::string& entry : locations.entries)
            list->addItem(afx::ToQString(entry));
        // A remembered index out of range leaves no row current.
        if (locations.selected < locations.entries.size())
            list->setCurrentRow(static_cast<int>(locations.selected));
        label->setBuddy(list);
        // Tall enough for four rows plus the frame; for example, 18 px rows and a 1 px frame give
        // 74 px.
        list->setFixedHeight(list->sizeHintForRow(0) * 4 + 2 * list->frameWidth());
        layout->addWidget(label);
        layout->addWidget(list);
        m_panel = panel;
        m_list = list;
    }
    ~QtPalmPanel_t() override { delete m_panel.data(); }

    QWidget* Widget() override { return m_panel.data(); }
    glo::Optional_t<std::string> Selection() const override
    {
        // A current item that is not selected counts as no choice, as does a list already
        // destroyed.
        if (m_list.isNull() || m_list->currentItem() == nullptr || !m_list->currentItem()->isSelected())
            return {};
        return afx::FromQString(m_list->currentItem()->text());
    }

private:
    QPointer<QWidget> m_panel;
    QPointer<QListWidget> m_list;
};

// The Pocket PC handheld's storage locations.
class QtPpdPanel_t : public PpdPanel_t {
public:
    QtPpdPanel_t(bool mapMode, const std::string& remembered, QWidget* parent)
    {
        auto* panel = new ppd::SettingsDialog_t(PocketPD_t::PanelTemplate, mapMode, remembered);
        panel->CreateChild(parent);
        m_panel = panel;
    }
    ~QtPpdPanel_t() override { delete m_panel.data(); }

    QWidget* Widget() override { return m_panel.data(); }
    void Enable(bool enable) override
    {
        if (m_panel.isNull())
            return;
        // Disabling is passed straight through; only enabling goes through the hide-and-show
        // below.
        if (!enable) {
            m_panel->Enable(false);
            return;
        }
        // Hidden while the handheld is asked, so that a half-filled list is never drawn.
        const bool visible = m_panel->isVisible();
        m_panel->hide();
        if (QWidget* parent = m_panel->parentWidget())
            parent->update();
        m_panel->Enable(true);
        // Shown again only if it was visible before, so enabling a hidden panel leaves it hidden.
        if (visible)
            m_panel->show();
    }
    glo::Optional_t<ppd::OrbyStorageLocation_t> GetChosenLocation() const override
    {
        if (m_panel.isNull())
            return {};
        return m_panel->GetChosenLocation();
    }

private:
    QPointer<ppd::SettingsDialog_t> m_panel;
};

} // namespace

std::unique_ptr<PpdPanel_t> MakeQtPpdPanel(bool mapMode, const std::string& remembered, QWidget* parent)
{
    return std::make_unique<QtPpdPanel_t>(mapMode, remembered, parent);
}

std::unique_ptr<ComboPanel_t> MakeQtPanel(std::uint32_t templateId, std::uint32_t comboId, QWidget* parent)
{
    return std::make_unique<QtComboPanel_t>(templateId, comboId, parent);
}

std::unique_ptr<PalmPanel_t> MakeQtPalmPanel(const PalmLocations_t& locations, QWidget* parent)
{
    return std::make_unique<QtPalmPanel_t>(locations, parent);
}

void InstallQtPanels()
{
    // The Palm and Pocket PC factories fail the check when called off the user interface thread.
    SetPalmPanelFactory([](const PalmLocations_t& locations, QWidget* parent) -> std::unique_ptr<PalmPanel_t> {
        glo::Verify(afx::OnUserInterfaceThread(), GLO_HERE);
        return MakeQtPalmPanel(locations, parent);
    });
    SetPpdPanelFactory([](bool mapMode, const std::string& remembered, QWidget* parent) -> std::unique_ptr<PpdPanel_t> {
        glo::Verify(afx::OnUserInterfaceThread(), GLO_HERE);
        return MakeQtPpdPanel(mapMode, remembered, parent);
    });
    SetPanelFactory([](std::uint32_t templateId, std::uint32_t comboId, QWidget* parent) -> std::unique_ptr<ComboPanel_t> {
        // Off the user interface thread this factory returns null instead, which MakePanel's
        // callers treat as no panel.
        if (!afx::OnUserInterfaceThread())
            return nullptr;
        return MakeQtPanel(templateId, comboId, parent);
    });
}

void InstallQtUserInterface()
{
    glo::Verify(afx::OnUserInterfaceThread(), GLO_HERE);
    tui::InstallQtViews();
    err::InstallQtDialogs();
    InstallQtPanels();
    afx::InstallPreTranslation();
    // Each setOverrideCursor pushes onto Qt's cursor stack and each restoreOverrideCursor pops
    // one, so the two hooks must be called in pairs.
    afx::SetWaitCursorHooks({[] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
                             [] { QApplication::restoreOverrideCursor(); }});
}

} // namespace gdx
