#pragma once
// A private folder for the files a target writes, made on first use and removed at exit; each
// input rewrites its files whole, so nothing passes from one input to the next. It lies in
// memory (/dev/shm) where the machine has it, so that files the program syncs to disk cost no
// disk write for every input.

#include "tests/support/TempFolder.h"

#include <string>

inline const std::string& FuzzScratchFolder(const char* prefix)
{
    static const test::TempFolder folder(prefix, test::MemoryFolderBase());
    static const std::string path = folder.Path().string();
    return path;
}
