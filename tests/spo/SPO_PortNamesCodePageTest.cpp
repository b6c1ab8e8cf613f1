// Extra serial ports named with texts of the program's code page, added in the registry: each
// text of the page is listed once, in order; a name that is no text of the page cannot be ordered
// and is left out. The program links this with the code page it is run under.

#include "glo/GLO_Locale.h"
#include "glo/GLO_NoCase.h"
#include "spo/SPO_Ports.h"
#include "tests/support/CodePageTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(PortNames, ExtraPortsThatAreTextsOfTheCodePageAreListedTheOthersLeftOut)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    const fs::path dir = fs::temp_directory_path() / ("spo-names-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream reg(dir / "HKEY_LOCAL_MACHINE.reg", std::ios::binary);
        reg << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\SerialPortSpecification]\n";
        for (const test::CodePageText_t& row : rows)
            reg << "\"/dev/port " << row.text << "\"=\"\"\n";
    }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
    const auto ports = spo::EnumeratePorts();
    ::unsetenv("PICORA_REGISTRY_DIR");
    fs::remove_all(dir);

    std::size_t valid = 0;
    for (const test::CodePageText_t& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::count(ports.begin(), ports.end(), "/dev/port " + row.text), test::IsValid(row) ? 1 : 0);
        valid += test::IsValid(row) ? 1 : 0;
    }
    const auto extra = std::count_if(ports.begin(), ports.end(),
                                     [](const std::string& port) { return port.rfind("/dev/port ", 0) == 0; });
    EXPECT_EQ(static_cast<std::size_t>(extra), valid);
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return glo::NoCaseLess(a, b);
    }));
}

} // namespace
