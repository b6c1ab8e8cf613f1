#pragma once
// A directory of a partition: a file of 512-byte records, held in memory as one file buffer per
// file, keyed by the normalized 8.3 name. Read once when built; rewritten whole when a file is
// created, a changed file is closed by its last opener, or a read-only flag changes.

#include "dsk/DSK_File.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace dsk {

class DirectoryImpl_t;
class FileBuffer_t;

// NAME or NAME.EXT in upper case; the empty name stays empty. Only letters, digits, the 8.3
// punctuation and dots are accepted, a base of 1 to 8 characters (not starting or ending with
// a dot) and an extension of up to 3 after the last dot; anything else, a drive or a folder
// included, is dsk::BadFileName_t carrying the name as given.
std::string NormalizeFileName(const std::string& name);

class Directory_t {
public:
    using FileMap_t = std::map<std::string, FileBuffer_t*>;

    // Walks the files in name order; dereferencing yields a handle on the current file, not open.
    class Iterator_t {
    public:
        const File_t& operator*() const { return m_handle; }
        const File_t* operator->() const { return &m_handle; }
        Iterator_t& operator++();
        bool operator==(const Iterator_t& other) const { return m_at == other.m_at; }

    private:
        friend class Directory_t;
        Iterator_t(FileMap_t::const_iterator at, FileMap_t::const_iterator end);

        FileMap_t::const_iterator m_at;
        FileMap_t::const_iterator m_end;
        File_t m_handle;
    };

    // Loads the directory held by the file (the root directory when the file is a partition's
    // root directory file). Malformed records: dsk::BadStream_t; names that are not 8.3:
    // dsk::BadFileName_t.
    explicit Directory_t(FileBuffer_t& directoryFile);
    Directory_t(const Directory_t&) = delete;
    Directory_t& operator=(const Directory_t&) = delete;
    virtual ~Directory_t();

    Iterator_t Begin() const;
    Iterator_t End() const;
    Iterator_t begin() const { return Begin(); }
    Iterator_t end() const { return End(); }
    std::size_t GetFileCount() const;

    // The file of that name after normalization, or none.
    FileBuffer_t* FindFile(const std::string& name) const;
    // A new empty file (or the existing one of that name). When the directory cannot be
    // written the new entry is removed again and the failure reaches the caller.
    FileBuffer_t& CreateFile(const std::string& name, bool directory);
    // A sub-directory loaded from the records, or none.
    Directory_t* FindSubDirectory(const std::string& name) const;
    // Rewrites all records. The room they need is taken before anything is written, so a full
    // partition leaves the records on the medium as they were.
    void Flush();

private:
    friend class DirectoryImpl_t;
    Directory_t(FileBuffer_t& directoryFile, unsigned depth);

    std::unique_ptr<DirectoryImpl_t> m_impl;
};

} // namespace dsk
