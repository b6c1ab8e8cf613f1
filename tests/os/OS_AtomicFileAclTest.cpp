// Saves and ACLs: a new file gets exactly what the system's own create gives it in its folder
// (the folder's default ACL held to the mode, in place of the umask), and stays its writer's
// alone until complete; a replaced file keeps its access ACL, and where a new file cannot carry
// it, the old one is not replaced by a file open to more. Each save is made once by root and once
// by a user without root, in a folder on a file system that keeps ACLs.

#include "os/OS_AtomicFile.h"
#include "os/OS_System.h"
#include "tests/support/AclBytes.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kAccess = test::kAccessAclName;
constexpr const char* kDefault = test::kDefaultAclName;
using test::AclBytes;
using namespace test::acl;

// The file's bits and access ACL as getfacl shows them: "0660 user::rw-,user:1001:rw-,...", or
// "0600 no ACL".
std::string Look(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::string look = text;
    char acl[1024];
    const ssize_t size = ::getxattr(path.c_str(), kAccess, acl, sizeof acl);
    if (size < 0)
        return look + " no ACL";
    const auto u16 = [&acl](ssize_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8);
    };
    for (ssize_t at = 4; at + 8 <= size; at += 8) {
        const unsigned tag = u16(at);
        const unsigned perm = u16(at + 2);
        const unsigned id = u16(at + 4) | u16(at + 6) << 16;
        look += at == 4 ? " " : ",";
        look += tag == Owner || tag == User ? "user:" : tag == Mask ? "mask:" : tag == Others ? "other:" : "group:";
        if (tag == User || tag == NamedGroup)
            look += std::to_string(id);
        look += std::string(":") + (perm & 4 ? 'r' : '-') + (perm & 2 ? 'w' : '-') + (perm & 1 ? 'x' : '-');
    }
    return look;
}

// The umask of the cases: one that opens a new file to the group and others for reading.
struct UmaskScope_t {
    mode_t old = ::umask(022);
    ~UmaskScope_t() { ::umask(old); }
};

// A folder for one case on a file system that keeps ACLs: the temporary folder's, else the
// build tree's, where the tests run. Absent where neither keeps them.
std::unique_ptr<test::TempFolder> AclFolder(const std::string& defaults = {})
{
    for (const fs::path& base : {fs::temp_directory_path(), fs::current_path()}) {
        auto folder = std::make_unique<test::TempFolder>("acl", base);
        fs::permissions(folder->Path(), fs::perms(0755));
        const std::string probe = defaults.empty() ? AclBytes({{Owner, 7}, {Group, 5}, {Others, 5}}) : defaults;
        if (::setxattr(folder->Path().c_str(), kDefault, probe.data(), probe.size(), 0) == 0) {
            if (defaults.empty())
                ::removexattr(folder->Path().c_str(), kDefault);
            return folder;
        }
        if (errno != EOPNOTSUPP) {
            ADD_FAILURE() << "cannot set a default ACL on " << folder->Path() << ": errno " << errno;
        }
    }
    return nullptr;
}

// The three roads of a save: a bitmap, an export and a file of the program's own.
struct Road_t {
    const char* name;
    unsigned mode;
    bool inPlace; // written into the old file where a new one cannot take its place
    std::function<int(const fs::path&)> save;
};

int Save(os::AtomicFile_t& file, int begun)
{
    int code = begun;
    if (code == 0)
        code = file.Write("the new bytes", 13);
    return code == 0 ? file.Commit() : code;
}

std::vector<Road_t> Roads()
{
    return {
        {"a bitmap", 0666, true,
         [](const fs::path& path) { return os::AtomicFile_t::SaveForUser(path, 0666, {{"the new bytes", 13}}); }},
        {"an export", 0644, false,
         [](const fs::path& path) {
             os::AtomicFile_t file;
             return Save(file, file.CreateForUser(path, 0644));
         }},
        {"a settings file", 0600, false,
         [](const fs::path& path) {
             os::AtomicFile_t file;
             return Save(file, file.Create(path, 0600));
         }},
    };
}

// Who saves: root, and a user without root (the user itself when the tests run without root).
struct Saver_t {
    const char* name;
    bool unprivileged;
};
std::vector<Saver_t> Savers()
{
    std::vector<Saver_t> savers = {{"a user without root", true}};
    if (test::RunningAsRoot())
        savers.insert(savers.begin(), {"root", false});
    return savers;
}

int RunAs(const Saver_t& saver, const std::function<int()>& piece)
{
    return saver.unprivileged ? test::RunUnprivileged(piece) : piece();
}

// Sees, through the system seam, whether a file was open to anyone but its owner while bytes
// were written into it (its group's bits are its ACL's mask).
class OpennessWatch_t : public os::System_t {
public:
    ssize_t Write(int descriptor, const void* data, std::size_t n) override
    {
        struct stat info {};
        if (os::System_t::FStat(descriptor, &info) == 0 && (info.st_mode & 077) != 0)
            open = true;
        return os::System_t::Write(descriptor, data, n);
    }
    bool open = false;

private:
    os::SystemOverride_t m_override{*this};
};

TEST(AtomicFileAcl, ANewFileGetsWhatTheSystemsCreateGivesItInAFolderWithADefaultAcl)
{
    struct Case_t {
        const char* name;
        std::string defaults;
    };
    const std::vector<Case_t> cases = {
        {"a private folder", AclBytes({{Owner, 7}, {Group, 0}, {Others, 0}})},
        {"a team folder", AclBytes({{Owner, 7}, {User, 7, 1001}, {Group, 7}, {Mask, 7}, {Others, 5}})},
    };
    const UmaskScope_t umask;
    for (const Case_t& c : cases)
        for (const Saver_t& saver : Savers())
            for (const Road_t& road : Roads()) {
                SCOPED_TRACE(std::string(c.name) + ", " + road.name + ", saved by " + saver.name);
                const auto folder = AclFolder(c.defaults);
                if (folder == nullptr) {
                    GTEST_SKIP() << "no file system here keeps ACLs";
                }
                if (saver.unprivileged)
                    test::GiveToUnprivileged(folder->Path());
                const fs::path saved = folder->Path() / "saved";
                const fs::path created = folder->Path() / "created";
                // 1: the save failed; 2: the file was open to others before it was complete; 3:
                // the system's own create failed.
                EXPECT_EQ(RunAs(saver,
                                [&] {
                                    const int made = ::open(created.c_str(), O_CREAT | O_EXCL | O_WRONLY, road.mode);
                                    if (made < 0 || ::close(made) != 0)
                                        return 3;
                                    OpennessWatch_t watch;
                                    return road.save(saved) != 0 ? 1 : watch.open ? 2 : 0;
                                }),
                          0);
                EXPECT_EQ(Look(saved), Look(created)) << "the saved file, and one the system created beside it";
                EXPECT_EQ(test::ReadHostFile(saved), "the new bytes");
            }
}

TEST(AtomicFileAcl, AReplacedFileKeepsItsAccessAcl)
{
    struct Case_t {
        const char* name;
        std::string acl;      // the old file's; empty for none
        std::string defaults; // the folder's; empty for none
        bool othersFile;      // root replaces a file of the user without root
    };
    // A named user, and a group narrower than the mask: the mode's group bits are the mask's.
    const std::string named = AclBytes({{Owner, 6}, {User, 6, 1001}, {Group, 4}, {Mask, 6}, {Others, 0}});
    const std::string team = AclBytes({{Owner, 7}, {User, 7, 1001}, {Group, 7}, {Mask, 7}, {Others, 5}});
    const std::vector<Case_t> cases = {
        {"a file with a named user", named, {}, false},
        {"another user's file with a named user", named, {}, true},
        {"a file with a named user in a folder with a default ACL", named, team, false},
        {"a file without an ACL in a folder whose default ACL names a user", {}, team, false},
    };
    const UmaskScope_t umask;
    for (const Case_t& c : cases)
        for (const Saver_t& saver : Savers())
            for (const Road_t& road : Roads()) {
                if (c.othersFile && saver.unprivileged)
                    continue;
                SCOPED_TRACE(std::string(c.name) + ", " + road.name + ", saved by " + saver.name);
                const auto folder = AclFolder(c.defaults);
                if (folder == nullptr) {
                    GTEST_SKIP() << "no file system here keeps ACLs";
                }
                const fs::path target = folder->Path() / "target";
                test::WriteHostFile(target, std::string("the old bytes"));
                ::removexattr(target.c_str(), kAccess); // what the folder's default ACL gave it
                fs::permissions(target, fs::perms(0640));
                if (!c.acl.empty()) {
                    ASSERT_EQ(::setxattr(target.c_str(), kAccess, c.acl.data(), c.acl.size(), 0), 0);
                }
                if (saver.unprivileged) {
                    test::GiveToUnprivileged(folder->Path());
                } else if (c.othersFile) {
                    ASSERT_EQ(::chown(target.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
                }
                const std::string before = Look(target);

                EXPECT_EQ(RunAs(saver, [&] { return road.save(target); }), 0);

                EXPECT_EQ(Look(target), before);
                EXPECT_EQ(test::ReadHostFile(target), "the new bytes");
                EXPECT_EQ(std::distance(fs::directory_iterator(folder->Path()), {}), 1) << "no temporary stays";
            }
}

// Where the system refuses to let the new file carry the old one's ACL, a bitmap is written into
// the old file itself, and any other save fails with the system's answer and leaves the old file
// as it was: none replaces it with a file open to more than it was. Any other failure to give the
// ACL (no room or quota: an ACL of many entries takes a block of its own; an I/O error) is no
// refusal: every save fails with it, and the old file is as it was.
TEST(AtomicFileAcl, AnAclTheNewFileCannotCarryIsNeverDropped)
{
    struct Case_t {
        int error;
        bool refusal;
    };
    const std::vector<Case_t> cases = {
        {EOPNOTSUPP, true}, {EINVAL, true}, {EPERM, true}, {ENOSPC, false}, {EDQUOT, false}, {EIO, false},
    };
    const std::string named = AclBytes({{Owner, 6}, {User, 6, 1001}, {Group, 4}, {Mask, 6}, {Others, 0}});
    for (const Case_t& c : cases)
        for (const Road_t& road : Roads()) {
            SCOPED_TRACE(std::string(road.name) + ", the ACL failing with errno " + std::to_string(c.error));
            const bool inPlace = road.inPlace && c.refusal;
            const auto folder = AclFolder();
            if (folder == nullptr) {
                GTEST_SKIP() << "no file system here keeps ACLs";
            }
            const fs::path target = folder->Path() / "target";
            test::WriteHostFile(target, std::string("the old bytes"));
            ASSERT_EQ(::setxattr(target.c_str(), kAccess, named.data(), named.size(), 0), 0);
            struct stat before {};
            ASSERT_EQ(::stat(target.c_str(), &before), 0);
            const std::string look = Look(target);
            int result = 0;
            {
                test::FailingSystem_t refuse(test::FailingSystem_t::Call::FSetXattr, 1, c.error, true);
                result = road.save(target);
            }
            EXPECT_EQ(result, inPlace ? 0 : c.error);
            EXPECT_EQ(test::ReadHostFile(target), inPlace ? "the new bytes" : "the old bytes");
            EXPECT_EQ(Look(target), look);
            struct stat after {};
            ASSERT_EQ(::stat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the old file itself";
            EXPECT_EQ(std::distance(fs::directory_iterator(folder->Path()), {}), 1) << "no temporary stays";
        }
}

} // namespace
