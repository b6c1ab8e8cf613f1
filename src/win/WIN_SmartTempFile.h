#pragma once
// The user's private temporary folder and temporary files in it.
//
// The temporary folder is $TMPDIR when that is a folder of the user's own that others cannot
// write to, else /tmp/picora-<uid>, created 0700. A folder there that is a symbolic link, not a folder, or
// owned by another user is refused: another user could read or replace what the program
// writes there.

#include "win/WIN_Exception.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace win {

// A temporary folder or file could not be made: the Error_t message, a line feed, the
// folder and, where there is one, what is wrong with it.
class TempFolderError_t : public Error_t {
public:
    TempFolderError_t(const char* sourceFile, int line, std::uint32_t code, const std::filesystem::path& folder,
                      const std::string& reason = {});
};

// The temporary folder, ending with "/"; found and checked once per process. A failure
// leaves it unfound: the next call tries again.
std::filesystem::path TempFolder();

// The rule behind TempFolder: `tmpdir` is the value of $TMPDIR (null or empty when unset),
// `parent` the folder that holds the private folder otherwise.
std::filesystem::path FindTempFolder(const char* tmpdir, const std::filesystem::path& parent);

// TempFolder() followed by the application's product name and "/", created 0700 when missing;
// made once per process.
std::filesystem::path ApplicationTempFolder();

// Makes (when missing) and checks a private folder of the user: a real folder, owned by the
// user, closed to others. Returns it with a trailing "/". Failure: TempFolderError_t raised at
// the given site.
std::filesystem::path MakePrivateFolder(const std::filesystem::path& folder, const char* sourceFile, int line);

// A new folder in `folder`, named by `prefix` and six characters no other folder there has,
// readable by the user alone; returned with a trailing "/". Failure: TempFolderError_t.
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& folder, const std::string& prefix);

class SmartTempFile_t {
public:
    // A name in `folder` made of the first three characters of `prefix`, four hexadecimal
    // digits and ".tmp". With `number` 0 the digits are chosen so that the name is new and
    // the file is created, empty, readable by the user alone; otherwise they are `number`
    // and nothing is created. Failure: TempFolderError_t ("WIN_SmartTempFile", 36).
    SmartTempFile_t(const std::filesystem::path& folder, const std::string& prefix, unsigned number);
    SmartTempFile_t(const SmartTempFile_t&) = delete;
    SmartTempFile_t& operator=(const SmartTempFile_t&) = delete;
    // Deletes the file; a failure to delete is ignored.
    ~SmartTempFile_t();

    const std::filesystem::path& GetName() const noexcept { return m_name; }

private:
    std::filesystem::path m_name;
};

} // namespace win
