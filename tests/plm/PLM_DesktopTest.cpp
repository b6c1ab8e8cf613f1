// The Palm back-end over the desktop stand-in: loading the libraries, users, cards, settings,
// conduits, the status file's path and the install queues, each against a desktop tree built
// for the case, with the failure codes the tree gives or forces.

#include "plm/PLM_Conduit.h"
#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"
#include "plm/PLM_PdaStatusFile.h"
#include "plm/PLM_Settings.h"
#include "plm/PLM_Utilities.h"
#include "tests/support/HostFiles.h"
#include "tests/support/PalmDesktopTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

// A Palm failure that carries no code.
constexpr std::int32_t kNoCode = 1;

// The code of the Palm failure a call raises; 0 when it raises none.
std::int32_t CodeOf(const std::function<void()>& call)
{
    // Error_t is tried first, so a failure that carries a code reports that code; any other Palm
    // failure gives kNoCode, and anything neither class catches passes out to the test.
    try {
        call();
    } catch (const plm::Error_t& failure) {
        return failure.GetCode();
    } catch (const plm::Exception_t&) {
        // kNoCode is 1, so a failure without a code still differs from 0, which means the call
        // raised nothing.
        return kNoCode;
    }
    return 0;
}

class PalmDesktop : public testing::Test {
protected:
    test::PalmDesktopTree_t tree;
};

// ---- libraries ---------------------------------------------------------------------------------

TEST(PalmLibraries, WithoutTheVariableThereIsNoPalmDesktop)
{
    ::unsetenv("PICORA_PALM_DESKTOP");
    // With the variable unset there is no desktop to find, so constructing the libraries must fail
    // with PalmMissing_t rather than any other failure.
    EXPECT_FALSE(plm::PalmInstalled());
    EXPECT_THROW(plm::Libraries_t(), plm::PalmMissing_t);
}

// One way the desktop can be broken: a part removed or result codes forced, the name of the
// failure class expected, and whether the UserData library was loaded before the failure.
struct MissingPart {
    const char* name;
    const char* remove;      // the part of the tree taken away
    const char* codes;       // codes forced instead
    const char* expected;    // the failure's class
    // Only the missing-InstAide row expects true, so UserData is loaded before InstAide is looked
    // for, and the earlier failures stop before UserData.
    bool userDataTouched;
};

class PalmLibrariesMissing : public testing::TestWithParam<MissingPart> {};

TEST_P(PalmLibrariesMissing, PalmIsNotInstalled)
{
    const MissingPart& c = GetParam();
    test::PalmDesktopTree_t tree;
    if (*c.remove != '\0')
        tree.Remove(c.remove);
    tree.ForceCodes(c.codes);
    // The load count is cumulative across tests, so only the rise from this value shows what this
    // one construction loaded.
    const unsigned userDataLoads = os::palm::LoadsSoFar(os::palm::Library_t::UserData);
    std::string raised;
    // Construction alone is the test; raised stays empty if nothing is thrown, which matches no
    // expected name, and any other exception escapes and fails the test.
    try {
        plm::Libraries_t libraries;
    } catch (const plm::PalmMissing_t&) {
        raised = "PalmMissing";
    } catch (const plm::UserDataMissing_t&) {
        raised = "UserDataMissing";
    } catch (const plm::InstaideMissing_t&) {
        raised = "InstaideMissing";
    }
    EXPECT_EQ(raised, c.expected);
    // A failed load leaves the desktop reported as not installed, even when only a later library
    // was missing.
    EXPECT_FALSE(plm::PalmInstalled());
    EXPECT_EQ(os::palm::LoadsSoFar(os::palm::Library_t::UserData) > userDataLoads, c.userDataTouched);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PalmLibrariesMissing,
    testing::Values(MissingPart{"NoConduitManager", "CondMgr.dll", "", "PalmMissing", false},
                    MissingPart{"DesktopPathRefused", "", "CondMgr 90 -1\n", "PalmMissing", false},
                    MissingPart{"NoUserData", "Palm/UserData.dll", "", "UserDataMissing", false},
                    MissingPart{"NoInstallAid", "Palm/InstAide.dll", "", "InstaideMissing", true}),
    [](const testing::TestParamInfo<MissingPart>& info) { return std::string(info.param.name); });

TEST_F(PalmDesktop, TheLibrariesLoadFromTheDesktopFolder)
{
    EXPECT_TRUE(plm::PalmInstalled());
    plm::Libraries_t libraries;
    // The desktop folder is the tree's Palm folder, with a trailing slash.
    EXPECT_EQ(libraries.GetDesktopFolder(), (tree.Root() / "Palm").string() + "/");
    // A second instance while the first is alive must construct without throwing.
    plm::Libraries_t nested;
}

TEST(PalmError, NamesItsCodeInBothTexts)
{
    // The three arguments are a module name, a line and a code; what() and GetSubId both carry the
    // code, and a copy keeps code and line.
    const plm::Error_t error("PLM_Utilities", 7, -504);
    EXPECT_STREQ(error.what(), "Error code: -504");
    EXPECT_EQ(error.GetSubId(), "-504");
    EXPECT_EQ(error.GetCode(), -504);
    const plm::Error_t copy = error;
    EXPECT_EQ(copy.GetCode(), -504);
    EXPECT_EQ(copy.GetLine(), 7);
    EXPECT_NE(dynamic_cast<const glo::CommunicationsError_t*>(&copy), nullptr);
    static_assert(!std::is_base_of_v<plm::Exception_t, plm::ConError_t>, "not caught with the Palm failures");
}

// ---- users -------------------------------------------------------------------------------------

TEST_F(PalmDesktop, UsersWhoseIdOrNameCannotBeReadAreLeftOut)
{
    // Bob's 21-byte name does not fit and Dee's id is not a number, so both are left out; the gap
    // at index 2 does not stop the scan; Ann at index 5 replaces Ann at index 0, hence id 15; the
    // 20-character name fits, so the buffer holds 20 characters plus its end.
    tree.AddUser(0, 10, "Ann", "AnnA");
    tree.AddUser(1, 11, "Bob", "BobB");
    tree.Write("Users/1/Name", std::string(21, 'x'));     // longer than the 21-byte buffer allows
    tree.AddUser(3, 13, "Cyd", "CydC");                    // index 2 is missing
    tree.AddUser(4, 14, "Dee", "DeeD");
    tree.Write("Users/4/Id", "not a number");
    tree.AddUser(5, 15, "Ann", "Ann2");                    // a later user of the same name wins
    tree.AddUser(6, 16, std::string(20, 'e'), "EveE");     // the longest name that fits
    plm::Libraries_t libraries;
    const plm::UserList_t users = plm::GetUsers();
    EXPECT_EQ(users, (plm::UserList_t{{"Ann", 15}, {"Cyd", 13}, {std::string(20, 'e'), 16}}));
}

TEST_F(PalmDesktop, AUserCountOfNoneOrBelowGivesNoUsers)
{
    tree.AddUser(0, 10, "Ann", "AnnA");
    plm::Libraries_t libraries;
    // A forced count of 0 and a negative count both give an empty list, not a failure.
    for (const char* codes : {"UserData 101 0\n", "UserData 101 -3\n"}) {
        tree.ForceCodes(codes);
        EXPECT_TRUE(plm::GetUsers().empty()) << codes;
    }
}

TEST_F(PalmDesktop, UserIdDataRootAndFolder)
{
    tree.AddUser(0, 42, "Ann", "AnnA");
    // No Libraries_t is made in this test; these queries are expected to work without one.
    EXPECT_EQ(plm::GetUserId("Ann"), 42u);
    EXPECT_EQ(CodeOf([] { plm::GetUserId("Nobody"); }), os::palm::UnknownUser);
    EXPECT_EQ(plm::GetDataRoot(), (tree.Root() / "Palm").string() + "/");
    EXPECT_EQ(plm::GetUserFolder(42), (tree.Root() / "Palm" / "AnnA").string());
    EXPECT_EQ(CodeOf([] { plm::GetUserFolder(43); }), os::palm::NotFound);
    // Forcing the data-root query to return 0 must raise Error_t, not give an empty root.
    tree.ForceCodes("UserData 105 0\n");
    EXPECT_THROW(plm::GetDataRoot(), plm::Error_t) << "0 is a failure of the data root";
}

// ---- cards -------------------------------------------------------------------------------------

TEST_F(PalmDesktop, CardsLeaveOutTheEmulatorAndPlugAndPlayCards)
{
    tree.AddUser(0, 7, "Ann", "AnnA");
    // Types pose and pnps are dropped from the list; the 300-character name needs a second read
    // after the first reports -504; the card at index 4 shares a name with index 0 and replaces
    // it, giving slot 104.
    tree.AddCard(0, 0, 100, "sdig", "SD Card");
    tree.AddCard(0, 1, 101, "pose", "Emulator");
    tree.AddCard(0, 2, 102, "pnps", "Plug");
    tree.AddCard(0, 3, 103, "mmc ", std::string(300, 'L')); // read again after -504
    tree.AddCard(0, 4, 104, "sdig", "SD Card");             // the later card of a name wins
    plm::Libraries_t libraries;
    EXPECT_EQ(plm::GetCards("Ann"), (plm::CardList_t{{std::string(300, 'L'), 103}, {"SD Card", 104}}));
    EXPECT_EQ(plm::GetCardSlot(7, "SD Card"), 104u);
    // GetCardSlot searches every card, so the emulator's slot is found although GetCards hides it.
    EXPECT_EQ(plm::GetCardSlot(7, "Emulator"), 101u) << "the slot search filters no type";
    EXPECT_EQ(CodeOf([] { plm::GetCardSlot(7, "sd card"); }), kNoCode) << "case counts";
}

TEST_F(PalmDesktop, AUserWithoutCards)
{
    tree.AddUser(0, 7, "Ann", "AnnA");
    plm::Libraries_t libraries;
    // A user without cards gets an empty list, but asking for a slot then fails with NoCards;
    // forcing success with a count of 0 instead gives a failure without a code.
    EXPECT_TRUE(plm::GetCards("Ann").empty()) << "-529 with a count of 0";
    EXPECT_EQ(CodeOf([] { plm::GetCardSlot(7, "SD Card"); }), os::palm::NoCards);
    tree.ForceCodes("UserData 150 0\n");
    EXPECT_TRUE(plm::GetCards("Ann").empty()) << "success with a count of 0";
    EXPECT_EQ(CodeOf([] { plm::GetCardSlot(7, "SD Card"); }), kNoCode);
}

// One card query failure: codes forced, an optional change to the tree made after forcing, and the
// code the failure must carry.
struct CardFailure {
    const char* name;
    const char* codes;
    std::function<void(const test::PalmDesktopTree_t&)> damage;
    std::int32_t code;
};

class PalmCardFailures : public testing::TestWithParam<CardFailure> {};

TEST_P(PalmCardFailures, AreErrorsWithTheCode)
{
    test::PalmDesktopTree_t tree;
    tree.AddUser(0, 7, "Ann", "AnnA");
    tree.AddCard(0, 0, 100, "sdig", "SD Card");
    tree.ForceCodes(GetParam().codes);
    // Most rows leave damage empty, so it is tested before being called.
    if (GetParam().damage)
        GetParam().damage(tree);
    // The libraries are made only after the tree is forced and damaged, so the query sees both.
    plm::Libraries_t libraries;
    EXPECT_EQ(CodeOf([] { plm::GetCards("Ann"); }), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmCardFailures,
    testing::Values(
        CardFailure{"UnknownUser", "UserData 145 -523\n", {}, -523},
        CardFailure{"CountFails", "UserData 150 -7\n", {}, -7},
        CardFailure{"IdsFail", "UserData 151 -8\n", {}, -8},
        CardFailure{"TypeFails", "UserData 153 -9\n", {}, -9},
        CardFailure{"TypeNotFourCharacters", "", [](auto& t) { t.Write("Users/0/Cards/0/Type", "sd"); },
                    os::palm::Unreadable},
        CardFailure{"NameFails", "UserData 154 -10\n", {}, -10},
        // A name the library wants more than 64 KiB for is no name.
        CardFailure{"NameOver64KiB", "", [](auto& t) { t.Write("Users/0/Cards/0/Name", std::string(70000, 'n')); },
                    os::palm::BufferTooSmall},
        CardFailure{"TooSmallWithoutGrowing", "UserData 154 -504\n", {}, -504}),
    [](const testing::TestParamInfo<CardFailure>& info) { return std::string(info.param.name); });

// ---- settings ----------------------------------------------------------------------------------

TEST_F(PalmDesktop, SettingsOfAUser)
{
    tree.AddUser(0, 7, "Ann", "AnnA");
    tree.AddUser(1, 8, "Bob", "BobB");
    tree.SetSetting(0, "TrackConduit", "FileName", "/data/ann.trk\n");
    tree.SetSetting(1, "TrackConduit", "FileName", "");
    plm::Libraries_t libraries;
    plm::Settings_t& ann = plm::GetSettings("Ann");
    // GetSettings hands out a reference, and the same object is reached through the user's id.
    EXPECT_EQ(&ann, &plm::SettingsForUser(7));
    EXPECT_EQ(ann.GetText("TrackConduit", "FileName"), glo::Optional_t<std::string>("/data/ann.trk"));
    EXPECT_FALSE(plm::GetSettings("Bob").GetText("TrackConduit", "FileName").IsSet()) << "empty";
    EXPECT_FALSE(ann.GetText("TrackConduit", "Other").IsSet()) << "missing: the empty default";
    // The tree is changed after the settings object was taken, and the next GetText fails, so each
    // read goes to the tree again rather than to a cached value.
    tree.SetSetting(0, "TrackConduit", "FileName", std::string(260, 'p'));
    EXPECT_EQ(CodeOf([&] { ann.GetText("TrackConduit", "FileName"); }), os::palm::BufferTooSmall)
        << "a value longer than the buffer is a failure, never cut";
    EXPECT_EQ(CodeOf([] { plm::GetSettings("Nobody"); }), os::palm::UnknownUser);
}

// ---- conduits and the status file --------------------------------------------------------------

TEST_F(PalmDesktop, ConduitsAreInstalledWhenRegistered)
{
    // Only the status conduit is registered; the Track creator and an unknown creator must both
    // report not installed.
    tree.AddConduit("UOST", "PdaStatus", "Status.xml");
    plm::Libraries_t libraries;
    EXPECT_TRUE(plm::ConduitInstalled(plm::PdaStatusConduit.creator));
    EXPECT_FALSE(plm::ConduitInstalled(plm::TrackConduit.creator));
    EXPECT_FALSE(plm::ConduitInstalled("no/"));
    try {
        // An unregistered creator makes the constructor throw ConError_t with NotFound.
        plm::Conduit_t conduit("OTRK");
        ADD_FAILURE();
    } catch (const plm::ConError_t& failure) {
        EXPECT_EQ(failure.GetCode(), os::palm::NotFound);
    }
}

TEST_F(PalmDesktop, TheStatusFileLiesInTheUsersConduitFolder)
{
    tree.AddUser(0, 7, "Ann", "AnnA");
    plm::Libraries_t libraries;
    // No status conduit: the folder query fails before any file is touched.
    EXPECT_EQ(CodeOf([] { plm::PdaStatusFile_t(plm::PdaStatusFile_t::ForUser_t{}, "Ann"); }), os::palm::NotFound);
    // Once registered, the path is the user's folder, then the conduit's folder, then its file
    // name.
    tree.AddConduit("UOST", "PdaStatus", "Status.xml");
    EXPECT_EQ(plm::PdaStatusFile_t(plm::PdaStatusFile_t::ForUser_t{}, "Ann").GetPath(),
              (tree.Root() / "Palm" / "AnnA" / "PdaStatus" / "Status.xml").string());
    // A forced -6 from the conduit manager reaches the caller of PdaStatusFilePath as that code.
    tree.ForceCodes("CondMgr 62 -6\n");
    EXPECT_EQ(CodeOf([] { plm::PdaStatusFilePath(7); }), -6);
}

// ---- install queues ----------------------------------------------------------------------------

TEST_F(PalmDesktop, QueueingMakesTheQueueOnceAndCopiesTheFile)
{
    tree.AddUser(0, 7, "Ann", "AnnA");
    tree.AddCard(0, 0, 100, "sdig", "SD Card");
    test::TempFolder files;
    const fs::path image = files / "ZTILESUP.PDB";
    std::ofstream(image, std::ios::binary) << "first";
    plm::Libraries_t libraries;

    // The file is copied into the queue under its own name.
    plm::InstallToHandheld("Ann", image.string());
    EXPECT_EQ(test::ReadHostFile(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB"), "first");
    std::ofstream(image, std::ios::binary | std::ios::trunc) << "second";
    plm::InstallToHandheld("Ann", image.string());
    // The source is removed before the check, so the queue must hold a copy of its own, and the
    // second install must have overwritten the first.
    fs::remove(image);
    EXPECT_EQ(test::ReadHostFile(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB"), "second") << "queued again over the first";

    const fs::path card = files / "ZTILESUP.IMG";
    std::ofstream(card, std::ios::binary) << "image";
    // A card queue is keyed by the user's folder and the card's slot, here 100.
    plm::InstallToCard(7, 100, card.string());
    EXPECT_EQ(test::ReadHostFile(tree.CardQueue("AnnA", 100) / "ZTILESUP.IMG"), "image");
}

struct QueueFailure {
    const char* name;
    const char* codes;
    bool card;
    std::int32_t code;
};

class PalmQueueFailures : public testing::TestWithParam<QueueFailure> {};

TEST_P(PalmQueueFailures, AreErrorsWithTheCode)
{
    // One queue failure: codes forced, whether the card queue or the handheld queue is used, and
    // the code expected.
    const QueueFailure& c = GetParam();
    test::PalmDesktopTree_t tree;
    tree.AddUser(0, 7, "Ann", "AnnA");
    tree.AddCard(0, 0, 100, "sdig", "SD Card");
    tree.ForceCodes(c.codes);
    test::TempFolder files;
    const fs::path file = files / "ZTILESUP.IMG";
    std::ofstream(file, std::ios::binary) << "x";
    plm::Libraries_t libraries;
    EXPECT_EQ(CodeOf([&] {
                  if (c.card)
                      plm::InstallToCard(7, 100, file.string());
                  else
                      plm::InstallToHandheld("Ann", file.string());
              }),
              c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmQueueFailures,
    testing::Values(QueueFailure{"HandheldUnknownUser", "InstAide 103 -523\n", false, -523},
                    QueueFailure{"HandheldQueueNotMade", "InstAide 106 -11\n", false, -11},
                    QueueFailure{"HandheldQueueStillMissing", "InstAide 103 -512\n", false, -512},
                    QueueFailure{"CardBusy", "InstAide 118 -504\n", true, -504},
                    QueueFailure{"CardQueueNotMade", "InstAide 119 -12\n", true, -12}),
    [](const testing::TestParamInfo<QueueFailure>& info) { return std::string(info.param.name); });

TEST_F(PalmDesktop, QueueingForAnUnknownUserOrCard)
{
    tree.AddUser(0, 7, "Ann", "AnnA");
    test::TempFolder files;
    const fs::path file = files / "ZTILESUP.IMG";
    std::ofstream(file, std::ios::binary) << "x";
    plm::Libraries_t libraries;
    // An unknown user, a slot with no card and a source file that does not exist each fail with
    // their own code.
    EXPECT_EQ(CodeOf([&] { plm::InstallToHandheld("Nobody", file.string()); }), os::palm::UnknownUser);
    EXPECT_EQ(CodeOf([&] { plm::InstallToCard(7, 5, file.string()); }), os::palm::NotFound);
    EXPECT_EQ(CodeOf([&] { plm::InstallToHandheld("Ann", (files / "missing").string()); }), os::palm::Unreadable);
}

TEST(PalmPaths, MapSupportFiles)
{
    // The folder passed already ends in a slash, and the fixed support-file name is appended to
    // it.
    EXPECT_EQ(plm::MapSupportPdbPath("/tmp/x/"), "/tmp/x/ZTILESUP.PDB");
    EXPECT_EQ(plm::MapSupportImgPath("/tmp/x/"), "/tmp/x/ZTILESUP.IMG");
}

} // namespace
