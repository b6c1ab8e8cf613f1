#pragma once
// A private folder for the files a target writes, made on first use and removed at exit; each
// input rewrites its files whole, so nothing passes from one input to the next. It lies in
// memory (/dev/shm) where the machine has it, so that files the program syncs to disk cost no
// disk write for every input.

#include "FuzzCheck.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzScratchFolder(const char* prefix)
{
    static std::string* folder = nullptr;
    if (folder == nullptr) {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0
                ? std::filesystem::path("/dev/shm")
                : std::filesystem::temp_directory_path();
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        folder = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
    }
    return *folder;
}
