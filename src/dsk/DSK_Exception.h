#pragma once
// Failures of the map-image container: malformed images, full partitions, file handle misuse.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <string>

namespace dsk {

// A malformed image: a first sector, partition header or directory that does not check out.
class BadStream_t : public glo::Exception_t {
public:
    BadStream_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// The selection does not fit: no free block, no unpartitioned sectors or a 16-bit limit exceeded.
class DiskFull_t : public glo::Exception_t {
public:
    DiskFull_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// The root directory file cannot grow: the next free block does not follow its last one.
class RootDirFull_t : public glo::Exception_t {
public:
    RootDirFull_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// The user declined to insert the medium that holds the image.
class MediaUnavailable_t : public glo::Exception_t {
public:
    MediaUnavailable_t(const char* sourceFile, int line, std::string driveName)
        : glo::Exception_t(sourceFile, line), m_driveName(std::move(driveName)) {}
    const std::string& GetDriveName() const noexcept { return m_driveName; }

private:
    std::string m_driveName;
};

// Base of the failures of files inside an image; the file name is also the message.
class FileError_t : public glo::Exception_t {
public:
    FileError_t(const char* sourceFile, int line, std::string fileName)
        : glo::Exception_t(sourceFile, line, fileName), m_fileName(std::move(fileName)) {}
    const std::string& GetFileName() const noexcept { return m_fileName; }

private:
    std::string m_fileName;
};

class BadFile_t : public FileError_t {
public:
    using FileError_t::FileError_t;
};

class BadFileName_t : public FileError_t {
public:
    using FileError_t::FileError_t;
};

class BadFilePosition_t : public FileError_t {
public:
    BadFilePosition_t(const char* sourceFile, int line, std::string fileName, std::uint32_t position)
        : FileError_t(sourceFile, line, std::move(fileName)), m_position(position) {}
    std::uint32_t GetPosition() const noexcept { return m_position; }

private:
    std::uint32_t m_position;
};

class FileIsOpen_t : public FileError_t {
public:
    using FileError_t::FileError_t;
};

class FileNotFound_t : public FileError_t {
public:
    using FileError_t::FileError_t;
};

class FileNotOpen_t : public FileError_t {
public:
    using FileError_t::FileError_t;
};

} // namespace dsk
