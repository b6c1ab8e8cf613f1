// The drives of a type over a made-up mount table, /sys tree and label folder: each mount point
// with its label, or the name of its kind, and the mount point in parentheses.

#include "afx/AFX_DriveCombo.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Drives.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary folder under m_root. SetUp builds a /sys block tree where
// sda is fixed and sdb and sdc are removable, a label folder, and a mount table. A test may
// rewrite "mounts" with Write before it calls Environment, which reads the files afresh.
class DrivesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_folder.Path();
        for (const char* disk : {"sda", "sdb", "sdc"})
            fs::create_directories(m_root / "sys/class/block" / disk);
        // The partition folder sits inside its disk's folder and gets no removable file of its
        // own, so its flag has to come from the disk sdb that holds it.
        fs::create_directories(m_root / "sys/class/block/sdb/sdb1");
        // The partition's flag lives on its disk: /sys/class/block/sdb1 -> sdb/sdb1.
        fs::create_directory_symlink(m_root / "sys/class/block/sdb/sdb1", m_root / "sys/class/block/sdb1");
        Write("sys/class/block/sda/removable", "0\n");
        Write("sys/class/block/sdb/removable", "1\n");
        Write("sys/class/block/sdc/removable", "1\n");
        fs::create_directories(m_root / "labels");
        // The link targets end in the device names sdb1 and sda2. The escaped link name is
        // expected back as "MY CARD", and sdc has no link, so it shows by the name of its kind.
        fs::create_symlink("../../sdb1", m_root / "labels" / "MY\\x20CARD");
        fs::create_symlink("../../sda2", m_root / "labels" / "system");
        // The table holds one line for each expected type. The \040 in the card's mount point is
        // the mounts-file escape for a space, so the point is expected as "/media/ann/MY CARD".
        // The two lines for /data let the later one win.
        Write("mounts",
              "/dev/sda2 / ext4 rw 0 0\n"
              "proc /proc proc rw 0 0\n"
              "tmpfs /run tmpfs rw 0 0\n"
              "/dev/sdb1 /media/ann/MY\\040CARD vfat rw 0 0\n"
              "/dev/sdc /media/ann/stick vfat rw 0 0\n"
              "/dev/sr0 /media/ann/disc iso9660 ro 0 0\n"
              "server:/home /net/home nfs4 rw 0 0\n"
              "/dev/sda3 /data ext4 rw 0 0\n"
              "tmpfs /data tmpfs rw 0 0\n");
    }
    void Write(const std::string& name, const std::string& text) { test::WriteHostFile(m_root / name, text); }
    // No fstab is ever written, so every test runs with that file absent.
    win::DriveTable_t Environment() const
    {
        return win::DriveTable_t(m_root / "mounts", m_root / "fstab", m_root / "sys", m_root / "labels");
    }
    // Expected entries compare against the resource text for the id rather than a fixed string.
    static std::string Name(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

    test::TempFolder m_folder{"picora-drives"};
    fs::path m_root;
};

TEST_F(DrivesTest, EachTypeListsItsMountPointsByLabelOrKind)
{
    using Drives_t = std::map<std::string, std::string>;
    // One query: the drive type asked for, and the map it must return from mount point to shown
    // name.
    struct Case_t {
        unsigned type;
        Drives_t drives;
    };
    const Case_t cases[] = {
        {afx::DriveRemovable,
         {{"/media/ann/MY CARD", "MY CARD (/media/ann/MY CARD)"},
          {"/media/ann/stick", Name(4123) + " (/media/ann/stick)"}}},
        {afx::DriveFixed, {{"/", "system (/)"}}},
        {afx::DriveRemote, {{"/net/home", Name(4125) + " (/net/home)"}}},
        {afx::DriveCdRom, {{"/media/ann/disc", Name(4126) + " (/media/ann/disc)"}}},
        // /data is mounted over: its last mount, a RAM disk, is what shows.
        {afx::DriveRamDisk, {{"/data", Name(4127) + " (/data)"}, {"/run", Name(4127) + " (/run)"}}},
        {afx::DriveUnknown, {{"/proc", Name(4122) + " (/proc)"}}},
        {afx::DriveNoRootDir, {}},
    };
    const win::DriveTable_t environment = Environment();
    // The same environment serves every type; the streamed type says which case failed.
    for (const Case_t& c : cases)
        EXPECT_EQ(afx::GetDrivesOfType(c.type, environment), c.drives) << "type " << c.type;
}

// GetRemovableDrives leaves /media/floppy out, while GetDrivesOfType(DriveRemovable) keeps it, so
// the sizes differ: 2 against 3. The last mount decides each point: /media/card is sdc's, and
// /media/fd0 is the labelled sdb1 whatever the point is called.
TEST_F(DrivesTest, RemovableDrivesLeaveFloppyDrivesOut)
{
    // Floppy disk drives are removable; a floppy's point mounted over by a card counts as the card.
    for (const char* disk : {"fd0", "fd1"}) {
        fs::create_directories(m_root / "sys/class/block" / disk);
        Write(std::string("sys/class/block/") + disk + "/removable", "1\n");
    }
    Write("mounts", "/dev/fd0 /media/floppy vfat rw 0 0\n"
                    "/dev/fd1 /media/card vfat rw 0 0\n"
                    "/dev/sdc /media/card vfat rw 0 0\n"
                    "/dev/sdb1 /media/fd0 vfat rw 0 0\n");
    const std::map<std::string, std::string> expected = {{"/media/card", Name(4123) + " (/media/card)"},
                                                         {"/media/fd0", "MY CARD (/media/fd0)"}};
    EXPECT_EQ(afx::GetRemovableDrives(Environment()), expected);
    EXPECT_EQ(afx::GetDrivesOfType(afx::DriveRemovable, Environment()).size(), 3u);

    // Only "/dev/fd" followed by digits alone counts. Here no digits, a letter, a partition
    // suffix, a bare name and the empty string are all refused.
    for (const char* device : {"/dev/fd0", "/dev/fd12"})
        EXPECT_TRUE(afx::IsFloppyDevice(device)) << device;
    for (const char* device : {"/dev/fd", "/dev/fdx", "/dev/fd0p1", "/dev/sdc", "fd0", ""})
        EXPECT_FALSE(afx::IsFloppyDevice(device)) << device;
}

TEST_F(DrivesTest, AMissingOrDamagedTableListsNothing)
{
    // Lines with too few fields, comments, a relative device and a relative mount point are all
    // skipped, leaving nothing listed.
    Write("mounts", "garbage\n\n# comment\n/dev/sdb1\nrelative/path /x vfat\n/dev/sdc nowhere vfat rw\n");
    EXPECT_TRUE(afx::GetDrivesOfType(afx::DriveRemovable, Environment()).empty());
    // A missing table gives an empty result for the call, not an exception.
    fs::remove(m_root / "mounts");
    EXPECT_TRUE(afx::GetDrivesOfType(afx::DriveFixed, Environment()).empty());
}

// Each case fails the nth call of one kind with EIO while `failing` lives. An nth of 1000 is never
// reached, so nothing fails. With Open 1 as the mount table, Open 3 is the disk's flag:
// unreadable, so the card counts as fixed. Losing the label folder drops only the label, and the
// kind name shows.
TEST_F(DrivesTest, AFailedSystemCallLosesOnlyWhatItWouldHaveTold)
{
    // One card with a label: the label folder is listed, then the mount table opened, then the
    // device's removable flag, then its disk's.
    Write("mounts", "/dev/sdb1 /media/ann/card vfat rw 0 0\n");
    using Call = test::FailingSystem_t::Call;
    using Drives_t = std::map<std::string, std::string>;
    struct Case_t {
        const char* name;
        Call call;
        unsigned nth;
        unsigned type;
        Drives_t drives;
    };
    const Case_t cases[] = {
        {"nothing fails", Call::Close, 1000, afx::DriveRemovable, {{"/media/ann/card", "MY CARD (/media/ann/card)"}}},
        {"the mount table", Call::Open, 1, afx::DriveRemovable, {}},
        {"the partition's flag is absent, the disk's unreadable", Call::Open, 3, afx::DriveFixed,
         {{"/media/ann/card", "MY CARD (/media/ann/card)"}}},
        {"the label folder", Call::OpenFolder, 1, afx::DriveRemovable,
         {{"/media/ann/card", Name(4123) + " (/media/ann/card)"}}},
        {"the label folder's listing", Call::ReadFolder, 1, afx::DriveRemovable,
         {{"/media/ann/card", Name(4123) + " (/media/ann/card)"}}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const test::FailingSystem_t failing(c.call, c.nth, EIO);
        EXPECT_EQ(afx::GetDrivesOfType(c.type, Environment()), c.drives);
        // Failed reports whether the chosen call was reached and failed, which is expected just
        // when nth is below 1000.
        EXPECT_EQ(failing.Failed(), c.nth < 1000);
    }
}

} // namespace
