// A save at a path the user names goes nowhere the system's own open of that path would refuse
// with its protection of shared folders on (fs.protected_symlinks, fs.protected_regular), whatever
// the machine's settings say: in a folder everyone may write but only an entry's owner may
// remove (/tmp), a link is followed only when the user or the folder's owner made it, and a file
// of anyone else is not written. Tried once by root and once by a user without root, each time
// with links and files that another user made.

#include "os/OS_AtomicFile.h"
#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Nobody runs as this user; root gives it the links and files it stands for in a run without root.
constexpr uid_t kThirdUser = 65533;

enum SaveOutcome_t { Saved = 0, Refused = 1, OtherFailure = 2 };

// Where the cases play: a folder that is the saver's own and holds its private file, a shared
// folder (1777, root's) and a folder everyone may write that lacks the sticky bit.
class SharedFolderScene {
public:
    explicit SharedFolderScene(bool asRoot)
        : m_asRoot(asRoot), m_user(asRoot ? 0 : test::kUnprivilegedId),
          m_other(asRoot ? test::kUnprivilegedId : kThirdUser)
    {
        fs::permissions(Base(), fs::perms(0755));
        for (const char* name : {"shared", "open"}) {
            fs::create_directory(Base() / name);
            fs::permissions(Base() / name, fs::perms(std::string(name) == "shared" ? 01777 : 0777));
        }
        fs::create_directory(Private());
        test::WriteHostFile(Own(), std::string("the user's own file"));
        fs::permissions(Own(), fs::perms(0600));
        fs::permissions(Private(), fs::perms(0700));
        if (!asRoot) {
            EXPECT_EQ(::chown(Private().c_str(), m_user, m_user), 0);
            EXPECT_EQ(::chown(Own().c_str(), m_user, m_user), 0);
        }
    }

    fs::path Base() const { return m_base.Path(); }
    fs::path Shared() const { return Base() / "shared"; }
    fs::path Open() const { return Base() / "open"; }
    fs::path Private() const { return Base() / "private"; }
    fs::path Own() const { return Private() / "own.bmp"; }
    uid_t Other() const { return m_other; }

    // Makes entries as the other user: in root's run a process of that user makes them; in a
    // run without root, root makes them and gives them to a user nobody runs as.
    void AsOther(const std::function<void()>& make, const std::vector<fs::path>& made) const
    {
        if (m_asRoot) {
            ASSERT_EQ(test::RunUnprivileged([&] {
                          make();
                          return 0;
                      }),
                      0);
            return;
        }
        make();
        for (const fs::path& path : made)
            ASSERT_EQ(::lchown(path.c_str(), m_other, m_other), 0) << path;
    }
    // Makes entries as the user who saves.
    void AsUser(const std::function<void()>& make, const std::vector<fs::path>& made) const
    {
        make();
        for (const fs::path& path : made)
            ASSERT_EQ(::lchown(path.c_str(), m_user, m_user), 0) << path;
    }

    // Saves "the new bytes" at the path as the user; the outcome, with the failure named on
    // standard error.
    int Save(const fs::path& path) const
    {
        const auto save = [&path] {
            os::AtomicFile_t file;
            int code = file.CreateForUser(path, 0666);
            if (code == 0)
                code = file.Write("the new bytes", 13);
            if (code == 0)
                code = file.Commit();
            if (code != 0 && code != os::MadeByAnotherUser)
                std::fprintf(stderr, "%s: %s\n", path.c_str(), os::ErrorText(code).c_str());
            return code == 0 ? Saved : code == os::MadeByAnotherUser ? Refused : OtherFailure;
        };
        return m_asRoot ? save() : test::RunUnprivileged(save);
    }

    // Names left in the three folders by a save (its temporary files among them).
    std::vector<std::string> Leftovers(const std::vector<std::string>& expected) const
    {
        std::vector<std::string> found;
        for (const fs::path& folder : {Shared(), Open(), Private()})
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                bool known = name == "own.bmp";
                for (const std::string& e : expected)
                    known = known || name == e;
                if (!known)
                    found.push_back(name);
            }
        return found;
    }

private:
    const test::TempFolder m_base{"shared-folder"};
    const bool m_asRoot;
    const uid_t m_user;
    const uid_t m_other;
};

struct SharedCase_t {
    const char* name;
    // Makes what stands in the way and returns the path to save at.
    std::function<fs::path(const SharedFolderScene&)> make;
    SaveOutcome_t outcome;
    std::vector<std::string> names; // the entries the case makes, beside own.bmp
};

// Makes another user's link x.bmp, in one of the scene's folders, to the user's private file.
std::function<fs::path(const SharedFolderScene&)> AnotherUsersLinkIn(fs::path (SharedFolderScene::*folder)() const)
{
    return [folder](const SharedFolderScene& s) {
        const fs::path link = (s.*folder)() / "x.bmp";
        s.AsOther([&] { fs::create_symlink(s.Own(), link); }, {link});
        return link;
    };
}

std::vector<SharedCase_t> SharedCases()
{
    return {
        {"another user's link to the user's private file", AnotherUsersLinkIn(&SharedFolderScene::Shared), Refused,
         {"x.bmp"}},
        {"another user's dangling link",
         [](const SharedFolderScene& s) {
             s.AsOther([&] { fs::create_symlink(s.Private() / "made.bmp", s.Shared() / "x.bmp"); },
                       {s.Shared() / "x.bmp"});
             return s.Shared() / "x.bmp";
         },
         Refused, {"x.bmp"}},
        {"another user's file open to everyone",
         [](const SharedFolderScene& s) {
             s.AsOther(
                 [&] {
                     test::WriteHostFile(s.Shared() / "x.bmp", std::string("another user's file"));
                     fs::permissions(s.Shared() / "x.bmp", fs::perms(0666));
                 },
                 {s.Shared() / "x.bmp"});
             return s.Shared() / "x.bmp";
         },
         Refused, {"x.bmp"}},
        {"another user's link to a folder on the way",
         [](const SharedFolderScene& s) {
             s.AsOther([&] { fs::create_directory_symlink(s.Private(), s.Shared() / "pictures"); },
                       {s.Shared() / "pictures"});
             return s.Shared() / "pictures" / "own.bmp";
         },
         Refused, {"pictures"}},
        {"the user's own link",
         [](const SharedFolderScene& s) {
             s.AsUser([&] { fs::create_symlink(s.Own(), s.Shared() / "x.bmp"); }, {s.Shared() / "x.bmp"});
             return s.Shared() / "x.bmp";
         },
         Saved, {"x.bmp"}},
        {"the folder owner's link",
         [](const SharedFolderScene& s) {
             // Root owns the shared folder.
             fs::create_symlink(s.Own(), s.Shared() / "x.bmp");
             return s.Shared() / "x.bmp";
         },
         Saved, {"x.bmp"}},
        {"another user's link in a folder without the sticky bit", AnotherUsersLinkIn(&SharedFolderScene::Open), Saved,
         {"x.bmp"}},
    };
}

class SharedFolder : public ::testing::TestWithParam<bool> {};

TEST_P(SharedFolder, AnotherUsersLinkOrFileIsNeverWrittenThrough)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "links and files of another user can only be made as root";
    const bool asRoot = GetParam();
    for (const SharedCase_t& c : SharedCases()) {
        SCOPED_TRACE(std::string(c.name) + (asRoot ? ", saved by root" : ", saved by a user without root"));
        const SharedFolderScene scene(asRoot);
        const fs::path path = c.make(scene);
        if (HasFatalFailure())
            return;
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const std::string link = S_ISLNK(before.st_mode) ? fs::read_symlink(path).string() : std::string();
        const std::string old = S_ISREG(before.st_mode) ? test::ReadHostFile(path) : std::string();

        EXPECT_EQ(scene.Save(path), c.outcome);

        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "what stands at the path stays";
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (!link.empty()) {
            EXPECT_EQ(fs::read_symlink(path).string(), link);
        }
        if (c.outcome == Saved) {
            EXPECT_EQ(test::ReadHostFile(scene.Own()), "the new bytes");
        } else {
            EXPECT_EQ(test::ReadHostFile(scene.Own()), "the user's own file");
            EXPECT_FALSE(fs::exists(scene.Private() / "made.bmp")) << "a dangling link makes no file";
            if (!old.empty()) {
                EXPECT_EQ(test::ReadHostFile(path), old);
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
        }
        EXPECT_EQ(scene.Leftovers(c.names), std::vector<std::string>{}) << "no temporary file stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Savers, SharedFolder, testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Root" : "WithoutRoot"); });

} // namespace
