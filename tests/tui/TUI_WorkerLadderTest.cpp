// The catch ladder of workers and monitors: which failure becomes a message, a report (with
// which source and line) or a quiet end, and when the dialog is closed.

#include "dio/DIO_Exception.h"
#include "err/ERR_ProxyFatalDialog.h"
#include "tests/support/QuietProgressView.h"
#include "tui/TUI_WorkerLadder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Every fake in a harness writes into this one record, so a case reads all that the ladder did
// (message texts, dialog closes, reports) in one place.
struct Seen_t {
    std::vector<std::string> boxes;
    int closes = 0;
    std::vector<std::string> reports; // "file:line message"
};

class Dialog_t : public test::QuietProgressDlg_t {
public:
    explicit Dialog_t(Seen_t& seen) : m_seen(seen) {}
    // Each call to Close counts once, so a case's close count is exactly the number of times the
    // ladder closed the dialog.
    void Close() override { ++m_seen.closes; }

private:
    Seen_t& m_seen;
};

class Box_t : public tui::MessageBoxIntf_t {
public:
    explicit Box_t(Seen_t& seen) : m_seen(seen) {}
    // The text is recorded and the box always answers IdOk; ShowAsync and ShowCaptioned both
    // funnel through here (the caption is dropped), so whichever way the ladder shows a message it
    // lands in boxes.
    int Show(const std::string& text, std::uint32_t, std::uint32_t) override
    {
        m_seen.boxes.push_back(text);
        return tui::IdOk;
    }
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t help) override { Show(text, type, help); }
    int ShowCaptioned(const std::string&, const std::string& text, std::uint32_t type, std::uint32_t help) override
    {
        return Show(text, type, help);
    }

private:
    Seen_t& m_seen;
};

class Reporter_t : public err::FatalDialogIntf_t {
public:
    explicit Reporter_t(Seen_t& seen) : m_seen(seen) {}
    void Report(const char* file, int line, const std::string& message, const std::string&,
                const glo::Optional_t<std::uintptr_t>&, const std::vector<std::uintptr_t>&) override
    {
        // Only file, line and message are kept, joined as "file:line message"; an Assert_t("FILE",
        // 7) whose message is empty yields "FILE:7 ", with the trailing space.
        m_seen.reports.push_back(std::string(file) + ":" + std::to_string(line) + " " + message);
    }

private:
    Seen_t& m_seen;
};

// The reports go through a local access point straight to the reporter, as the UI thread
// would run them.
struct Harness_t {
    Seen_t seen;
    Dialog_t dialog{seen};
    Box_t box{seen};
    Reporter_t reporter{seen};
    // reporterRef is declared after reporter, so members initialise in an order that hands it an
    // already constructed reporter.
    err::FatalDialogRef_t reporterRef{reporter};
    dio::LocalAccessPoint_t access;
    // The reporter is registered under KindFatalDialog with id 1;
    // AFailingReportEndsTheWorkerQuietly unregisters that same key to make every report fail.
    Harness_t() { access.Register({dio::KindFatalDialog, 1}, reporterRef); }
};

tui::LadderLines_t Lines()
{
    std::array<int, tui::StandardClassCount> standard{};
    for (std::size_t i = 0; i < tui::StandardClassCount; ++i)
        standard[i] = 100 + static_cast<int>(i);
    return tui::LadderLines_t("UNIT", 10, standard, 99);
}

// The worker's own row: communication failures as a message.
bool Rows(tui::MessageBoxIntf_t& box, tui::ProgressDlgIntf_t& dialog)
{
    // The bare throw rethrows the exception being handled, so this may only be called from inside
    // a catch handler, as the ladder does; true tells the ladder the row took the failure, false
    // passes it on down.
    try {
        throw;
    } catch (const glo::CommunicationsError_t&) {
        tui::ShowAndClose(box, dialog, "no answer", tui::MbIconWarning);
        return true;
    } catch (...) {
        return false;
    }
}

struct Case_t {
    const char* name;
    std::function<void()> raise;
    std::vector<std::string> boxes;
    std::vector<std::string> reports;
    int workerCloses;
};

const std::vector<Case_t>& Cases()
{
    // Reading the rows: success and cancel leave nothing, exit only closes, a Timeout_t is taken
    // by the worker's own row, an Assert_t reports its own source and line, standard classes
    // report under UNIT at 100 + index, anything else at 99.
    static const std::vector<Case_t> cases{
        {"success", [] {}, {}, {}, 0},
        {"exit", [] { throw dio::ExitThread_t(); }, {}, {}, 1},
        {"cancel", [] { throw glo::Terminate_t("X", 1); }, {}, {}, 0},
        {"communication", [] { throw glo::Timeout_t("X", 2); }, {"no answer"}, {}, 1},
        {"program failure", [] { throw glo::Assert_t("FILE", 7); }, {}, {"FILE:7 "}, 1},
        {"length error", [] { throw std::length_error("L"); }, {}, {"UNIT:100 L"}, 1},
        {"out of range", [] { throw std::out_of_range("R"); }, {}, {"UNIT:102 R"}, 1},
        {"stream failure", [] { throw std::ios_base::failure("S"); }, {}, {"UNIT:104 S: iostream error"}, 1},
        {"allocation", [] { throw std::bad_alloc(); }, {}, {"UNIT:108 std::bad_alloc"}, 1},
        {"logic error", [] { throw std::logic_error("G"); }, {}, {"UNIT:112 G"}, 1},
        {"runtime error", [] { throw std::runtime_error("T"); }, {}, {"UNIT:113 T"}, 1},
        {"plain exception", [] { throw std::exception(); }, {}, {"UNIT:114 std::exception"}, 1},
        {"unknown", [] { throw 42; }, {}, {"UNIT:99 Unknown error."}, 1},
    };
    return cases;
}

TEST(WorkerLadder, EachFailureEndsInItsRow)
{
    for (const Case_t& c : Cases()) {
        // A fresh harness per case keeps counts and reports from carrying over between cases.
        Harness_t h;
        tui::RunWorkerLadder(Lines(), h.access, h.dialog, [&] { return Rows(h.box, h.dialog); }, c.raise);
        EXPECT_EQ(h.seen.boxes, c.boxes) << c.name;
        EXPECT_EQ(h.seen.reports, c.reports) << c.name;
        EXPECT_EQ(h.seen.closes, c.workerCloses) << c.name;
    }
}

TEST(WorkerLadder, MonitorReportsButNeverCloses)
{
    for (const Case_t& c : Cases()) {
        if (!c.boxes.empty())
            continue; // a monitor has no message rows
        Harness_t h;
        tui::RunMonitorLadder(Lines(), h.access, c.raise);
        std::vector<std::string> expected = c.reports;
        if (std::string(c.name) == "exit")
            expected = {"UNIT:99 Unknown error."};
        EXPECT_EQ(h.seen.reports, expected) << c.name;
        EXPECT_EQ(h.seen.closes, 0) << c.name;
        EXPECT_TRUE(h.seen.boxes.empty()) << c.name;
    }
}

TEST(WorkerLadder, AFailingReportEndsTheWorkerQuietly)
{
    Harness_t h;
    // With no reporter registered the report itself fails; the ladder must swallow that, and since
    // the close comes after the report, the dialog stays open.
    h.access.Unregister({dio::KindFatalDialog, 1});
    EXPECT_NO_THROW(tui::RunWorkerLadder(Lines(), h.access, h.dialog, {}, [] { throw glo::Assert_t("F", 1); }));
    EXPECT_EQ(h.seen.closes, 0) << "the report failed before the close";
}

TEST(WorkerLadder, StandardClassesAreToldApartMostDerivedFirst)
{
    // Together with the case table this fixes the order 0 length_error to 14 std::exception: each
    // derived class is matched before its base, so logic_error is 12, runtime_error 13 and
    // std::exception 14.
    EXPECT_EQ(tui::StandardClassIndex(std::domain_error("")), 1u);
    EXPECT_EQ(tui::StandardClassIndex(std::invalid_argument("")), 3u);
    EXPECT_EQ(tui::StandardClassIndex(std::range_error("")), 5u);
    EXPECT_EQ(tui::StandardClassIndex(std::overflow_error("")), 6u);
    EXPECT_EQ(tui::StandardClassIndex(std::underflow_error("")), 7u);
    EXPECT_EQ(tui::StandardClassIndex(std::bad_cast()), 9u);
    EXPECT_EQ(tui::StandardClassIndex(std::bad_exception()), 10u);
    EXPECT_EQ(tui::StandardClassIndex(std::bad_typeid()), 11u);
}

} // namespace
