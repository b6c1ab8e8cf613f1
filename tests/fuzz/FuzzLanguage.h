#pragma once
// For targets whose decoders load texts: the language module's loader, installed on the first
// input as a program's start-up installs it (neither the fuzzing engine's main nor the replay
// main knows of it).

#include "win/WIN_ResourceModule.h"

namespace fuzz {

inline void InstallLanguageModuleLoader()
{
    static const bool installed = [] {
        win::InstallLanguageModuleLoader();
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace fuzz
