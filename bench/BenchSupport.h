#pragma once
// What the file benchmarks share: their working folder and their clock.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A fresh, empty folder of that name in PICORA_BENCH_DIR (default: the temporary folder).
inline std::filesystem::path FreshFolder(const std::string& name)
{
    const char* base = std::getenv("PICORA_BENCH_DIR");
    const std::filesystem::path root =
        std::filesystem::path(base != nullptr ? base : std::filesystem::temp_directory_path().string()) / name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
}

inline double SecondsSince(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
