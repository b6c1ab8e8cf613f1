#pragma once
// A file's POSIX ACL as the kernel keeps it in an extended attribute, for the writer that gives a
// new file what the system's own create gives it and a replacing file what the old one had:
//
//   | offset     | width | field                                                          |
//   |------------|-------|----------------------------------------------------------------|
//   | 0          | u32   | version, 2                                                     |
//   | 4 + 8 x i  | u16   | tag: 0x01 owner, 0x02 named user, 0x04 group, 0x08 named group, |
//   |            |       | 0x10 mask, 0x20 others                                         |
//   | 6 + 8 x i  | u16   | permission bits, rwx as in a mode                              |
//   | 8 + 8 x i  | u32   | the user or group id of a named entry                          |
//
// All little-endian. The owner's, the mask's (the group's when there is no mask) and the others'
// entries are the file's permission bits: a chmod sets them, and an ACL of nothing more than those
// three is not kept as an attribute at all.

#include <string>

namespace os {

inline constexpr const char* kAccessAcl = "system.posix_acl_access";
inline constexpr const char* kDefaultAcl = "system.posix_acl_default"; // a folder's, for what is made in it

// The ACL of the kind named, through a descriptor (one opened O_PATH too); empty where there is
// none or the file system keeps none. 0 or an errno value.
int ReadAcl(int descriptor, const char* kind, std::string& acl);

// The permission bits that an ACL shows.
unsigned AclBits(const std::string& acl);

// The ACL with the bits set in it as a chmod sets them: the named entries and the group's (where
// a mask stands for it) stay.
std::string AclWithBits(std::string acl, unsigned bits);

// The ACL that says what the bits say and nothing more.
std::string PlainAcl(unsigned bits);

} // namespace os
