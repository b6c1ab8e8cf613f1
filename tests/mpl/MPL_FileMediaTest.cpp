// Host files as image media: opening, reads at the end, 64-bit offsets, the abort event, the
// insert-disk prompt on removable drives, drives found through the mount table and /sys, and
// whole images written to a host file and read back.

#include "mpl/MPL_FileMedia.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stands in for the system: every path lies on the one drive in `drive`, and time moves only when
// Sleep is called. A retry window of seconds therefore passes at once, and a test can act at a
// chosen sleep through onSleep.
class FakeEnvironment : public dsk::MediaEnvironmentIntf_t {
public:
    dsk::DriveInfo_t LocateDrive(const std::filesystem::path&) override { return drive; }
    std::uint32_t TickCount() override { return now; }
    void Sleep(std::uint32_t milliseconds) override
    {
        // The clock advances by exactly the time slept, so the sleep count alone tells how long
        // the media waited.
        now += milliseconds;
        ++sleeps;
        if (onSleep)
            onSleep(sleeps);
    }

    dsk::DriveInfo_t drive{"/media/ann/CARD", dsk::DriveType_t::Removable};
    // 0xFFFFF000 lies 4096 ticks below the 32-bit wrap, so a 20000 ms window crosses zero. The
    // sleep count expected in the cancel test holds only if elapsed time is measured across the
    // wrap.
    std::uint32_t now = 0xFFFFF000u; // the tick count wraps during the window
    int sleeps = 0;
    std::function<void(int)> onSleep;
};

// Records every prompt and returns the entries of `answers` in order.
class ScriptedPrompter : public dsk::MediaPrompterIntf_t {
public:
    int Prompt(const std::string& messageTemplate, const std::string& mediaName) override
    {
        calls.push_back({messageTemplate, mediaName});
        // Once the answers run out, every further prompt is cancelled, so a test that sets none
        // sees its first prompt cancelled.
        const int answer = next < answers.size() ? answers[next] : Cancelled;
        ++next;
        return answer;
    }

    // The answer that lets the media go on waiting for the medium.
    static constexpr int Ok = 1;
    std::vector<int> answers;
    std::size_t next = 0;
    std::vector<std::pair<std::string, std::string>> calls;
};

// Each test gets its own scratch folder, an unset abort event, the fake environment with its
// removable drive, and a prompter with no answers.
class FileMedia : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder / name).string(); }

    const test::TempFolder scratch{"mpl-media"};
    const fs::path folder = scratch.Path();
    thr::Event_t abort{true, false};
    FakeEnvironment environment;
    ScriptedPrompter prompter;
};

TEST_F(FileMedia, AMissingFileOnAFixedDriveFailsAtOnce)
{
    // On a fixed drive no prompt is made: the missing file fails at once under its own name.
    environment.drive = {"/", dsk::DriveType_t::Fixed};
    try {
        mpl::FileMedia_t media(Path("missing.img"), true, "Insert %s", &prompter, abort, &environment);
        ADD_FAILURE();
    } catch (const win::FileNotFound_t& e) {
        EXPECT_EQ(e.GetFileName(), Path("missing.img"));
    }
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(FileMedia, WhatIsNoFileIsRefusedAtOnceEvenOnARemovableDrive)
{
    // A pipe would be waited on in the open; nor is anything that is there but no file a disk
    // to ask for: the removable drive's prompt stays away.
    const std::string path = Path("map.img");
    // Each kind of path is tried for reading and for writing. A regular file opens either way, and
    // a dangling link opens when writing. When reading, a dangling link reaches the removable
    // drive's prompt. Every refused kind fails with the not-a-regular-file code before any prompt.
    for (const bool readOnly : {true, false}) {
        for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
            SCOPED_TRACE(std::string(test::NameOf(kind)) + (readOnly ? ", reading" : ", writing"));
            test::MakeOutside(kind, path, "image");
            // The prompter is reset for each case, so its call count and answers start afresh.
            prompter.calls.clear();
            prompter.next = 0;
            try {
                mpl::FileMedia_t media(path, readOnly, "Insert %s", &prompter, abort, &environment);
                EXPECT_TRUE(kind == test::OutsideKind_t::RegularFile ||
                            (!readOnly && kind == test::OutsideKind_t::DanglingLink));
            } catch (const win::FileNotFound_t&) {
                EXPECT_EQ(kind, test::OutsideKind_t::DanglingLink) << "a missing file on a removable drive";
                EXPECT_EQ(prompter.calls.size(), 1u);
            } catch (const dsk::MediaUnavailable_t&) {
                EXPECT_EQ(kind, test::OutsideKind_t::DanglingLink) << "the disk asked for, and the user cancelled";
            } catch (const win::Error_t& e) {
                EXPECT_TRUE(test::IsRefusedKind(kind));
                EXPECT_EQ(e.GetCode(), std::uint32_t{os::NotARegularFile});
                EXPECT_TRUE(prompter.calls.empty());
            }
        }
    }
}

TEST_F(FileMedia, AnEmptyPromptTextNeverPrompts)
{
    // The fixture's drive is removable, yet an empty prompt text reports the missing file at once.
    EXPECT_THROW(mpl::FileMedia_t(Path("missing.img"), true, "", &prompter, abort, &environment), win::FileNotFound_t);
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(FileMedia, ARemovableDriveIsAskedForAndRetried)
{
    prompter.answers = {ScriptedPrompter::Ok};
    // The medium arrives while the retries run.
    environment.onSleep = [&](int sleeps) {
        if (sleeps == 5)
            test::WriteHostFile(Path("late.img"), "image");
    };
    mpl::FileMedia_t media(Path("late.img"), true, "Insert %s", &prompter, abort, &environment);
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].first, "Insert %s");
    EXPECT_EQ(prompter.calls[0].second, "/media/ann/CARD");
    EXPECT_EQ(environment.sleeps, 5);
    // The opened file is the one written late, and "image" is five bytes.
    EXPECT_EQ(media.GetSize(), 5u);
}

TEST_F(FileMedia, TheUserIsAskedAgainAfterTheWindowAndMayCancel)
{
    // The first Ok starts a wait that ends without the file; the second prompt is cancelled, and
    // the open fails naming the drive.
    prompter.answers = {ScriptedPrompter::Ok, dsk::MediaPrompterIntf_t::Cancelled};
    try {
        mpl::FileMedia_t media(Path("never.img"), true, "Insert %s", &prompter, abort, &environment);
        ADD_FAILURE();
    } catch (const dsk::MediaUnavailable_t& e) {
        EXPECT_EQ(e.GetDriveName(), "/media/ann/CARD");
    }
    // One prompt before the wait and one after the window closed. Between them come 667 sleeps of
    // 30 ms, which is 20000 ms rounded up to whole sleeps.
    EXPECT_EQ(prompter.calls.size(), 2u);
    // 30 ms apart for 20 s.
    EXPECT_EQ(environment.sleeps, static_cast<int>((20000 + 29) / 30));
}

TEST_F(FileMedia, TheAbortEventEndsAWait)
{
    prompter.answers = {ScriptedPrompter::Ok};
    // The event is set during the third sleep; the wait stops there with a termination and sleeps
    // no more.
    environment.onSleep = [&](int sleeps) {
        if (sleeps == 3)
            abort.Set();
    };
    EXPECT_THROW(mpl::FileMedia_t(Path("never.img"), true, "Insert %s", &prompter, abort, &environment),
                 glo::Terminate_t);
    EXPECT_EQ(environment.sleeps, 3);
}

TEST_F(FileMedia, ReadsSeeksAndTheAbortEvent)
{
    test::WriteHostFile(Path("data.img"), "0123456789");
    mpl::FileMedia_t media(Path("data.img"), true, "", &prompter, abort, &environment);
    EXPECT_TRUE(media.IsReadOnly());
    EXPECT_EQ(media.GetName(), Path("data.img"));
    char buffer[16] = {};
    // From offset 6 only four of the ten bytes remain, so a read of 16 returns 4, and the next
    // read, at the end, returns 0.
    media.Seek(6);
    EXPECT_EQ(media.Read(buffer, 16), 4u); // the end of the file is no failure
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(media.Read(buffer, 16), 0u);
    // Writing to a read-only medium is an assertion failure, not an I/O error.
    EXPECT_THROW(media.Write("x", 1), glo::Assert_t);

    // Once the event is set, seeks, reads and new opens all end in termination.
    abort.Set();
    EXPECT_THROW(media.Seek(0), glo::Terminate_t);
    EXPECT_THROW(media.Read(buffer, 1), glo::Terminate_t);
    EXPECT_THROW(mpl::FileMedia_t(Path("data.img"), true, "", &prompter, abort, &environment), glo::Terminate_t);
    EXPECT_EQ(media.GetSize(), 10u); // the size does not look at the event
}

TEST_F(FileMedia, AWritableFileChangesOnlyWhereWrittenAndIsCutOnlyWhenAsked)
{
    // Ten thousand bytes of 'o' let the test see whether opening, writing or closing shortens the
    // file.
    test::WriteHostFile(Path("old.img"), std::string(10000, 'o'));
    {
        mpl::FileMedia_t media(Path("old.img"), false, "", &prompter, abort, &environment);
        EXPECT_FALSE(media.IsReadOnly());
        EXPECT_EQ(media.GetSize(), 10000u);
        EXPECT_EQ(test::ReadHostBytes(Path("old.img")).size(), 10000u) << "opening cuts nothing";
        // Three bytes go over the start of the file, and GetTransferred counts them.
        media.Write("new", 3);
        EXPECT_EQ(media.GetTransferred(), 3u);
    }
    std::vector<std::uint8_t> expected(10000, 'o');
    std::copy_n("new", 3, expected.begin());
    EXPECT_EQ(test::ReadHostBytes(Path("old.img")), expected) << "closing cuts nothing either";

    {
        mpl::FileMedia_t media(Path("old.img"), false, "", &prompter, abort, &environment);
        media.CutTo(20000);
        EXPECT_EQ(media.GetSize(), 10000u) << "never longer";
        // Cutting below the size shortens the file, and the bytes kept read back unchanged.
        media.CutTo(3);
        EXPECT_EQ(media.GetSize(), 3u);
        char buffer[4];
        EXPECT_EQ(media.Read(buffer, 4), 3u);
        EXPECT_EQ(std::string(buffer, 3), "new");
    }
    EXPECT_EQ(test::ReadHostBytes(Path("old.img")), (std::vector<std::uint8_t>{'n', 'e', 'w'})) << "cut where asked";

    {
        // A writable open of a path that does not exist creates an empty file.
        mpl::FileMedia_t media(Path("far.img"), false, "", &prompter, abort, &environment);
        EXPECT_EQ(media.GetSize(), 0u);
        media.Write("new", 3);
        // Past 4 GiB (a sparse file: nothing in between is stored).
        const std::uint64_t far = (std::uint64_t{5} << 30) + 17;
        // far is 5 GiB plus 17, an offset that needs more than 32 bits; three bytes written there
        // make the size 5 GiB plus 20.
        media.Seek(far);
        media.Write("far", 3);
        EXPECT_EQ(media.GetSize(), far + 3);
        char buffer[3];
        media.Seek(far);
        EXPECT_EQ(media.Read(buffer, 3), 3u);
        EXPECT_EQ(std::string(buffer, 3), "far");
        media.Seek(0);
        EXPECT_EQ(media.Read(buffer, 3), 3u);
        EXPECT_EQ(std::string(buffer, 3), "new");
    }
    // The host file has the length the medium reported, so the far offset reached the file whole.
    EXPECT_EQ(fs::file_size(Path("far.img")), (std::uint64_t{5} << 30) + 20);
    // A writable open in a folder that does not exist fails with a system error.
    EXPECT_THROW(mpl::FileMedia_t(Path("no-folder/x.img"), false, "", &prompter, abort, &environment), win::Error_t);
}

// Returns deterministic bytes for a seed. The seed is spread by a multiplication, then each byte
// is the top eight bits of the next state of a linear congruential step. The same size and seed
// always give the same bytes, so a read-back can be checked against a fresh call.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = seed * 2654435761u + 3;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

TEST_F(FileMedia, HundredsOfFilesComeBackByteExact)
{
    const std::string path = Path("maps.img");
    // An older, longer file at the place: the image of these files takes about 5 MiB.
    constexpr std::size_t kOldSize = std::size_t{16} << 20;
    test::WriteHostFile(path, std::string(kOldSize, 'x'));
    constexpr unsigned kFiles = 300;
    // File i holds i % 7 whole blocks plus 0 bytes, 1 byte or one byte less than a block, chosen
    // by i % 3. Even files count 2048-byte blocks and odd files 8192-byte blocks. For i = 4 that
    // is 4 * 2048 + 1 = 8193, for i = 5 it is 5 * 8192 + 8191 = 49151, and i = 0 gives an empty
    // file.
    const auto sizeOf = [](unsigned i) -> std::uint32_t {
        const std::uint32_t blockSize = i % 2 == 0 ? 2048 : 8192;
        return (i % 7) * blockSize + (i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : blockSize - 1);
    };
    {
        mpl::FileMedia_t media(path, false, "", &prompter, abort, &environment);
        dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(std::uint64_t{40} << 20), false);
        // Even files go to partition 0 with exponent 2 and odd files to partition 1 with exponent
        // 4. Each partition is sized from its own file list, which is why no free bytes remain.
        for (unsigned p = 0; p < 2; ++p) {
            std::vector<std::uint32_t> sizes;
            for (unsigned i = p; i < kFiles; i += 2)
                sizes.push_back(sizeOf(i));
            const dsk::PartitionParams_t params(sizes, static_cast<std::uint8_t>(p == 0 ? 2 : 4));
            dsk::PrivPartition_t& partition =
                disk.CreatePartition("Part " + std::to_string(p), dsk::SectorCount_t(params.totalBlocks, params.blockExponent));
            partition.FormatForFiles(sizes);
            for (unsigned i = p; i < kFiles; i += 2) {
                dsk::File_t file("M" + std::to_string(i) + ".DAT", partition.GetRootDirectory(), dsk::File_t::ModeWrite);
                const auto data = Pattern(sizeOf(i), i);
                file.Write(data.data(), static_cast<std::uint32_t>(data.size()));
                file.Close();
            }
            EXPECT_EQ(partition.GetFreeBytes(), 0u); // sized exactly for its files
        }
        disk.Close();
        EXPECT_EQ(test::ReadHostBytes(path).size(), kOldSize) << "nothing is cut unasked";
        // The new image ends where the container last wrote: its old tail goes.
        media.CutTo(disk.GetWrittenEnd());
        // The written end lies inside the old 16 MiB, so the cut removes the older file's tail.
        EXPECT_LT(disk.GetWrittenEnd(), kOldSize);
    }
    const std::vector<std::uint8_t> written = test::ReadHostBytes(path);
    EXPECT_LT(written.size(), kOldSize) << "no tail of the older file remains";

    {
        mpl::FileMedia_t media(path, true, "", &prompter, abort, &environment);
        // Opened without a geometry, the disk finds both partitions from the image itself.
        dsk::Disk_t disk(media, 32);
        ASSERT_EQ(disk.GetPartitionCount(), 2u);
        unsigned found = 0;
        for (unsigned p = 0; p < 2; ++p) {
            dsk::Directory_t& root = disk.GetPartition(p).GetRootDirectory();
            for (const dsk::File_t& entry : root) {
                // System entries are skipped, so only the M<i>.DAT files are counted.
                if (entry.IsSystem())
                    continue;
                // The number follows the leading M: for "M17.DAT", substr(1) is "17.DAT" and stoul
                // stops at the dot, giving 17.
                const unsigned i = static_cast<unsigned>(std::stoul(entry.GetName().substr(1)));
                dsk::File_t file(entry.GetName(), root, dsk::File_t::ModeRead);
                std::vector<std::uint8_t> data(file.GetSize());
                file.Read(data.data(), file.GetSize());
                EXPECT_EQ(data, Pattern(sizeOf(i), i)) << entry.GetName();
                ++found;
            }
        }
        EXPECT_EQ(found, kFiles);
        disk.Close();
    }
    EXPECT_EQ(test::ReadHostBytes(path), written); // opening and closing changed nothing

    {
        // Opened writable but only read, so closing must leave every byte as it was.
        mpl::FileMedia_t media(path, false, "", &prompter, abort, &environment);
        dsk::Disk_t disk(media, 32);
        ASSERT_EQ(disk.GetPartitionCount(), 2u);
        EXPECT_NE(disk.GetPartition(1).GetRootDirectory().begin(), disk.GetPartition(1).GetRootDirectory().end());
        disk.Close();
    }
    EXPECT_EQ(test::ReadHostBytes(path), written) << "an image opened for writing and closed unwritten is untouched";
}

// One byte of the first of three files changed in place: the image keeps its length, every
// byte but the one changed and the checksum byte, and all three files.
TEST_F(FileMedia, AnImageChangedInPlaceKeepsItsLengthAndEveryFile)
{
    const std::string path = Path("three.img");
    const std::vector<std::uint32_t> sizes = {100000, 120000, 80000};
    {
        mpl::FileMedia_t media(path, false, "", &prompter, abort, &environment);
        dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(std::uint64_t{4} << 20), false);
        // All three files go in one partition with block exponent 1.
        const dsk::PartitionParams_t params(sizes, std::uint8_t{1});
        dsk::PrivPartition_t& partition =
            disk.CreatePartition("Three", dsk::SectorCount_t(params.totalBlocks, params.blockExponent));
        partition.FormatForFiles(sizes);
        for (unsigned i = 0; i < sizes.size(); ++i) {
            dsk::File_t file("F" + std::to_string(i) + ".DAT", partition.GetRootDirectory(), dsk::File_t::ModeWrite);
            const auto data = Pattern(sizes[i], i);
            file.Write(data.data(), sizes[i]);
            file.Close();
        }
        disk.Close();
    }
    const std::vector<std::uint8_t> before = test::ReadHostBytes(path);
    // The three files take 300000 bytes, so a smaller image could not hold them all.
    ASSERT_GT(before.size(), 300000u);

    std::vector<std::vector<std::uint8_t>> expected;
    for (unsigned i = 0; i < sizes.size(); ++i)
        expected.push_back(Pattern(sizes[i], i));
    std::vector<std::uint8_t> previous = before;
    // Each cache size makes one more change, checked against the image from the round before.
    for (const std::uint32_t cache : {1u, 8u, 32u}) {
        SCOPED_TRACE(cache);
        // Adding 1 + cache (2, then 9, then 33) makes byte 10 differ from its previous value in
        // every round.
        expected[0][10] = static_cast<std::uint8_t>(expected[0][10] + 1 + cache);
        {
            mpl::FileMedia_t media(path, false, "", &prompter, abort, &environment);
            dsk::Disk_t disk(media, cache);
            dsk::File_t file("F0.DAT", disk.GetPartition(0).GetRootDirectory(), dsk::File_t::ModeWrite);
            file.Seek(10);
            file.Write(&expected[0][10], 1);
            file.Close();
            disk.Close();
        }
        const std::vector<std::uint8_t> after = test::ReadHostBytes(path);
        ASSERT_EQ(after.size(), before.size()) << "the image keeps its length";
        // Differences are counted against the previous round's image, so each round sees only its
        // own change.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            differing += after[i] != previous[i] ? 1 : 0;
        EXPECT_EQ(differing, 2u) << "the byte changed and the checksum byte";
        previous = after;

        // Read back with another cache size, all three files must match, the two untouched ones
        // included.
        mpl::FileMedia_t media(path, true, "", &prompter, abort, &environment);
        dsk::Disk_t disk(media, 8);
        dsk::Directory_t& root = disk.GetPartition(0).GetRootDirectory();
        for (unsigned i = 0; i < sizes.size(); ++i) {
            dsk::File_t file("F" + std::to_string(i) + ".DAT", root, dsk::File_t::ModeRead);
            std::vector<std::uint8_t> data(file.GetSize());
            file.Read(data.data(), file.GetSize());
            EXPECT_EQ(data, expected[i]) << "F" << i;
        }
        disk.Close();
    }
}

// Drives found through a made-up mount table, fstab and /sys.
TEST_F(FileMedia, DrivesFromTheMountTableAndSys)
{
    // A made-up /sys: sdb is removable with partition sdb1, sda is fixed with partition sda2, and
    // sdc is a removable disk without partitions. class/block links each name to its device
    // folder.
    const fs::path sys = folder / "sys";
    fs::create_directories(sys / "block" / "sdb" / "sdb1");
    fs::create_directories(sys / "block" / "sda" / "sda2");
    fs::create_directories(sys / "block" / "sdc");
    fs::create_directories(sys / "class" / "block");
    test::WriteHostFile((sys / "block" / "sdb" / "removable").string(), "1\n");
    test::WriteHostFile((sys / "block" / "sda" / "removable").string(), "0\n");
    test::WriteHostFile((sys / "block" / "sdc" / "removable").string(), "1\n");
    fs::create_directory_symlink("../../block/sdb/sdb1", sys / "class" / "block" / "sdb1");
    fs::create_directory_symlink("../../block/sda/sda2", sys / "class" / "block" / "sda2");
    fs::create_directory_symlink("../../block/sdc", sys / "class" / "block" / "sdc");
    // \040 is the mount table's escape for a space, so the card's mount point reads "/media/ann/MY
    // CARD". /dev/sr0 has no /sys entry here.
    test::WriteHostFile(Path("mounts"), "/dev/sda2 / ext4 rw 0 0\n"
                                        "/dev/sdb1 /media/ann/MY\\040CARD vfat rw 0 0\n"
                                        "/dev/sdc /mnt/stick vfat rw 0 0\n"
                                        "/dev/sr0 /mnt/cd iso9660 ro 0 0\n"
                                        "/dev/sda2 /home ext4 rw 0 0\n");
    // fstab adds /mnt/reader for sdb1, which is not mounted, and /data by UUID.
    test::WriteHostFile(Path("fstab"), "# configured\n/dev/sdb1 /mnt/reader vfat noauto,user 0 0\nUUID=1234 /data ext4 defaults 0 2\n");
    dsk::SystemMediaEnvironment_t system(Path("mounts"), Path("fstab"), sys, "ann");

    struct Case {
        const char* path;
        const char* drive;
        dsk::DriveType_t type;
    };
    // The longest mount point that is a whole leading part of the path wins, so /home/ann lies on
    // /home, and /mnt/stickers falls to / rather than /mnt/stick. An unmounted folder under /media
    // or /run/media reads as a removable drive named by that folder. A relative path gets no drive
    // and counts as fixed.
    const Case cases[] = {
        {"/media/ann/MY CARD/korvel/ztilesup.img", "/media/ann/MY CARD", dsk::DriveType_t::Removable},
        {"/mnt/stick/x.img", "/mnt/stick", dsk::DriveType_t::Removable},
        {"/mnt/cd/maps/00000001.img", "/mnt/cd", dsk::DriveType_t::CdRom},
        {"/home/ann/maps.img", "/home", dsk::DriveType_t::Fixed},
        {"/mnt/reader/x.img", "/mnt/reader", dsk::DriveType_t::Removable}, // configured, not inserted
        {"/data/x.img", "/data", dsk::DriveType_t::Fixed},
        {"/media/ann/OTHER/x.img", "/media/ann/OTHER", dsk::DriveType_t::Removable},
        {"/media/STICK/x.img", "/media/STICK", dsk::DriveType_t::Removable},
        {"/run/media/bob/CARD/x.img", "/run/media/bob/CARD", dsk::DriveType_t::Removable},
        {"/mnt/stickers/x.img", "/", dsk::DriveType_t::Fixed},
        {"/tmp/x.img", "/", dsk::DriveType_t::Fixed},
        {"relative/x.img", "", dsk::DriveType_t::Fixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const dsk::DriveInfo_t drive = system.LocateDrive(c.path);
        EXPECT_EQ(drive.drive, c.drive);
        EXPECT_EQ(drive.type, c.type);
    }
}

} // namespace
