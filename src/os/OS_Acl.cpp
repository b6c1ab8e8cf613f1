/*
 * Reads, checks and rewrites POSIX ACL attribute values held as byte strings. ReadAcl fetches and
 * validates one; AclBits and AclWithBits map the owner, group-class and others entries to and from
 * mode bits; PlainAcl builds the three-entry ACL for given bits. The group class is the mask entry
 * when the ACL has one, and the group entry otherwise.
 */
#include "os/OS_Acl.h"

#include "os/OS_System.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace os {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

enum Tag_t : unsigned { Owner = 0x01, NamedUser = 0x02, Group = 0x04, NamedGroup = 0x08, Mask = 0x10, Others = 0x20 };

// Tries of a read whose attribute grew between asking its size and reading it.
constexpr unsigned kReadAttempts = 4;

unsigned Get(const std::string& bytes, std::size_t at, std::size_t width)
{
    unsigned value = 0;
    // Reads width bytes as little-endian by taking the highest byte first: the bytes 02 00 00 00
    // give 2.
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void Put(std::string& bytes, std::size_t at, std::size_t width, unsigned value)
{
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        bytes[at + i] = static_cast<char>(value & 0xFF);
}

bool IsWellFormed(const std::string& acl)
{
    // The value must hold at least the header followed by whole 8-byte entries, so 28 bytes pass
    // as three entries and 30 bytes fail.
    return acl.size() >= kHeaderSize && (acl.size() - kHeaderSize) % kEntrySize == 0 &&
           Get(acl, 0, 4) == kVersion;
}

std::size_t Entries(const std::string& acl) { return (acl.size() - kHeaderSize) / kEntrySize; }
unsigned TagAt(const std::string& acl, std::size_t i) { return Get(acl, kHeaderSize + i * kEntrySize, 2); }
std::size_t PermissionAt(std::size_t i) { return kHeaderSize + i * kEntrySize + 2; }

// The entry that holds the group's bits: the mask where there is one.
unsigned GroupBitsTag(const std::string& acl)
{
    for (std::size_t i = 0; i < Entries(acl); ++i)
        if (TagAt(acl, i) == Mask)
            return Mask;
    return Group;
}

// How far each entry that the mode shows moves its bits into the mode.
int ShiftOf(unsigned tag, unsigned groupBitsTag)
{
    // -1 marks the entries the mode does not show: named users and named groups, and the group
    // entry itself when a mask takes its place.
    return tag == Owner ? 6 : tag == groupBitsTag ? 3 : tag == Others ? 0 : -1;
}

} // namespace

int ReadAcl(int descriptor, const char* kind, std::string& acl)
{
    System_t& system = System();
    acl.clear();
    for (unsigned attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Asked with no buffer, the call returns the value's size. If the value grows before the
        // second call, that call fails with ERANGE and the loop asks again.
        const ssize_t size = system.FGetXattr(descriptor, kind, nullptr, 0);
        ssize_t got = size;
        if (size > 0) {
            acl.resize(static_cast<std::size_t>(size));
            got = system.FGetXattr(descriptor, kind, acl.data(), acl.size());
        }
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0) {
            acl.clear();
            // A missing attribute, or a file system that keeps none, counts as an empty ACL rather
            // than a failure.
            return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
        }
        acl.resize(static_cast<std::size_t>(got));
        if (!acl.empty() && !IsWellFormed(acl)) {
            acl.clear();
            return EINVAL;
        }
        return 0;
    }
    // Every one of the four tries met a value that grew in between.
    return ERANGE;
}

unsigned AclBits(const std::string& acl)
{
    unsigned bits = 0;
    const unsigned groupBitsTag = GroupBitsTag(acl);
    for (std::size_t i = 0; i < Entries(acl); ++i)
        if (const int shift = ShiftOf(TagAt(acl, i), groupBitsTag); shift >= 0)
            bits |= (Get(acl, PermissionAt(i), 2) & 07) << shift;
    return bits;
}

std::string AclWithBits(std::string acl, unsigned bits)
{
    const unsigned groupBitsTag = GroupBitsTag(acl);
    for (std::size_t i = 0; i < Entries(acl); ++i)
        if (const int shift = ShiftOf(TagAt(acl, i), groupBitsTag); shift >= 0)
            Put(acl, PermissionAt(i), 2, (bits >> shift) & 07);
    return acl;
}

std::string PlainAcl(unsigned bits)
{
    std::string acl(kHeaderSize + 3 * kEntrySize, '\0');
    Put(acl, 0, 4, kVersion);
    const unsigned tags[] = {Owner, Group, Others};
    for (std::size_t i = 0; i < 3; ++i) {
        Put(acl, kHeaderSize + i * kEntrySize, 2, tags[i]);
        // The id of an entry that names nobody.
        Put(acl, kHeaderSize + i * kEntrySize + 4, 4, 0xFFFFFFFF);
    }
    // With no mask, the group entry takes the group bits, so PlainAcl(0640) gives owner 6, group 4
    // and others 0.
    return AclWithBits(std::move(acl), bits);
}

} // namespace os
