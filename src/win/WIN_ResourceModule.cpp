/*
 * Loads a language resource module image, either read whole from a file or handed over as bytes,
 * and validates all of it before anything uses it. Parse checks the size, signature, format,
 * declared size and checksum, then checks every entry. It fills a map from (kind, type name, id)
 * to an offset and size inside the kept image. The Find methods return views into that image, so
 * their results live as long as the module does. Free functions locate the module beside the
 * running executable, check its file version, register the loader with the glo layer, and read
 * custom resources and locale numbers from the module that layer holds.
 */
#include "win/WIN_ResourceModule.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_Descriptor.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModuleFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {


// Raised for content that is not a whole, undamaged module; the code is always ENOEXEC, and the
// message gains the name and what is wrong.
class Damaged_t : public Error_t {
public:
    Damaged_t(const std::string& name, const std::string& what) : Error_t(GLO_HERE, ENOEXEC)
    {
        SetMessage(GetMessage() + "\n" + name + ": " + what);
    }
};

// Raised when the file cannot be opened, inspected or read; the code is the errno of the failing
// call.
class Unreadable_t : public Error_t {
public:
    Unreadable_t(const std::string& name, std::uint32_t code) : Error_t(GLO_HERE, code)
    {
        SetMessage(GetMessage() + "\n" + name);
    }
};

// Reads a regular file of at most MaxFileSize bytes whole; a pipe or a device put in the
// module's place is refused instead of waited on.
std::string ReadFile(const std::filesystem::path& file)
{
    // Failures name the file as a text of the program.
    const std::string path = glo::PathText(file);
    const os::Descriptor_t opened(os::OpenRegularFile(file, O_RDONLY));
    const int fd = opened.Get();
    if (fd < 0)
        throw Unreadable_t(path, static_cast<std::uint32_t>(errno));
    struct stat status {};
    if (os::System().FStat(fd, &status) != 0)
        throw Unreadable_t(path, static_cast<std::uint32_t>(errno));
    // Refuses an oversized or negative size before the image is allocated, so no string larger
    // than the limit is ever created.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > resfmt::MaxFileSize)
        throw Damaged_t(path, "size " + std::to_string(status.st_size) + " is beyond the limit of " +
                                  std::to_string(resfmt::MaxFileSize) + " bytes");
    std::string image(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // Keeps reading until the stat size is filled, because a read may return fewer bytes than
    // asked; EINTR is retried rather than treated as a failure.
    while (done < image.size()) {
        const ssize_t got = os::System().Read(fd, image.data() + done, image.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Unreadable_t(path, static_cast<std::uint32_t>(errno));
        if (got == 0)
            break; // the file shrank while we read it; the size check below refuses it
        done += static_cast<std::size_t>(got);
    }
    // Trims the image to what was actually read; a shortened image then no longer matches the size
    // in its header, and Parse refuses it.
    image.resize(done);
    return image;
}

} // namespace

// The image is read in the member initializer so Parse sees it, and any throw leaves no half-built
// module.
ResourceModule_t::ResourceModule_t(const std::filesystem::path& path) : m_image(ReadFile(path))
{
    Parse(glo::PathText(path));
}

ResourceModule_t::ResourceModule_t(std::string image, const std::string& name) : m_image(std::move(image))
{
    Parse(name);
}

void ResourceModule_t::Parse(const std::string& name)
{
    // The checks run in an order that keeps each later read inside the image: the header length
    // comes first, then the checksum over every byte, and only then are the entries examined.
    const auto* image = reinterpret_cast<const unsigned char*>(m_image.data());
    const std::size_t size = m_image.size();
    if (size > resfmt::MaxFileSize)
        throw Damaged_t(name, "size " + std::to_string(size) + " is beyond the limit");
    if (size < resfmt::HeaderSize)
        throw Damaged_t(name, "file of " + std::to_string(size) + " bytes is shorter than the header of " +
                                  std::to_string(resfmt::HeaderSize));
    if (std::memcmp(image, resfmt::Magic.data(), resfmt::Magic.size()) != 0)
        throw Damaged_t(name, "not a language module: wrong signature");
    // Format and header size sit at fixed offsets 8 and 10 of the header, and both must match
    // exactly.
    if (bin::GetU16(image + 8) != resfmt::Format || bin::GetU16(image + 10) != resfmt::HeaderSize)
        throw Damaged_t(name, "format " + std::to_string(bin::GetU16(image + 8)) + " with header size " +
                                  std::to_string(bin::GetU16(image + 10)) + " is not format 1 with header size 40");
    const std::uint32_t declaredSize = bin::GetU32(image + 28);
    if (declaredSize != size)
        throw Damaged_t(name, "header gives size " + std::to_string(declaredSize) + ", the file has " + std::to_string(size));
    // ModuleChecksum leaves these four stored bytes out of its own computation.
    const std::uint32_t checksum = bin::GetU32(image + resfmt::ChecksumOffset);
    if (checksum != resfmt::ModuleChecksum(image, size))
        throw Damaged_t(name, "checksum does not match: the file is damaged");

    const std::uint32_t count = bin::GetU32(image + 24);
    // The entry table must fit after the header. For example, a count of 3 needs 40 + 3 × 20 = 100
    // bytes, so a 90-byte image is refused. The count limit is tested first, and the product is
    // taken in 64 bits.
    if (count > resfmt::MaxEntryCount || resfmt::HeaderSize + static_cast<std::uint64_t>(count) * resfmt::EntrySize > size)
        throw Damaged_t(name, "entry count " + std::to_string(count) + " does not fit in " + std::to_string(size) + " bytes");
    // Type names and data must lie at or past this offset, never inside the header or the entry
    // table.
    const std::uint64_t dataStart = resfmt::HeaderSize + static_cast<std::uint64_t>(count) * resfmt::EntrySize;

    for (std::uint32_t index = 0; index < count; ++index) {
        const unsigned char* entry = image + resfmt::HeaderSize + static_cast<std::size_t>(index) * resfmt::EntrySize;
        const std::uint16_t kind = bin::GetU16(entry);
        const std::uint16_t nameLength = bin::GetU16(entry + 2);
        const std::uint32_t id = bin::GetU32(entry + 4);
        const std::uint32_t nameOffset = bin::GetU32(entry + 8);
        const std::uint32_t dataOffset = bin::GetU32(entry + 12);
        const std::uint32_t dataSize = bin::GetU32(entry + 16);
        const std::string where = "entry " + std::to_string(index) + " (id " + std::to_string(id) + ")";

        if (kind != resfmt::KindString && kind != resfmt::KindCustom && kind != resfmt::KindIcon)
            throw Damaged_t(name, where + ": unknown kind " + std::to_string(kind));
        std::string type;
        if (kind == resfmt::KindCustom) {
            if (nameLength == 0 || nameLength > resfmt::MaxTypeNameLength)
                throw Damaged_t(name, where + ": type name length " + std::to_string(nameLength) + " is not 1 to 64");
            if (nameOffset < dataStart || static_cast<std::uint64_t>(nameOffset) + nameLength > size)
                throw Damaged_t(name, where + ": type name at offset " + std::to_string(nameOffset) + " lies outside the data");
            // The type name is copied into the key, so lookups compare names by content rather
            // than by position.
            type.assign(m_image, nameOffset, nameLength);
        } else if (nameLength != 0) {
            // Other kinds keep an empty type in their key, which is exactly what FindString and
            // FindIcon search with.
            throw Damaged_t(name, where + ": only custom resources have a type name");
        }
        // The sum is taken in 64 bits so an offset near the 32-bit limit cannot wrap. Offset
        // 4294967290 with size 10 gives 4294967300, which is beyond the file; 32-bit arithmetic
        // would give 4.
        if (dataOffset < dataStart || static_cast<std::uint64_t>(dataOffset) + dataSize > size)
            throw Damaged_t(name, where + ": data at offset " + std::to_string(dataOffset) + " of size " +
                                      std::to_string(dataSize) + " lies outside the data of the file");
        // Strings may not be empty, so any string that is found has at least one byte.
        if (kind == resfmt::KindString && dataSize == 0)
            throw Damaged_t(name, where + ": empty string");
        // emplace returns false for an existing key, which turns a repeated (kind, type, id) into
        // a damage error instead of silently keeping the first entry.
        if (!m_entries.emplace(std::make_tuple(kind, std::move(type), id), std::make_pair(dataOffset, dataSize)).second)
            throw Damaged_t(name, where + ": the same resource appears twice");
    }

    // Version, language id and code page are stored only after every entry has passed; the version
    // words sit at offsets 12, 14, 16 and 18.
    for (std::size_t i = 0; i < 4; ++i)
        m_version[i] = bin::GetU16(image + 12 + 2 * i);
    m_languageId = bin::GetU16(image + 20);
    m_codePage = bin::GetU16(image + 22);
}

std::optional<std::string_view> ResourceModule_t::FindString(std::uint32_t id) const
{
    // Strings are keyed with an empty type name, matching how Parse stored them.
    const auto found = m_entries.find(std::make_tuple(resfmt::KindString, std::string(), id));
    if (found == m_entries.end())
        return std::nullopt;
    // The view points into m_image; Parse proved that offset plus size lies within the image, so
    // substr stays in range.
    return std::string_view(m_image).substr(found->second.first, found->second.second);
}

std::string_view ResourceModule_t::LoadText(std::uint32_t id, const char* sourceFile, int line) const
{
    const auto text = FindString(id);
    // A missing id raises ENOENT carrying the caller's source position instead of this function's.
    if (!text || text->empty())
        throw Error_t(sourceFile, line, ENOENT);
    return *text;
}

std::optional<std::span<const unsigned char>> ResourceModule_t::FindCustom(const std::string& type, std::uint32_t id) const
{
    const auto found = m_entries.find(std::make_tuple(resfmt::KindCustom, type, id));
    if (found == m_entries.end())
        return std::nullopt;
    // A span over the module's own bytes; no copy is made.
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(m_image.data()) + found->second.first,
                                          found->second.second);
}

std::optional<std::span<const unsigned char>> ResourceModule_t::FindIcon(std::uint32_t id) const
{
    const auto found = m_entries.find(std::make_tuple(resfmt::KindIcon, std::string(), id));
    if (found == m_entries.end())
        return std::nullopt;
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(m_image.data()) + found->second.first,
                                          found->second.second);
}

std::vector<std::uint32_t> ResourceModule_t::GetStringIds() const
{
    std::vector<std::uint32_t> ids;
    // Map order is kind, then type, then id. String keys share one kind and an empty type, so
    // their ids come out ascending.
    for (const auto& [key, place] : m_entries)
        if (std::get<0>(key) == resfmt::KindString)
            ids.push_back(std::get<2>(key));
    return ids;
}

const std::filesystem::path& ExecutablePath()
{
    // Computed on the first call only; a failure is cached as well, as an empty path.
    static const std::filesystem::path path = [] {
        std::string buffer(4096, '\0');
        const ssize_t length = os::System().ReadLink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink adds no terminator, so the buffer is cut to the returned length. A length that
        // fills the whole buffer may be truncated, so it is refused and the path stays empty.
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
            return std::string();
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }();
    return path;
}

const std::filesystem::path& ExecutableDirectory()
{
    static const std::filesystem::path directory = [] {
        const std::filesystem::path& path = ExecutablePath();
        // Appending an empty component adds the trailing slash: "/opt/app/bin/run" gives
        // "/opt/app/bin/". An empty path has no parent and falls back to "./".
        return path.has_parent_path() ? path.parent_path() / "" : std::filesystem::path("./");
    }();
    return directory;
}

const std::filesystem::path& LanguageModulePath()
{
    static const std::filesystem::path path = ExecutableDirectory() / "Picora_LANG.dll";
    return path;
}

std::shared_ptr<const ResourceModule_t> LoadLanguageModule(const std::filesystem::path& path)
{
    auto module = std::make_shared<const ResourceModule_t>(path);
    if (module->GetFileVersion() != LanguageModuleVersion)
        throw Error_t(GLO_UNIT("ResourceHandle", 96), ENOEXEC);
    return module;
}

std::shared_ptr<const ResourceModule_t> LoadLanguageModule()
{
    return LoadLanguageModule(LanguageModulePath());
}

namespace {

// Converts the module pointer to the interface type that glo::SetLanguageModuleLoader accepts.
std::shared_ptr<const glo::LanguageModuleIntf_t> LoadForTexts() { return LoadLanguageModule(); }

} // namespace

// Only registers the function; the module is read when glo first asks for it.
void InstallLanguageModuleLoader() { glo::SetLanguageModuleLoader(&LoadForTexts); }

const ResourceModule_t& LanguageModule()
{
    // The glo layer holds the module through its interface, and this cast recovers the concrete
    // type; the cast yields a ResourceModule_t when the loader installed above produced the
    // module.
    const auto* module = dynamic_cast<const ResourceModule_t*>(glo::LanguageModuleHandle());
    GLO_VERIFY(module != nullptr);
    return *module;
}

std::span<const unsigned char> LoadCustomResource(std::uint32_t id, const std::string& type)
{
    const auto found = LanguageModule().FindCustom(type, id);
    if (!found)
        throw Error_t(GLO_UNIT("WIN_LoadCustomResource", 30), ENOENT);
    // An empty custom resource is told apart from a missing one by its code: ENODATA instead of
    // ENOENT.
    if (found->empty())
        throw Error_t(GLO_UNIT("WIN_LoadCustomResource", 49), ENODATA);
    return *found;
}

std::uint16_t LanguageModuleLanguageId()
{
    return LanguageModule().GetLanguageId();
}

std::uint16_t LanguageModuleCodePage()
{
    return LanguageModule().GetCodePage();
}

} // namespace win
