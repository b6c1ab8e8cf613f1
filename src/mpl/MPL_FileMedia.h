#pragma once
// A host file as the medium of a map image. A read-only file on a removable or optical drive
// can wait for its medium: the resolver asks the user to insert it and retries; the abort
// event ends every attempt with glo::Terminate_t.

#include "dsk/DSK_Media.h"
#include "dsk/DSK_MediaResolver.h"
#include "glo/GLO_RefCounter.h"
#include "thr/THR_Event.h"
#include "win/WIN_Handle.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace mpl {

class FileMedia_t : public dsk::Media_t, public glo::RefCounter_t {
public:
    // Read-only: opens an existing file, asking for its medium as the resolver decides; a
    // missing file it gives up on is win::FileNotFound_t (naming the path as a message shows
    // it). Writable: creates the file or opens an
    // existing one as it is, cutting nothing (win::Error_t on failure).
    // environment null: the real system.
    FileMedia_t(const std::filesystem::path& path, bool readOnly, const std::string& promptText,
                dsk::MediaPrompterIntf_t* prompter, const thr::Event_t& abortEvent,
                dsk::MediaEnvironmentIntf_t* environment = nullptr);
    FileMedia_t(const FileMedia_t&) = delete;
    FileMedia_t& operator=(const FileMedia_t&) = delete;
    // Closes the file; nothing is cut: an image changed in place keeps its length.
    ~FileMedia_t() noexcept override;

    // A new image written over an old, longer file: cuts the file to the image's size
    // (dsk::Disk_t::GetWrittenEnd), so that no old tail follows it; a file no longer than that
    // is left as it is. win::Error_t when the cut fails.
    void CutTo(std::uint64_t size);

    std::uint64_t GetSize() override;
    // All n bytes at the current position, or win::Error_t.
    void Write(const void* data, std::uint32_t n) override;
    // Fewer than n bytes only at the end of the file.
    std::uint32_t Read(void* buffer, std::uint32_t n) override;
    void Seek(std::uint64_t position) override;
    // The path as a message shows it.
    std::string GetName() override;
    const std::filesystem::path& GetPath() const noexcept { return m_path; }
    bool IsReadOnly() override { return m_readOnly; }

    // Bytes moved by the last read or write.
    std::uint32_t GetTransferred() const { return m_transferred; }

private:
    void OpenReadOnly();
    void OpenForWriting();
    // glo::Terminate_t when the abort event is set.
    void CheckAbort() const;

    std::filesystem::path m_path;
    win::Handle_t m_file;
    thr::Event_t m_abortEvent;
    dsk::MediaResolver_t m_resolver;
    bool m_readOnly;
    std::uint32_t m_transferred = 0;
    std::uint64_t m_position = 0;
    // A writable file is ours alone while it is open: its size is what it held at the opening or
    // what we wrote past that, and reads past it need not ask the system.
    std::uint64_t m_size = 0;
};

} // namespace mpl
