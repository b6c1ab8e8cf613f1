// The one writer of whole files: the target is replaced only by a complete, flushed file, and a
// failure in any step leaves the old target and no temporary behind.

#include "os/OS_AtomicFile.h"
#include "tests/support/AclBytes.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Call = test::FailingSystem_t::Call;

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = (folder / "target.bin").string();
    }

    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})); }

    const test::TempFolder temp{"os-atomic"};
    const fs::path folder = temp.Path();
    std::string target;
};

TEST_F(AtomicFile, ReplacesTheTargetOnlyWhenCommitted)
{
    { std::ofstream(target) << "old"; }
    fs::permissions(target, fs::perms(0640));
    {
        os::AtomicFile_t file;
        ASSERT_EQ(file.Create(target, 0600), 0);
        EXPECT_EQ(os::FolderOf(file.TemporaryPath()), folder.string()) << "beside the target";
        ASSERT_EQ(file.Write("new bytes", 9), 0);
        EXPECT_EQ(test::ReadHostFile(target), "old") << "nothing is seen before the commit";
        EXPECT_EQ(Entries(), 2u);
        ASSERT_EQ(file.Commit(), 0);
    }
    EXPECT_EQ(test::ReadHostFile(target), "new bytes");
    EXPECT_EQ(Entries(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the old file's bits, not the mode asked for";

    {
        os::AtomicFile_t file;
        ASSERT_EQ(file.Create(target, 0644), 0);
        ASSERT_EQ(file.Write("dropped", 7), 0);
    }
    EXPECT_EQ(test::ReadHostFile(target), "new bytes") << "a writer dropped without a commit changes nothing";
    EXPECT_EQ(Entries(), 1u);

    os::AtomicFile_t file;
    EXPECT_EQ(file.Create((folder / "no-folder" / "x").string(), 0644), ENOENT);
}

TEST_F(AtomicFile, TwoWritersOfOneTargetNeverShareATemporary)
{
    os::AtomicFile_t first, second;
    ASSERT_EQ(first.Create(target, 0644), 0);
    ASSERT_EQ(second.Create(target, 0644), 0);
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    ASSERT_EQ(second.Write("2", 1), 0);
    ASSERT_EQ(first.Write("1", 1), 0);
    ASSERT_EQ(second.Commit(), 0);
    ASSERT_EQ(first.Commit(), 0);
    EXPECT_EQ(test::ReadHostFile(target), "1");
}

struct Step {
    const char* name;
    Call call;
};

class AtomicFileSteps : public AtomicFile, public ::testing::WithParamInterface<Step> {};

TEST_P(AtomicFileSteps, AFailureLeavesTheOldTargetAndNoTemporary)
{
    { std::ofstream(target) << "old"; }
    int result = 0;
    {
        // Every call of the kind fails from the first on: the walk to the target's folder opens
        // and closes descriptors of its own before the temporary's.
        test::FailingSystem_t fail(GetParam().call, 1, EIO, true);
        os::AtomicFile_t file;
        result = file.Create(target, 0644);
        if (result == 0)
            result = file.Write("new", 3);
        if (result == 0)
            result = file.Commit();
        EXPECT_TRUE(fail.Failed());
    }
    EXPECT_EQ(result, EIO);
    EXPECT_EQ(test::ReadHostFile(target), "old");
    EXPECT_EQ(Entries(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileSteps,
                         testing::Values(Step{"Create", Call::Open}, Step{"Write", Call::Write},
                                         Step{"Flush", Call::FSync}, Step{"Close", Call::Close},
                                         Step{"Rename", Call::Rename}, Step{"ReadAcl", Call::FGetXattr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file with a second name is written over in place, so both names show the new bytes; a
// failure on the way is reported, and the file then holds the old bytes where none was written
// yet, else the new bytes written by then and nothing of the old after them.
TEST_F(AtomicFile, AWriteInPlaceReportsEachFailure)
{
    struct Case_t {
        const char* name;
        Call call;
        unsigned nth;
        int error;
        int result;
        const char* left; // what both names hold afterwards
        const char* old = "the old bytes";
    };
    const std::vector<Case_t> cases = {
        {"a rename (none is made)", Call::Rename, 1, ENOSPC, 0, "new bytes"},
        {"the reserve of room", Call::FAllocate, 1, ENOSPC, ENOSPC, "the old bytes"},
        {"the unshare of the file's blocks", Call::FAllocate, 2, EIO, EIO, "the old bytes"},
        {"the write", Call::PWriteV, 1, EIO, EIO, "the old bytes"},
        {"the cut to the new length", Call::FTruncate, 1, EIO, EIO, "new bytesytes"},
        {"the flush", Call::FSync, 1, EIO, EIO, "new bytes"},
        // A file system whose own records are full refuses any cut: none is asked for where the
        // file has the new length already.
        {"no cut over a file as long as the new bytes", Call::FTruncate, 1, ENOSPC, 0, "new bytes", "old bytes"},
        {"no cut over a shorter file", Call::FTruncate, 1, ENOSPC, 0, "new bytes", "old"},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        fs::remove(folder / "second");
        test::WriteHostFile(target, std::string(c.old));
        fs::create_hard_link(target, folder / "second");
        int result = 0;
        {
            test::FailingSystem_t fail(c.call, c.nth, c.error);
            result = os::AtomicFile_t::SaveForUser(target, 0666, {{"new ", 4}, {"bytes", 5}});
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(test::ReadHostFile(target), c.left);
        EXPECT_TRUE(fs::equivalent(target, folder / "second")) << "one file under both names";
        EXPECT_EQ(Entries(), 2u) << "no temporary";
    }
}

// The roads on which a save writes into the old file itself rather than renaming a new one over
// it.
enum class Road_t { SecondName, OthersFile, ClosedFolder, RefusedAcl };

struct RoadPlace_t {
    std::size_t entries = 1; // what the folder holds before and after
    bool unprivileged = false; // the save runs as a user without privileges
};

// Makes `file` (holding its old bytes) one that a save reaches by the road; false where the road
// cannot be taken here.
bool TakeRoad(Road_t road, const fs::path& place, const fs::path& file, RoadPlace_t& taken)
{
    switch (road) {
    case Road_t::SecondName:
        fs::create_hard_link(file, place / "second");
        taken.entries = 2;
        return true;
    case Road_t::OthersFile:
        // Only root can make a file of another user.
        if (!test::RunningAsRoot())
            return false;
        test::GiveToUnprivileged(place);
        if (::chown(file.c_str(), 0, 0) != 0)
            return false;
        fs::permissions(file, fs::perms(0666));
        taken.unprivileged = true;
        return true;
    case Road_t::ClosedFolder:
        test::GiveToUnprivileged(file);
        if (!test::RunningAsRoot())
            fs::permissions(place, fs::perms(0555));
        taken.unprivileged = true;
        return true;
    case Road_t::RefusedAcl: {
        using namespace test::acl;
        const std::string acl = test::AclBytes({{Owner, 6}, {User, 6, 1001}, {Group, 4}, {Mask, 6}, {Others, 0}});
        return ::setxattr(file.c_str(), test::kAccessAclName, acl.data(), acl.size(), 0) == 0;
    }
    }
    return false;
}

// Fails every reserve of room with one error and, where asked, refuses every ACL as a file system
// that cannot carry it would. A reserve that finds too little room has what there was, as the
// system's does: half of it here, which lengthens the file.
class NoRoom_t : public os::System_t {
public:
    NoRoom_t(int error, bool refuseAcl) : m_error(error), m_refuseAcl(refuseAcl) {}

    int FAllocate(int descriptor, int mode, off_t offset, off_t length) override
    {
        if (m_error != EOPNOTSUPP)
            os::System_t::FAllocate(descriptor, mode, offset, length / 2);
        errno = m_error;
        return -1;
    }
    int FSetXattr(int descriptor, const char* name, const void* value, std::size_t size, int flags) override
    {
        if (!m_refuseAcl)
            return os::System_t::FSetXattr(descriptor, name, value, size, flags);
        errno = EOPNOTSUPP;
        return -1;
    }

private:
    int m_error;
    bool m_refuseAcl;
    os::SystemOverride_t m_override{*this};
};

// Wherever a bitmap is written into the old file itself, the room of the new one is had before a
// byte of the old changes: without it (a full disk, a quota) the save fails with the system's
// answer and the old file is as it was; a file system that cannot reserve room is written.
TEST_F(AtomicFile, AWriteInPlaceWithoutRoomLeavesTheOldFileAsItWas)
{
    const std::vector<std::pair<Road_t, const char*>> roads = {
        {Road_t::SecondName, "a file with a second name"},
        {Road_t::OthersFile, "another user's file the user may write"},
        {Road_t::ClosedFolder, "a file in a folder the user may not write"},
        {Road_t::RefusedAcl, "a file whose ACL a new file cannot carry"},
    };
    struct Error_t {
        int code;
        bool written;
    };
    const std::vector<Error_t> errors = {{ENOSPC, false}, {EDQUOT, false}, {EOPNOTSUPP, true}};
    const std::string before = "the old bitmap";
    const std::string after = "a new bitmap, twice as long as the old";
    for (const auto& [road, name] : roads)
        for (const Error_t& error : errors) {
            SCOPED_TRACE(std::string(name) + ", the reserve failing with errno " + std::to_string(error.code));
            const test::TempFolder place("os-in-place");
            fs::permissions(place.Path(), fs::perms(0755));
            const fs::path file = place / "image.bmp";
            test::WriteHostFile(file, before);
            RoadPlace_t taken;
            if (!TakeRoad(road, place.Path(), file, taken)) {
                if (road == Road_t::RefusedAcl)
                    GTEST_SKIP() << "no file system here keeps ACLs";
                continue;
            }
            struct stat old {};
            ASSERT_EQ(::stat(file.c_str(), &old), 0);
            const bool refuseAcl = road == Road_t::RefusedAcl;
            const auto save = [&] {
                NoRoom_t noRoom(error.code, refuseAcl);
                return os::AtomicFile_t::SaveForUser(file, 0666, {{after.data(), after.size()}});
            };
            const int result = taken.unprivileged ? test::RunUnprivileged(save) : save();
            fs::permissions(place.Path(), fs::perms(0755));

            EXPECT_EQ(result, error.written ? 0 : error.code);
            EXPECT_EQ(test::ReadHostFile(file), error.written ? after : before);
            struct stat now {};
            ASSERT_EQ(::stat(file.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, old.st_ino) << "the old file itself";
            EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(place.Path()), {})), taken.entries)
                << "no temporary";
        }
}

// A file system as a save in place meets it: what it answers to a reserve of room, to an unshare
// of the file's blocks and to the question of its free room, and how it takes the write.
struct FileSystemAnswers_t {
    enum class Reserve_t { Done, Unsupported } reserve;
    enum class Unshare_t { Done, Unsupported, NoRoom } unshare;
    enum class Room_t { Short, Enough, Unmeasured } room;
    enum class Write_t { Whole, Short, ShortThenFails } write;
};

// Gives those answers through the system seam. The room is counted in blocks of 4 KiB; a short
// write stores the first bytes only.
class FileSystem_t : public os::System_t {
public:
    static constexpr std::size_t kShortWrite = 20;
    // Returned from the save when the calls were not those a save in place makes: one write of
    // every piece (and its continuation after a short one), the unshare over the bytes written
    // over.
    static constexpr int kWrongCalls = 200;

    FileSystem_t(const FileSystemAnswers_t& answers, off_t overwritten) : m_answers(answers), m_overwritten(overwritten) {}

    int FAllocate(int, int mode, off_t offset, off_t length) override
    {
        if (mode == FALLOC_FL_UNSHARE_RANGE) {
            m_wrongCalls |= offset != 0 || length != m_overwritten;
            errno = m_answers.unshare == FileSystemAnswers_t::Unshare_t::Done        ? 0
                    : m_answers.unshare == FileSystemAnswers_t::Unshare_t::NoRoom ? ENOSPC
                                                                                   : EOPNOTSUPP;
        } else {
            m_wrongCalls |= mode != 0;
            errno = m_answers.reserve == FileSystemAnswers_t::Reserve_t::Done ? 0 : EOPNOTSUPP;
        }
        return errno == 0 ? 0 : -1;
    }
    int FStatVfs(int descriptor, struct statvfs* info) override
    {
        if (m_answers.room == FileSystemAnswers_t::Room_t::Unmeasured) {
            errno = EIO;
            return -1;
        }
        const int result = os::System_t::FStatVfs(descriptor, info);
        info->f_frsize = 4096;
        info->f_bfree = 1000000; // what root could have; never the measure
        info->f_bavail = m_answers.room == FileSystemAnswers_t::Room_t::Enough ? 1 : 0;
        return result;
    }
    ssize_t PWrite(int, const void*, std::size_t, off_t) override
    {
        m_wrongCalls = true;
        errno = EIO;
        return -1;
    }
    ssize_t PWriteV(int descriptor, const iovec* pieces, int count, off_t offset) override
    {
        ++m_writes;
        if (m_answers.write == FileSystemAnswers_t::Write_t::Whole || m_writes > 2)
            m_wrongCalls |= m_writes > 1;
        if (m_writes == 1 && m_answers.write != FileSystemAnswers_t::Write_t::Whole) {
            std::string first;
            for (int i = 0; i < count && first.size() < kShortWrite; ++i)
                first.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
            return os::System_t::PWrite(descriptor, first.data(), kShortWrite, offset);
        }
        if (m_writes == 2 && m_answers.write == FileSystemAnswers_t::Write_t::ShortThenFails) {
            errno = EIO;
            return -1;
        }
        return os::System_t::PWriteV(descriptor, pieces, count, offset);
    }

    bool WrongCalls() const { return m_wrongCalls; }

private:
    FileSystemAnswers_t m_answers;
    off_t m_overwritten;
    unsigned m_writes = 0;
    bool m_wrongCalls = false;
    os::SystemOverride_t m_override{*this};
};

// Before a byte of the old file changes, a save in place has the room of every new byte on any
// file system: the blocks the file lacks reserved and those it has made its own, or, where the
// system cannot promise both, the room it reports free to a user holding the whole new length.
// Without it the old file is kept byte for byte; with it the new bytes go in one write, and a
// write that fails after room was found leaves the file cut where the new bytes stop. Each
// answer is tried on the road of a second name and of a folder the user may not write.
TEST_F(AtomicFile, AWriteInPlaceHasTheRoomOfTheNewFileOnEveryFileSystem)
{
    using A = FileSystemAnswers_t;
    const std::string before = "the old bitmap, its header, palette and pixels";
    const std::string header = "BM header 14 b";
    const std::string palette = "a palette of the new bitmap";
    const std::string pixels = "and its pixels, more of them than the old had";
    const std::string after = header + palette + pixels;
    const off_t overwritten = static_cast<off_t>(std::min(before.size(), after.size()));
    for (const Road_t road : {Road_t::SecondName, Road_t::ClosedFolder})
        for (const A::Reserve_t reserve : {A::Reserve_t::Done, A::Reserve_t::Unsupported})
            for (const A::Unshare_t unshare : {A::Unshare_t::Done, A::Unshare_t::Unsupported, A::Unshare_t::NoRoom})
                for (const A::Room_t room : {A::Room_t::Short, A::Room_t::Enough, A::Room_t::Unmeasured})
                    for (const A::Write_t write : {A::Write_t::Whole, A::Write_t::Short, A::Write_t::ShortThenFails}) {
                        const A answers{reserve, unshare, room, write};
                        SCOPED_TRACE(testing::Message()
                                     << (road == Road_t::SecondName ? "second name" : "closed folder") << ", reserve "
                                     << static_cast<int>(reserve) << ", unshare " << static_cast<int>(unshare)
                                     << ", room " << static_cast<int>(room) << ", write " << static_cast<int>(write));
                        // What the rules give.
                        const bool promised = reserve == A::Reserve_t::Done && unshare == A::Unshare_t::Done;
                        int expected = 0;
                        std::string left = after;
                        if (unshare == A::Unshare_t::NoRoom || (!promised && room == A::Room_t::Short)) {
                            expected = ENOSPC;
                            left = before;
                        } else if (!promised && room == A::Room_t::Unmeasured) {
                            expected = EIO;
                            left = before;
                        } else if (write == A::Write_t::ShortThenFails) {
                            expected = EIO;
                            left = after.substr(0, FileSystem_t::kShortWrite);
                        }

                        const test::TempFolder place("os-in-place");
                        fs::permissions(place.Path(), fs::perms(0755));
                        const fs::path file = place / "image.bmp";
                        test::WriteHostFile(file, before);
                        RoadPlace_t taken;
                        ASSERT_TRUE(TakeRoad(road, place.Path(), file, taken));
                        const auto save = [&] {
                            FileSystem_t system(answers, overwritten);
                            const int code = os::AtomicFile_t::SaveForUser(
                                file, 0666,
                                {{header.data(), header.size()}, {palette.data(), palette.size()},
                                 {pixels.data(), pixels.size()}});
                            return system.WrongCalls() ? FileSystem_t::kWrongCalls : code;
                        };
                        const int result = taken.unprivileged ? test::RunUnprivileged(save) : save();
                        fs::permissions(place.Path(), fs::perms(0755));

                        EXPECT_EQ(result, expected);
                        EXPECT_EQ(test::ReadHostFile(file), left);
                        if (road == Road_t::SecondName)
                            EXPECT_TRUE(fs::equivalent(file, place / "second")) << "one file under both names";
                        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(place.Path()), {})),
                                  taken.entries)
                            << "no temporary";
                    }
}

// Sees, through the system seam, the mode each file is created with, and each file's mode as
// bytes are written into it.
class CreationWatch_t : public os::System_t {
public:
    int Open(const char* path, int flags, mode_t mode) override
    {
        Created(flags, mode);
        return os::System_t::Open(path, flags, mode);
    }
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        Created(flags, mode);
        return os::System_t::OpenAt(folder, name, flags, mode);
    }
    ssize_t Write(int descriptor, const void* data, std::size_t n) override
    {
        struct stat info {};
        if (os::System_t::FStat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
            written.push_back(Octal(info.st_mode & 07777));
        return os::System_t::Write(descriptor, data, n);
    }

    static std::string Octal(mode_t mode)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
        return text;
    }

    std::vector<std::string> created; // the mode of each open that could create a file
    std::vector<std::string> written; // each written file's mode at the write

private:
    void Created(int flags, mode_t mode)
    {
        if ((flags & O_CREAT) != 0)
            created.push_back(Octal(mode));
    }

    os::SystemOverride_t m_override{*this};
};

// Until it is complete a new file is its writer's alone (0600), whatever the mode asked for, the
// umask and the folder: only then does it get the old file's bits, or the mode less the umask, so
// that nobody opens it meanwhile and keeps it open (here in a folder that gives its group to new
// files, with a umask that opens them to the group).
TEST_F(AtomicFile, ANewFileIsTheWritersAloneUntilItIsComplete)
{
    struct Case_t {
        const char* name;
        mode_t old; // 0: no file stands there
        std::function<int(os::AtomicFile_t&, const std::string&)> begin;
        mode_t final;
    };
    const auto forUser = [](os::AtomicFile_t& file, const std::string& path) { return file.CreateForUser(path, 0666); };
    const auto own = [](os::AtomicFile_t& file, const std::string& path) { return file.Create(path, 0644); };
    const std::vector<Case_t> cases = {
        {"a new file the user names", 0, forUser, 0664},
        {"over a file open to its group", 0660, forUser, 0660},
        {"over a private file", 0600, forUser, 0600},
        {"a new file of the program's own", 0, own, 0644},
    };
    fs::permissions(folder, fs::perms(02775));
    const struct UmaskScope {
        mode_t old = ::umask(002);
        ~UmaskScope() { ::umask(old); }
    } umask;
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.old != 0) {
            test::WriteHostFile(target, std::string("old"));
            fs::permissions(target, static_cast<fs::perms>(c.old));
        }
        CreationWatch_t watch;
        {
            os::AtomicFile_t file;
            ASSERT_EQ(c.begin(file, target), 0);
            ASSERT_EQ(file.Write("new bytes", 9), 0);
            ASSERT_EQ(file.Commit(), 0);
        }
        EXPECT_EQ(watch.created, std::vector<std::string>{"0600"}) << "the modes files were created with";
        EXPECT_EQ(watch.written, std::vector<std::string>{"0600"}) << "the file's mode while it was written";
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(CreationWatch_t::Octal(info.st_mode & 07777), CreationWatch_t::Octal(c.final));
        EXPECT_EQ(test::ReadHostFile(target), "new bytes");
    }
}

} // namespace
