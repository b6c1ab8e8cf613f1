/*
 * Answers the calls of three desktop libraries (conduit manager, user data and install aid) from
 * files in a folder tree named by the PICORA_PALM_DESKTOP environment variable. Each library call
 * goes through Begin. Begin requires the tree and the library's file within it, and lets a Codes
 * file force the call's result by library and ordinal. Users and cards are numbered folders
 * holding one-line value files read by ReadValue; lookups go from FindUser to FindCard or to the
 * user's data folder. LoadLibrary hands out addresses in kHandles as module handles and counts
 * loads, while install-aid calls copy files into queue folders below the user's data folder.
 */
#include "os/OS_PalmDesktop.h"

#include "os/OS_AtomicFile.h"
#include "os/OS_Descriptor.h"
#include "os/OS_System.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace os::palm {

// The conduit information block: the conduit's folder and file, each ending in a zero byte.
struct GlobalMemory_t {
    // Owned by the caller and freed with GlobalFree; GlobalSize reports its byte count,
    // terminators included.
    std::string bytes;
};

namespace {

// A value file longer than this is not a value.
constexpr std::size_t kMaxValueBytes = 1024 * 1024;
// Users and cards are numbered folders; more than this many digits is not an index.
constexpr std::size_t kMaxIndexDigits = 6;
// Buffer size used when copying a file into a queue.
constexpr std::size_t kCopyChunk = 1024 * 1024;

// Indexed by Library_t, in the same order as kLibraryCodes, kHandles and s_loads.
constexpr const char* kLibraryNames[] = {"CondMgr.dll", "UserData.dll", "InstAide.dll"};
// The text in the first field of a Codes line that selects the library.
constexpr const char* kLibraryCodes[] = {"CondMgr", "UserData", "InstAide"};
// The handles: one address per library.
constexpr std::array<char, 3> kHandles{};
// Counts successful LoadLibrary calls for each library; atomic, so loads from several threads are
// all counted. FreeLibrary never lowers it.
std::array<std::atomic<unsigned>, 3> s_loads{};

std::size_t Index(Library_t library) { return static_cast<std::size_t>(library); }

// The environment is read afresh on each call.
std::string Root() { return DesktopRoot(); }

std::string LibraryPath(const std::string& root, Library_t library)
{
    // The conduit manager's file sits in the root itself; the other two sit under Palm/.
    return library == Library_t::ConduitManager ? root + "/" + kLibraryNames[0]
                                                : root + "/Palm/" + kLibraryNames[Index(library)];
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    // A path that is missing or cannot be examined counts as no regular file.
    return System().Stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return System().Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Ok with the text, NotFound when the file is missing, Unreadable otherwise.
std::int32_t ReadValue(const std::string& path, std::string& text)
{
    System_t& system = System();
    // Because of O_NOFOLLOW, a symbolic link as the last component fails to open, which reads as
    // Unreadable rather than NotFound.
    Descriptor_t opened(OpenRegularFile(path, O_RDONLY | O_NOFOLLOW));
    const int descriptor = opened.Get();
    if (descriptor < 0)
        return errno == ENOENT || errno == ENOTDIR ? NotFound : Unreadable;
    std::string bytes;
    char chunk[4096];
    std::int32_t code = Ok;
    for (;;) {
        const ssize_t got = system.Read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            code = Unreadable;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        // The size is checked after each chunk, so at most one chunk past kMaxValueBytes is
        // buffered before giving up.
        if (bytes.size() > kMaxValueBytes) {
            code = Unreadable;
            break;
        }
    }
    opened.Close();
    if (code != Ok)
        return code;
    // One trailing line end, LF or CR LF, is dropped. For example, 7 followed by CR LF reads as 7,
    // while 7 followed by two LFs keeps one LF.
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r')
            bytes.pop_back();
    }
    text = std::move(bytes);
    return Ok;
}

bool ParseU32(const std::string& text, std::uint32_t& value)
{
    // Accepts one to ten digits only, so no sign, space or hex. Ten digits cannot overflow
    // strtoull, and the range check below rejects 4294967296 and above.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// The numbered sub-folders of a folder, by number.
std::map<std::uint32_t, std::string> Numbered(const std::string& folder)
{
    std::map<std::uint32_t, std::string> entries;
    std::vector<std::filesystem::path> found;
    ListFolder(folder, found); // the sub-folders that could be read
    for (const std::filesystem::path& entry : found) {
        const std::string& name = entry.native();
        std::uint32_t number = 0;
        // Long, non-numeric and non-folder names are skipped. Both 7 and 007 map to key 7, and
        // whichever ListFolder lists later replaces the other; the map yields folders in ascending
        // number order.
        if (name.size() <= kMaxIndexDigits && ParseU32(name, number) && IsFolder(folder + "/" + name))
            entries[number] = folder + "/" + name;
    }
    return entries;
}

// A name that may stand as one component of a path in the tree.
bool IsPlainName(const std::string& name)
{
    // Rejects empty, . and .. and anything containing a slash, so joining the name adds exactly
    // one path level.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A folder relative to the data root: no absolute path, no way up.
bool IsRelativeFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] == '/')
        return false;
    std::istringstream parts(folder);
    std::string part;
    // Any .. component refuses the whole path, so a/../b fails while a..b and a/./b pass.
    while (std::getline(parts, part, '/'))
        if (part == "..")
            return false;
    return true;
}

// The code a call is made to answer, when the tree forces one.
bool Forced(const std::string& root, Library_t library, int ordinal, std::int32_t& code)
{
    std::string text;
    // Without a readable Codes file nothing is forced.
    if (ReadValue(root + "/Codes", text) != Ok)
        return false;
    std::istringstream lines(text);
    std::string line;
    // Each line holds the library code, the ordinal and the value, separated by white space. For
    // example, UserData 150 -5 makes ordinal 150 of the user-data library return -5. Malformed
    // lines and values outside int32 are skipped, and the first match wins.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        long number = 0;
        long value = 0;
        if ((fields >> name >> number >> value) && name == kLibraryCodes[Index(library)] && number == ordinal &&
            value >= INT32_MIN && value <= INT32_MAX) {
            code = static_cast<std::int32_t>(value);
            return true;
        }
    }
    return false;
}

// The start of every call: the tree and the call's library must be there; a forced code ends
// the call.
bool Begin(Library_t library, int ordinal, std::string& root, std::int32_t& code)
{
    // Returns true when the call should go on; on false, the result is in code.
    root = Root();
    // An unset root or a missing library file gives NotInstalled before Codes is read.
    if (root.empty() || !IsRegularFile(LibraryPath(root, library))) {
        code = NotInstalled;
        return false;
    }
    return !Forced(root, library, ordinal, code);
}

std::int32_t CopyOut(const std::string& text, char* buffer, std::int32_t* size)
{
    // Without a size there is nowhere to report what is needed, so the result is Unreadable.
    if (size == nullptr)
        return Unreadable;
    const std::size_t needed = text.size() + 1;
    // needed counts the terminating zero. For text abc with *size 3, the result is BufferTooSmall
    // and *size becomes 4; a null buffer gives the same.
    if (buffer == nullptr || *size <= 0 || needed > static_cast<std::size_t>(*size)) {
        *size = static_cast<std::int32_t>(needed);
        return BufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), needed);
    return Ok;
}

struct User_t {
    std::string folder; // the user's folder in Users/
    // The number read from the user's Id file.
    std::uint32_t id = 0;
};

// Finds the user by id or by name; Ok, NotFound or Unreadable.
std::int32_t FindUser(const std::string& root, const std::uint32_t* id, const char* name, User_t& user)
{
    // Stays NotFound unless some user's Id is unreadable; a later match still returns Ok.
    std::int32_t worst = NotFound;
    for (const auto& [index, folder] : Numbered(root + "/Users")) {
        std::string idText;
        std::uint32_t userId = 0;
        const std::int32_t code = ReadValue(folder + "/Id", idText);
        if (code != Ok || !ParseU32(idText, userId)) {
            worst = Unreadable;
            continue;
        }
        // When a name is given, the name alone decides, and a user whose Name cannot be read is
        // skipped without marking the search Unreadable.
        bool match = id != nullptr && *id == userId;
        if (name != nullptr) {
            std::string userName;
            if (ReadValue(folder + "/Name", userName) != Ok)
                continue;
            match = userName == name;
        }
        if (match) {
            user = {folder, userId};
            return Ok;
        }
    }
    return worst;
}

// The user's folder below the data root, from the tree.
std::int32_t UserDataFolder(const std::string& root, const User_t& user, std::string& folder)
{
    std::string relative;
    // Folder holds a path relative to root/Palm; for example, Jo gives root/Palm/Jo.
    const std::int32_t code = ReadValue(user.folder + "/Folder", relative);
    if (code != Ok)
        return code;
    if (!IsRelativeFolder(relative))
        return Unreadable;
    folder = root + "/Palm/" + relative;
    return Ok;
}

std::int32_t FindCard(const User_t& user, std::uint32_t cardId, std::string& folder)
{
    // Folders are tried in number order. Unlike FindUser, a single unreadable card Id ends the
    // search with Unreadable.
    for (const auto& [index, cardFolder] : Numbered(user.folder + "/Cards")) {
        std::string idText;
        std::uint32_t id = 0;
        if (ReadValue(cardFolder + "/Id", idText) != Ok || !ParseU32(idText, id))
            return Unreadable;
        if (id == cardId) {
            folder = cardFolder;
            return Ok;
        }
    }
    return NotFound;
}

std::vector<std::string> CardFolders(const User_t& user)
{
    std::vector<std::string> folders;
    // Yields card folders in number order, the order in which CardIds fills its array.
    for (const auto& [index, folder] : Numbered(user.folder + "/Cards"))
        folders.push_back(folder);
    return folders;
}

std::int32_t MakeFolder(const std::string& path)
{
    // An existing folder counts as made; an existing file of that name does not.
    if (System().MakeFolder(path.c_str(), 0755) == 0 || (errno == EEXIST && IsFolder(path)))
        return Ok;
    return Unreadable;
}

// Copies the file into the queue folder under its own name, replacing one queued before.
std::int32_t CopyIntoQueue(const std::string& queue, const char* path)
{
    if (path == nullptr)
        return Unreadable;
    const std::string source = path;
    const std::size_t slash = source.rfind('/');
    // Only the last path component names the queued file, so /tmp/app.prc is queued as app.prc. A
    // path ending in / yields an empty name and Unreadable.
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (!IsPlainName(name))
        return Unreadable;
    System_t& system = System();
    Descriptor_t input(OpenRegularFile(source, O_RDONLY));
    const int in = input.Get();
    if (in < 0)
        return Unreadable;
    AtomicFile_t out;
    std::int32_t code = out.Create(queue + "/" + name, 0644) == 0 ? Ok : Unreadable;
    // A failed create leaves the chunk empty and skips the copy loop.
    std::vector<char> chunk(code == Ok ? kCopyChunk : 0);
    while (code == Ok) {
        const ssize_t got = system.Read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            code = Unreadable;
        else if (got == 0)
            break;
        else if (out.Write(chunk.data(), static_cast<std::size_t>(got)) != 0)
            code = Unreadable;
    }
    // The input is closed before the commit, and only a committed copy counts as Ok.
    input.Close();
    if (code == Ok && out.Commit() != 0)
        code = Unreadable;
    return code;
}

} // namespace

std::string DesktopRoot()
{
    const char* root = std::getenv("PICORA_PALM_DESKTOP");
    // Unset or empty means no tree; callers treat the empty root as not installed.
    if (root == nullptr || *root == '\0')
        return {};
    std::string path = root;
    // Trailing slashes are trimmed but a lone / stays, so /pd// becomes /pd.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

Module_t LoadLibrary(const std::filesystem::path& library)
{
    const std::string& nameOrPath = library.native();
    const std::string root = Root();
    if (root.empty())
        return nullptr;
    const std::size_t slash = nameOrPath.rfind('/');
    const std::string name = slash == std::string::npos ? nameOrPath : nameOrPath.substr(slash + 1);
    // Only the three known file names load, compared exactly.
    for (std::size_t i = 0; i < kHandles.size(); ++i) {
        if (name != kLibraryNames[i])
            continue;
        // The plain name is searched in the root alone; a path must lead into the tree.
        const std::string path = slash == std::string::npos ? root + "/" + name : nameOrPath;
        // A path must start with the root and a slash, and must name a regular file. With root
        // /pd, /pd/Palm/UserData.dll passes but /other/UserData.dll fails.
        if (path.compare(0, root.size() + 1, root + "/") != 0 || !IsRegularFile(path))
            return nullptr;
        // Every successful load of a library returns the same address and is counted.
        ++s_loads[i];
        return &kHandles[i];
    }
    return nullptr;
}

// Nothing to release: handles are static addresses, and load counts stay as they are.
void FreeLibrary(Module_t) noexcept {}

Library_t LibraryOf(Module_t module)
{
    const auto* handle = static_cast<const char*>(module);
    for (std::size_t i = 0; i < kHandles.size(); ++i)
        if (handle == &kHandles[i])
            return static_cast<Library_t>(i);
    // A handle not taken from kHandles, null included, maps to the conduit manager.
    return Library_t::ConduitManager;
}

unsigned LoadsSoFar(Library_t library) { return s_loads[Index(library)].load(); }

// A null block has size 0.
std::size_t GlobalSize(const GlobalMemory_t* memory) noexcept { return memory == nullptr ? 0 : memory->bytes.size(); }

void GlobalFree(GlobalMemory_t* memory) noexcept { delete memory; }

// ---- conduit manager ---------------------------------------------------------------------------

std::int32_t DesktopPath(char* buffer, std::int32_t* size)
{
    std::string root;
    std::int32_t code = Ok;
    // The ordinal serves only to match Codes lines.
    if (!Begin(Library_t::ConduitManager, 90, root, code))
        return code;
    return CopyOut(root + "/Palm/HotSync.exe", buffer, size);
}

namespace {

std::int32_t ConduitValue(int ordinal, const char* creator, const char* file, std::string& text)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::ConduitManager, ordinal, root, code))
        return code;
    // Begin runs first, so a forced code or a missing tree wins over a bad creator. The creator
    // must be exactly four bytes and a plain name, so the path stays inside Conduits/.
    if (creator == nullptr || std::strlen(creator) != 4 || !IsPlainName(creator))
        return NotFound;
    return ReadValue(root + "/Conduits/" + creator + "/" + file, text);
}

} // namespace

std::int32_t ConduitInfo(const char* creator, GlobalMemory_t** info)
{
    if (info == nullptr)
        return Unreadable;
    *info = nullptr;
    std::string folder;
    std::string file;
    // Both reads pass through Begin under ordinal 64, so Codes is consulted twice.
    std::int32_t code = ConduitValue(64, creator, "Folder", folder);
    if (code == Ok)
        code = ConduitValue(64, creator, "File", file);
    if (code != Ok)
        return code;
    *info = new GlobalMemory_t{folder + '\0' + file + '\0'};
    return Ok;
}

std::int32_t ConduitFolder(const char* creator, char* buffer, std::int32_t* size)
{
    std::string text;
    const std::int32_t code = ConduitValue(49, creator, "Folder", text);
    return code != Ok ? code : CopyOut(text, buffer, size);
}

std::int32_t ConduitFile(const char* creator, char* buffer, std::int32_t* size)
{
    std::string text;
    const std::int32_t code = ConduitValue(62, creator, "File", text);
    return code != Ok ? code : CopyOut(text, buffer, size);
}

// ---- user data ---------------------------------------------------------------------------------

std::int32_t UserCount()
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 101, root, code))
        return code;
    const auto users = Numbered(root + "/Users");
    // Returns the highest user number plus one, not the number of folders: folders 0, 1 and 4 give
    // 5. A forced code comes back as the return value.
    return users.empty() ? 0 : static_cast<std::int32_t>(users.rbegin()->first + 1);
}

std::int32_t UserIdAt(std::int32_t index, std::uint32_t* id)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 102, root, code))
        return code;
    // Bad arguments give NotFound. Only the folder with exactly this number is used, so a gap in
    // the numbering gives NotFound.
    if (id == nullptr || index < 0)
        return NotFound;
    const auto users = Numbered(root + "/Users");
    const auto found = users.find(static_cast<std::uint32_t>(index));
    if (found == users.end())
        return NotFound;
    std::string text;
    code = ReadValue(found->second + "/Id", text);
    if (code != Ok)
        return code;
    return ParseU32(text, *id) ? Ok : Unreadable;
}

namespace {

std::int32_t UserValue(int ordinal, std::uint32_t id, const char* file, char* buffer, std::int32_t* size)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, ordinal, root, code))
        return code;
    User_t user;
    code = FindUser(root, &id, nullptr, user);
    std::string text;
    if (code == Ok)
        code = ReadValue(user.folder + "/" + file, text);
    return code != Ok ? code : CopyOut(text, buffer, size);
}

} // namespace

std::int32_t UserName(std::uint32_t id, char* buffer, std::int32_t* size)
{
    return UserValue(103, id, "Name", buffer, size);
}

std::int32_t UserFolder(std::uint32_t id, char* buffer, std::int32_t* size)
{
    return UserValue(104, id, "Folder", buffer, size);
}

std::int32_t DataRoot(char* buffer, std::int32_t* size)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 105, root, code))
        return code;
    const std::string text = root + "/Palm/";
    code = CopyOut(text, buffer, size);
    // Success returns the text's length instead of Ok; for example, root /pd gives /pd/Palm/ and
    // 9.
    return code == Ok ? static_cast<std::int32_t>(text.size()) : code;
}

std::int32_t UserSetting(std::uint32_t id, const char* section, const char* value, char* buffer,
                         std::int32_t* size, const char* defaultText)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 140, root, code))
        return code;
    // Both names must be plain, so the read stays within Settings/section/value of the user's
    // folder.
    if (section == nullptr || value == nullptr || !IsPlainName(section) || !IsPlainName(value))
        return NotFound;
    User_t user;
    code = FindUser(root, &id, nullptr, user);
    if (code != Ok)
        return code;
    std::string text;
    code = ReadValue(user.folder + "/Settings/" + section + "/" + value, text);
    // Only a missing setting file falls back to defaultText, or to empty text when that is null;
    // an unreadable file stays an error.
    if (code == NotFound) {
        text = defaultText != nullptr ? defaultText : "";
        code = Ok;
    }
    return code != Ok ? code : CopyOut(text, buffer, size);
}

std::int32_t UserIdOf(const char* name, std::uint32_t* id)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 145, root, code))
        return code;
    if (name == nullptr || id == nullptr)
        return NotFound;
    User_t user;
    code = FindUser(root, nullptr, name, user);
    if (code == Ok)
        *id = user.id;
    // The id is written only on Ok; no match becomes UnknownUser.
    return code == NotFound ? UnknownUser : code;
}

std::int32_t CardCount(std::uint32_t userId, std::uint16_t* count)
{
    if (count == nullptr)
        return Unreadable;
    *count = 0;
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 150, root, code))
        return code;
    User_t user;
    code = FindUser(root, &userId, nullptr, user);
    if (code != Ok)
        return code == NotFound ? UnknownUser : code;
    const std::size_t cards = CardFolders(user).size();
    // Having no cards is a code of its own, and more cards than 16 bits can count gives
    // Unreadable.
    if (cards == 0)
        return NoCards;
    if (cards > 0xFFFF)
        return Unreadable;
    *count = static_cast<std::uint16_t>(cards);
    return Ok;
}

std::int32_t CardIds(std::uint32_t userId, std::uint32_t* ids, std::int32_t* count)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, 151, root, code))
        return code;
    // *count gives the capacity of ids on entry and the number filled on Ok.
    if (ids == nullptr || count == nullptr || *count < 0)
        return Unreadable;
    User_t user;
    code = FindUser(root, &userId, nullptr, user);
    if (code != Ok)
        return code == NotFound ? UnknownUser : code;
    std::int32_t filled = 0;
    for (const std::string& folder : CardFolders(user)) {
        // Filling stops at capacity, leaving later cards out. An unreadable Id fails the whole
        // call with *count unchanged and ids partly written.
        if (filled == *count)
            break;
        std::string text;
        if (ReadValue(folder + "/Id", text) != Ok || !ParseU32(text, ids[filled]))
            return Unreadable;
        ++filled;
    }
    *count = filled;
    return Ok;
}

namespace {

std::int32_t CardValue(int ordinal, std::uint32_t userId, std::uint32_t cardId, const char* file, std::string& text)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::UserData, ordinal, root, code))
        return code;
    User_t user;
    code = FindUser(root, &userId, nullptr, user);
    // A missing user becomes UnknownUser, while a missing card stays NotFound.
    if (code != Ok)
        return code == NotFound ? UnknownUser : code;
    std::string folder;
    code = FindCard(user, cardId, folder);
    return code != Ok ? code : ReadValue(folder + "/" + file, text);
}

} // namespace

std::int32_t CardType(std::uint32_t user, std::uint32_t card, std::uint32_t* type)
{
    if (type == nullptr)
        return Unreadable;
    std::string text;
    const std::int32_t code = CardValue(153, user, card, "Type", text);
    if (code != Ok)
        return code;
    if (text.size() != 4)
        return Unreadable;
    *type = 0;
    // The four bytes pack big-endian, first byte highest, so ABCD gives 0x41424344.
    for (const char c : text)
        *type = (*type << 8) | static_cast<unsigned char>(c);
    return Ok;
}

std::int32_t CardName(std::uint32_t user, std::uint32_t card, char* buffer, std::uint32_t* size)
{
    if (size == nullptr)
        return Unreadable;
    std::string text;
    const std::int32_t code = CardValue(154, user, card, "Name", text);
    if (code != Ok)
        return code;
    // Follows the same rules as CopyOut but with an unsigned size; text abc needs 4.
    if (buffer == nullptr || text.size() + 1 > *size) {
        *size = static_cast<std::uint32_t>(text.size() + 1);
        return BufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return Ok;
}

// ---- install aid -------------------------------------------------------------------------------

namespace {

// The handheld queue of the named user.
std::int32_t HandheldQueue(int ordinal, const char* userName, std::string& queue)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::InstallAid, ordinal, root, code))
        return code;
    // A null name counts as an unknown user here, not as NotFound.
    if (userName == nullptr)
        return UnknownUser;
    User_t user;
    code = FindUser(root, nullptr, userName, user);
    if (code != Ok)
        return code == NotFound ? UnknownUser : code;
    std::string folder;
    code = UserDataFolder(root, user, folder);
    if (code == Ok)
        queue = folder + "/Install";
    return code;
}

std::int32_t CardQueue(int ordinal, std::uint32_t userId, std::uint32_t cardId, std::string& queue)
{
    std::string root;
    std::int32_t code = Ok;
    if (!Begin(Library_t::InstallAid, ordinal, root, code))
        return code;
    User_t user;
    code = FindUser(root, &userId, nullptr, user);
    if (code != Ok)
        return code == NotFound ? UnknownUser : code;
    std::string card;
    // The card must exist under the user's Cards; its queue is CardInstall/<cardId> in the user's
    // data folder.
    code = FindCard(user, cardId, card);
    std::string folder;
    if (code == Ok)
        code = UserDataFolder(root, user, folder);
    if (code == Ok)
        queue = folder + "/CardInstall/" + std::to_string(cardId);
    return code;
}

} // namespace

std::int32_t QueueForHandheld(const char* userName, const char* path)
{
    std::string queue;
    const std::int32_t code = HandheldQueue(103, userName, queue);
    if (code != Ok)
        return code;
    // The queue folder must already exist, as made by MakeHandheldQueue; otherwise the result is
    // NoQueue.
    return IsFolder(queue) ? CopyIntoQueue(queue, path) : NoQueue;
}

std::int32_t MakeHandheldQueue(const char* userName, const char*)
{
    std::string queue;
    const std::int32_t code = HandheldQueue(106, userName, queue);
    // The second argument is ignored; an existing queue folder counts as made.
    return code != Ok ? code : MakeFolder(queue);
}

std::int32_t QueueForCard(std::uint32_t user, std::uint32_t card, const char* path)
{
    std::string queue;
    const std::int32_t code = CardQueue(118, user, card, queue);
    if (code != Ok)
        return code;
    // As with the handheld queue, a missing folder gives NoQueue.
    return IsFolder(queue) ? CopyIntoQueue(queue, path) : NoQueue;
}

std::int32_t MakeCardQueue(std::uint32_t user, std::uint32_t card, const char*)
{
    std::string queue;
    std::int32_t code = CardQueue(119, user, card, queue);
    if (code == Ok)
        code = MakeFolder(os::FolderOf(queue));
    return code != Ok ? code : MakeFolder(queue);
}

} // namespace os::palm
