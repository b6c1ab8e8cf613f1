#include "app/Application.h"
#include "win/WIN_ReadableProbe.h"
#include "win/WIN_ResourceModule.h"

#if PICORA_WIZARD
#include "app/qt/QtUserInterface.h"
#endif

int main(int argc, char** argv)
{
    // Before anything is raised: an assertion records its stack through the probe.
    win::InstallReadableProbe();
    // Before anything loads a text: the wizard's widgets take theirs from the language module.
    win::InstallLanguageModuleLoader();
#if PICORA_WIZARD
    // Made only when the wizard runs; it outlives the application object.
    app::QtUserInterface_t userInterface(argc, argv);
    app::SetUserInterface(&userInterface);
#endif
    app::Application_t application(argc, argv);
    return application.Run();
}
