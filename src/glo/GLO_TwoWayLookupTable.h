#pragma once

#include "glo/GLO_Exception.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace glo {

// A constant table of (A, B) pairs translating an enumeration between two encodings in
// both directions. No A and no B occurs twice; tables are statics built before main, so
// a broken table stops the program before it starts.
template <typename A, typename B, typename EqualA = std::equal_to<A>, typename EqualB = std::equal_to<B>>
class TwoWayLookupTable_t {
public:
    using Pair_t = std::pair<A, B>;
    using const_iterator = typename std::vector<Pair_t>::const_iterator;

    TwoWayLookupTable_t(const Pair_t* pairs, std::size_t count)
    {
        m_pairs.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            Verify(FindFirst(pairs[i].first) == end() && FindSecond(pairs[i].second) == end(),
                   GLO_UNIT("GLO_TwoWayLookupTable", 211));
            m_pairs.push_back(pairs[i]);
        }
    }

    template <std::size_t N>
    explicit TwoWayLookupTable_t(const Pair_t (&pairs)[N]) : TwoWayLookupTable_t(pairs, N)
    {
    }

    virtual ~TwoWayLookupTable_t() = default;

    // The pair whose first value equals `value`, or end().
    const_iterator FindFirst(const A& value) const
    {
        for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it)
            if (EqualA()(it->first, value))
                return it;
        return m_pairs.end();
    }

    // The pair whose second value equals `value`, or end().
    const_iterator FindSecond(const B& value) const
    {
        for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it)
            if (EqualB()(it->second, value))
                return it;
        return m_pairs.end();
    }

    const_iterator begin() const noexcept { return m_pairs.begin(); }
    const_iterator end() const noexcept { return m_pairs.end(); }
    std::size_t size() const noexcept { return m_pairs.size(); }

private:
    std::vector<Pair_t> m_pairs;
};

} // namespace glo
