#pragma once
// A device's settings panel: a plain dialog of one layout with one combo box, shown inside the
// device selection dialog. The user interface installs the factory that makes panels; without
// one no panel exists and the devices keep their defaults.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace gdx {

class ComboPanel_t {
public:
    virtual ~ComboPanel_t() = default;
    virtual QWidget* Widget() = 0;
    // Appends an item (system code page).
    virtual void AddString(const std::string& text) = 0;
    virtual void SetCurSel(int index) = 0;
    // -1 when no item is selected.
    virtual int GetCurSel() const = 0;
    virtual std::string GetLBText(int index) const = 0;
};

// Makes the panel of a layout, its combo box with the given id, as a child of the parent.
using PanelFactory_t =
    std::function<std::unique_ptr<ComboPanel_t>(std::uint32_t templateId, std::uint32_t comboId, QWidget* parent)>;
// Returns the previous factory.
PanelFactory_t SetPanelFactory(PanelFactory_t factory);
// Null when no factory is installed.
std::unique_ptr<ComboPanel_t> MakePanel(std::uint32_t templateId, std::uint32_t comboId, QWidget* parent);

} // namespace gdx
