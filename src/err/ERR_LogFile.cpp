#include "err/ERR_LogFile.h"

#include "err/ERR_ClientError.h"

#include "glo/GLO_Time.h"
#include "os/OS_AtomicFile.h"
#include "os/OS_Tasks.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_SmartTempFile.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_OStringStream.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

namespace err {

namespace {

constexpr const char* LogFolderName = "Korvel Error Reporting";
constexpr const char* LogFileName = "ErrorReport.xml";

std::mutex s_pathLock;

// Reads the whole log, refusing what a log must not be. Absent: false.
bool ReadLog(const std::filesystem::path& path, std::string& text)
{
    std::optional<win::File_t> file;
    try {
        file.emplace(path, win::GenericRead, win::OpenExisting, win::FileFlagNoFollow);
    } catch (const win::FileError_t& failure) {
        if (failure.GetCode() == ENOENT)
            return false;
        throw win::FileError_t(GLO_HERE, failure.GetCode());
    }
    bool own = false;
    try {
        own = file->IsUsersOwn();
    } catch (const win::FileError_t& failure) {
        throw win::FileError_t(GLO_HERE, failure.GetCode());
    }
    if (!own)
        throw win::FileError_t(GLO_HERE, EPERM);
    // A log larger than any document the program reads is as unreadable as a damaged one.
    const std::size_t limit = xml::MaxDocumentBytes + 1;
    text.clear();
    char block[65536];
    while (text.size() < limit) {
        std::uint32_t got = 0;
        try {
            got = file->Read(block, sizeof block);
        } catch (const win::FileError_t& failure) {
            throw win::FileError_t(GLO_HERE, failure.GetCode());
        }
        if (got == 0)
            break;
        text.append(block, got);
    }
    return true;
}

std::string Serialised(const ae1::ErrorReport_t& document)
{
    xml::OStringStream_t stream;
    document.Write(stream);
    return stream.GetString();
}

} // namespace

const std::filesystem::path& LogFolderPath()
{
    static std::filesystem::path folder;
    const std::lock_guard<std::mutex> hold(s_pathLock);
    if (folder.empty()) {
        try {
            folder = win::MakePrivateFolder(win::TempFolder() / LogFolderName, GLO_UNIT("ERR_LogFile", 307));
        } catch (const win::Error_t&) {
            throw;
        } catch (const glo::Exception_t&) {
            throw win::Error_t(GLO_UNIT("ERR_LogFile", 307), EIO);
        }
    }
    return folder;
}

const std::filesystem::path& LogFilePath()
{
    static std::filesystem::path path;
    const std::filesystem::path& folder = LogFolderPath();
    const std::lock_guard<std::mutex> hold(s_pathLock);
    if (path.empty())
        path = folder / LogFileName;
    return path;
}

LogFile_t::LogFile_t()
{
    const std::filesystem::path& folder = LogFolderPath();
    // Made again when something removed it since, and checked again: still the user's own.
    win::MakePrivateFolder(folder, GLO_UNIT("ERR_LogFile", 307));
    win::Handle_t lock;
    try {
        lock = win::OpenFolder(folder);
    } catch (const win::FileError_t& failure) {
        throw win::FileError_t(GLO_HERE, failure.GetCode());
    }
    // The log is used by one report at a time, within the process as between processes; a
    // log in use is not waited for.
    if (const int code = win::TryLockExclusive(lock))
        throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    m_lock = std::move(lock);
    try {
        std::string text;
        if (ReadLog(LogFilePath(), text)) {
            if (text.empty())
                m_emptyFile = true;
            else
                Read(text);
        }
    } catch (...) {
        Close();
        throw;
    }
}

void LogFile_t::Read(const std::string& text)
{
    try {
        if (text.size() > xml::MaxDocumentBytes)
            throw xml::Exception_t(GLO_HERE, "log too large");
        xml::IStringStream_t stream(text, ae1::NamespaceRegistry());
        xml::WildcardPtr_t document;
        document.ReadFrom(stream);
        if (const auto* report = dynamic_cast<const ae1::ErrorReport_t*>(document.Get())) {
            m_document = std::make_unique<ae1::ErrorReport_t>(*report);
            return;
        }
    } catch (const win::Error_t&) {
        // The schema could not be had: the log may be good; leave it alone.
        throw;
    } catch (const glo::Exception_t&) {
        // Not well-formed, not valid, or unreadable content: set aside below.
    }
    Reset();
}

LogFile_t::~LogFile_t()
{
    try {
        if (m_dirty)
            Save();
    } catch (...) {
    }
    m_document.reset();
    if (m_lock.IsValid() && m_emptyFile) {
        // A log that is still empty leaves nothing behind.
        const std::filesystem::path& path = LogFilePath();
        if (win::PlainFileSize(path) == std::uint64_t{0})
            os::RemoveFile(path);
    }
    Close();
}

void LogFile_t::AddError(const ClientError_t& error)
{
    xml::ElementList_t<ae1::Error_t> errors;
    if (m_document != nullptr)
        errors = m_document->errors;
    errors.push_back(error.GetRecord());
    glo::Verify(!errors.empty(), GLO_UNIT("ERR_LogFile", 224));
    m_document = std::make_unique<ae1::ErrorReport_t>(errors);
    m_dirty = true;
    Save();
}

void LogFile_t::Save()
{
    if (m_document == nullptr)
        return;
    glo::Verify(m_lock.IsValid(), GLO_HERE);
    const std::string bytes = Serialised(*m_document);
    // Readable by the user alone: a report may name the user's files.
    os::AtomicFile_t file;
    if (const int code = file.Create(LogFilePath(), 0600))
        throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    if (const int code = file.Write(bytes.data(), bytes.size()))
        throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    if (const int code = file.Commit())
        throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    m_emptyFile = false;
    m_dirty = false;
}

std::string LogFile_t::Text() const
{
    return m_document != nullptr ? Serialised(*m_document) : std::string();
}

void LogFile_t::Reset()
{
    m_document.reset();
    m_dirty = false;
    const std::filesystem::path& path = LogFilePath();
    if (!win::PathExists(path, false))
        return;
    // Kept for whoever wants to look at it: a new name that nothing else has.
    const std::string stamp = std::to_string(glo::Time_t().Seconds());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path target = path;
        target += ".invalid-" + stamp + (attempt == 0 ? std::string() : "-" + std::to_string(attempt));
        if (os::RenameNoReplace(path, target) == 0) {
            m_setAside = std::move(target);
            m_emptyFile = false;
            return;
        }
        if (errno != EEXIST)
            throw win::FileError_t(GLO_HERE);
    }
    throw win::FileError_t(GLO_HERE, EEXIST);
}

void LogFile_t::Close()
{
    m_lock.Close();
}

} // namespace err
