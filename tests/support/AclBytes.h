#pragma once
// POSIX ACLs as the kernel keeps them in the extended attributes system.posix_acl_access and
// system.posix_acl_default, for fixtures that give a file or a folder an ACL through setxattr.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace test {

inline constexpr const char* kAccessAclName = "system.posix_acl_access";
inline constexpr const char* kDefaultAclName = "system.posix_acl_default";

// An ACL entry: its tag, its permission bits (4 read, 2 write, 1 execute) and, for a named user
// or group, the id.
struct AclEntry_t {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id = 0xFFFFFFFF;
};
namespace acl {
enum : std::uint16_t { Owner = 0x01, User = 0x02, Group = 0x04, NamedGroup = 0x08, Mask = 0x10, Others = 0x20 };
} // namespace acl

inline std::string AclBytes(std::initializer_list<AclEntry_t> entries)
{
    std::string bytes = {2, 0, 0, 0};
    for (const AclEntry_t& e : entries)
        for (const auto& [value, width] : {std::pair<std::uint32_t, int>{e.tag, 2}, {e.perm, 2}, {e.id, 4}})
            for (int i = 0; i < width; ++i)
                bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

} // namespace test
