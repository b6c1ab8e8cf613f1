// The placeholder formatter over arbitrary texts and arguments. The input is the text, then
// the arguments, separated by zero bytes. Checks against a plain model: %0 to %9 take their
// argument, %% gives a percent sign, inserted arguments are never scanned again, and a bad
// placeholder, a trailing percent sign or an unused argument raises glo::Assert_t and nothing
// else.

#include "FuzzCheck.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringReplace.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 4096;

std::optional<std::string> Model(const std::string& text, const std::vector<std::string>& arguments)
{
    std::string result;
    std::vector<bool> used(arguments.size(), false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == '%') {
            result += '%';
            continue;
        }
        const auto index = static_cast<std::size_t>(text[i] - '0');
        if (text[i] < '0' || text[i] > '9' || index >= arguments.size())
            return std::nullopt;
        result += arguments[index];
        used[index] = true;
    }
    for (bool u : used)
        if (!u)
            return std::nullopt;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    std::string text = parts.front();
    const std::vector<std::string> arguments(parts.begin() + 1, parts.end());

    const std::optional<std::string> expected = Model(text, arguments);
    try {
        glo::StringReplace(text, arguments, "fuzz", 1);
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(text == *expected);
    } catch (const glo::Assert_t&) {
        FUZZ_CHECK(!expected.has_value());
    }
    return 0;
}
