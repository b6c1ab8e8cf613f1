#pragma once
// The Palm desktop's synchronisation libraries (conduit manager, user data, install aid) as the
// program calls them: one function per ordinal it uses, with the same arguments and result
// codes. Linux has no Palm desktop, so these answer from a folder tree named by the environment
// variable PICORA_PALM_DESKTOP; without it there is no Palm desktop. Nothing is ever loaded or
// run: "loading" a library only finds its file in the tree.
//
//   <root>/CondMgr.dll                      the conduit manager, on the library search path
//   <root>/Palm/                            the desktop folder and the data root
//   <root>/Palm/UserData.dll, InstAide.dll  the other two libraries
//   <root>/Palm/<user folder>/Install/      a user's queue for the handheld
//   <root>/Palm/<user folder>/CardInstall/<card id>/   a user's queue for one storage card
//   <root>/Conduits/<creator>/Folder, File  a registered conduit: its folder inside a user's
//                                           folder and its file name
//   <root>/Users/<index>/Id, Name, Folder   a user (index 0, 1, ...): decimal id, name, folder
//                                           relative to the data root
//   <root>/Users/<index>/Settings/<section>/<value>   a user's setting, the file holds its text
//   <root>/Users/<index>/Cards/<k>/Id, Type, Name     a storage card: decimal id, 4 characters
//   <root>/Codes                            lines "<library> <ordinal> <code>" (library
//                                           CondMgr, UserData or InstAide): that call answers
//                                           the code and does nothing else
//
// A value file holds its text, one line end at the end is not part of it. Texts are bytes as
// the libraries hand them over. A value longer than the caller's buffer is never cut: the call
// fails with BufferTooSmall and sets the size to what the text needs.

#include <cstdint>
#include <filesystem>
#include <string>

namespace os::palm {

enum class Library_t { ConduitManager, UserData, InstallAid };

// Result codes. 0 is success; the tree gives these failures.
inline constexpr std::int32_t Ok = 0;
inline constexpr std::int32_t NotInstalled = -501;   // no tree, or the call's library is missing
inline constexpr std::int32_t Unreadable = -502;     // a file of the tree, or the file to queue
inline constexpr std::int32_t NotFound = -503;       // no such user, card, conduit or setting key
inline constexpr std::int32_t BufferTooSmall = -504;
inline constexpr std::int32_t NoQueue = -512;        // the queue folder does not exist yet
inline constexpr std::int32_t UnknownUser = -523;
inline constexpr std::int32_t NoCards = -529;

// The tree, from PICORA_PALM_DESKTOP; empty when it is not set.
std::string DesktopRoot();

// A loaded library; null is none.
using Module_t = const void*;

// "CondMgr.dll" by its plain name is looked for in the root; a full path must name a file of
// that name in the tree ("UserData.dll", "InstAide.dll" or "CondMgr.dll"). Null when absent.
Module_t LoadLibrary(const std::filesystem::path& nameOrPath);
void FreeLibrary(Module_t module) noexcept;
// Which library a handle stands for.
Library_t LibraryOf(Module_t module);
// How often each library has been loaded in this process (for tests).
unsigned LoadsSoFar(Library_t library);

// The conduit information block of ordinal 64: memory the caller frees.
struct GlobalMemory_t;
std::size_t GlobalSize(const GlobalMemory_t* memory) noexcept;
void GlobalFree(GlobalMemory_t* memory) noexcept;

// Conduit manager.
std::int32_t DesktopPath(char* buffer, std::int32_t* size);                             // 90
std::int32_t ConduitInfo(const char* creator, GlobalMemory_t** info);                    // 64
std::int32_t ConduitFolder(const char* creator, char* buffer, std::int32_t* size);       // 49
std::int32_t ConduitFile(const char* creator, char* buffer, std::int32_t* size);         // 62

// User data.
std::int32_t UserCount();                                                                // 101
std::int32_t UserIdAt(std::int32_t index, std::uint32_t* id);                            // 102
std::int32_t UserName(std::uint32_t id, char* buffer, std::int32_t* size);               // 103
std::int32_t UserFolder(std::uint32_t id, char* buffer, std::int32_t* size);             // 104
// Positive: the length of the data root written; 0 or negative: failure.
std::int32_t DataRoot(char* buffer, std::int32_t* size);                                 // 105
std::int32_t UserSetting(std::uint32_t id, const char* section, const char* value, char* buffer,
                         std::int32_t* size, const char* defaultText);                  // 140
std::int32_t UserIdOf(const char* name, std::uint32_t* id);                              // 145
std::int32_t CardCount(std::uint32_t user, std::uint16_t* count);                        // 150
std::int32_t CardIds(std::uint32_t user, std::uint32_t* ids, std::int32_t* count);       // 151
std::int32_t CardType(std::uint32_t user, std::uint32_t card, std::uint32_t* type);      // 153
std::int32_t CardName(std::uint32_t user, std::uint32_t card, char* buffer, std::uint32_t* size); // 154

// Install aid. A queued file is copied into the queue at once; the caller may delete it.
std::int32_t QueueForHandheld(const char* userName, const char* path);                   // 103
std::int32_t MakeHandheldQueue(const char* userName, const char* path);                  // 106
std::int32_t QueueForCard(std::uint32_t user, std::uint32_t card, const char* path);     // 118
std::int32_t MakeCardQueue(std::uint32_t user, std::uint32_t card, const char* path);    // 119

} // namespace os::palm
