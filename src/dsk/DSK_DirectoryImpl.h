#pragma once
// What a directory keeps in memory: its files by normalized name, its sub-directories and the
// file that holds its records.

#include "dsk/DSK_Directory.h"

#include <map>
#include <memory>
#include <string>

namespace dsk {

class FileBuffer_t;

class DirectoryImpl_t {
public:
    // Deeper nesting in an image is taken as damage.
    static constexpr unsigned kMaxDepth = 16;

    DirectoryImpl_t(Directory_t& owner, FileBuffer_t& directoryFile, unsigned depth);
    DirectoryImpl_t(const DirectoryImpl_t&) = delete;
    DirectoryImpl_t& operator=(const DirectoryImpl_t&) = delete;
    ~DirectoryImpl_t();

    FileBuffer_t* FindFile(const std::string& name) const;
    FileBuffer_t& CreateFile(const std::string& name, bool directory);
    Directory_t* FindSubDirectory(const std::string& name) const;
    void Flush();

    const Directory_t::FileMap_t& Files() const { return m_files; }

private:
    void Load(unsigned depth);
    bool IsRoot() const;

    Directory_t& m_owner;
    FileBuffer_t& m_file;
    Directory_t::FileMap_t m_files;
    // Every file but the root directory file, which its partition owns.
    std::map<std::string, std::unique_ptr<FileBuffer_t>> m_owned;
    // Declared after the file buffers: a sub-directory goes before the buffer it reads.
    std::map<std::string, std::unique_ptr<Directory_t>> m_subDirectories;
};

} // namespace dsk
