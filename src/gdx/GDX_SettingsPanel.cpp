/*
 * Keeps the single installed panel factory behind a mutex. Installing swaps it in, and making a
 * panel copies it under the lock and calls the copy outside it, so a factory may itself install
 * another.
 */
#include "gdx/GDX_SettingsPanel.h"

#include <mutex>

namespace gdx {

namespace {
std::mutex g_factoryLock;
PanelFactory_t g_factory;
} // namespace

PanelFactory_t SetPanelFactory(PanelFactory_t factory)
{
    const std::lock_guard<std::mutex> hold(g_factoryLock);
    std::swap(g_factory, factory);
    return factory;
}

std::unique_ptr<ComboPanel_t> MakePanel(std::uint32_t templateId, std::uint32_t comboId, QWidget* parent)
{
    PanelFactory_t factory;
    {
        const std::lock_guard<std::mutex> hold(g_factoryLock);
        factory = g_factory;
    }
    return factory ? factory(templateId, comboId, parent) : nullptr;
}

} // namespace gdx
