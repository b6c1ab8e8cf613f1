#pragma once
// The machine's error log: an ErrorReport document with every fatal error not yet taken away,
// in the folder "Korvel Error Reporting" of the private temporary folder.

#include "err/ae1/AE1_ErrorReport.h"
#include "win/WIN_Handle.h"

#include <filesystem>
#include <memory>
#include <string>

namespace err {

class ClientError_t;

// The log's folder, created 0700 and checked on the first request, and the log's path.
const std::filesystem::path& LogFolderPath();
const std::filesystem::path& LogFilePath();

// One use of the log: opened (the folder is locked against every other user of the log),
// extended, closed. The file is never rewritten in place: each save writes a new file,
// flushes it and renames it over the log, so a crash leaves the earlier records intact.
class LogFile_t {
public:
    // Reads the log. A log that is not a valid ErrorReport document is moved aside under a
    // new name and a new log is started. The log held by another user of it, a log that is a
    // symbolic link or not a regular file, or one owned by another user raise win::FileError_t.
    LogFile_t();
    LogFile_t(const LogFile_t&) = delete;
    LogFile_t& operator=(const LogFile_t&) = delete;
    virtual ~LogFile_t();

    // Appends the record and saves the log.
    void AddError(const ClientError_t& error);
    // Writes the document when there is one.
    void Save();
    // The document's serialised text (UTF-8), empty when there is none.
    std::string Text() const;
    // Sets the current log aside (when there is one) and starts an empty one.
    void Reset();
    // Releases the log for others.
    void Close();

    // The document, null while the log holds none.
    const ae1::ErrorReport_t* GetDocument() const { return m_document.get(); }
    // Where the last unreadable log was moved; empty when none was.
    const std::filesystem::path& GetSetAsidePath() const { return m_setAside; }

private:
    void Read(const std::string& text);

    win::Handle_t m_lock;
    std::unique_ptr<ae1::ErrorReport_t> m_document;
    bool m_dirty = false;
    bool m_emptyFile = false;
    std::filesystem::path m_setAside;
};

} // namespace err
