#pragma once
// A private folder for the files a target writes, made on first use and removed at exit; each
// input rewrites its files whole, so nothing passes from one input to the next.

#include "FuzzCheck.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzScratchFolder(const char* prefix)
{
    static std::string* folder = nullptr;
    if (folder == nullptr) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        folder = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
    }
    return *folder;
}
