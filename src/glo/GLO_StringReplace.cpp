/*
 * Expands %0 to %9 in a text with the arguments of those indices and turns %% into %, requiring
 * each argument to be used at least once.
 */
#include "glo/GLO_StringReplace.h"

#include "glo/GLO_Exception.h"

#include <bitset>

namespace glo {

void StringReplace(std::string& text, const std::vector<std::string>& arguments, const char* sourceFile, int line)
{
    std::bitset<10> used;
    std::size_t position = text.find('%');
    while (position != std::string::npos) {
        Verify(position + 1 < text.size(), sourceFile, line);
        const char next = text[position + 1];
        if (next == '%') {
            // Deleting the second '%' and searching past the one kept turns "100%%" into "100%"
            // without reading it again as a marker.
            text.erase(position + 1, 1);
            position = text.find('%', position + 1);
            continue;
        }
        const bool digit = next >= '0' && next <= '9';
        const std::size_t index = digit ? static_cast<std::size_t>(next - '0') : arguments.size();
        Verify(digit && index < arguments.size(), GLO_UNIT("GLO_StringReplace", 48));
        used.set(index);
        text.replace(position, 2, arguments[index]);
        // The search resumes after the inserted argument, so a '%' inside an argument is never
        // expanded.
        position = text.find('%', position + arguments[index].size());
    }
    // Every index set is below the argument count, so equal counts mean each argument was used;
    // e.g. "%0 of %1" with two arguments passes.
    Verify(used.count() == arguments.size(), sourceFile, line);
}

} // namespace glo
