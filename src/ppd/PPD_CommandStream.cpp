/*
 * Makes one call of a handheld library function and copies its answer into a caller-sized buffer.
 */
#include "ppd/PPD_CommandStream.h"

#include "ppd/PPD_Exception.h"

#include <algorithm>

namespace ppd {

std::uint32_t CommandStream_t::Invoke(const std::u16string& library, const std::u16string& function,
                                      const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& result)
{
    std::vector<std::uint8_t> answer;
    std::uint64_t size = 0;
    // The result's size is passed as the largest answer accepted.
    if (!m_connection->Invoke(library, function, input, result.size(), answer, size))
        ThrowCallFailure(m_deviceName, GLO_HERE, m_connection->GetLastError());
    // Checked before the copy, so `result` is never written past its size.
    if (size > result.size())
        throw MemoryOverflow_t(m_deviceName, GLO_HERE);
    std::copy(answer.begin(), answer.end(), result.begin());
    return static_cast<std::uint32_t>(size);
}

} // namespace ppd
