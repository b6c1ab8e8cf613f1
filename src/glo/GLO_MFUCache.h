#pragma once
// A cache that keeps the values whose keys are looked up most often. Every lookup counts, hit
// or miss, and the counts of keys that leave the cache are kept, so a key used often before it
// was evicted competes with its old count when it comes back. A full cache admits a new key
// only when its count reaches the lowest count among the cached keys; the victim is then the
// key that has had that lowest count longest.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace glo {

template <class Key, class Value>
class MFUCache_t {
public:
    using iterator = typename std::map<Key, Value>::iterator;

    explicit MFUCache_t(std::uint32_t capacity) : m_capacity(capacity) {}
    MFUCache_t(const MFUCache_t&) = delete;
    MFUCache_t& operator=(const MFUCache_t&) = delete;

    // The cached value of the key, or end(); counts the lookup either way.
    iterator Find(const Key& key)
    {
        const iterator found = m_values.find(key);
        std::uint32_t& count = m_counts[key];
        if (found != m_values.end()) {
            auto queue = m_queues.find(count);
            Verify(queue != m_queues.end(), GLO_UNIT("GLO_MFUCache", 110));
            std::deque<Key>& keys = queue->second;
            auto at = keys.begin();
            while (at != keys.end() && *at != key)
                ++at;
            Verify(at != keys.end(), GLO_UNIT("GLO_MFUCache", 116));
            keys.erase(at);
            if (keys.empty())
                m_queues.erase(queue);
            m_queues[count + 1].push_front(key);
        }
        ++count;
        return found;
    }

    // The cached value of the key without counting a use; null when it is not cached.
    Value* Peek(const Key& key)
    {
        const iterator found = m_values.find(key);
        return found == m_values.end() ? nullptr : &found->second;
    }
    // Offers the value under the key: (its place, true) when admitted; (the cached value's
    // place, false) when the key is cached already; (end(), false) when the cache is full of
    // keys used more often. The value is moved from only when admitted. `beforeEvict`
    // (key, value) runs on the victim before it leaves; when it raises, the cache stays as it
    // was and the value is not taken.
    template <class BeforeEvict>
    std::pair<iterator, bool> Insert(const Key& key, Value&& value, BeforeEvict&& beforeEvict)
    {
        if (const iterator cached = m_values.find(key); cached != m_values.end())
            return {cached, false};
        const auto counted = m_counts.find(key);
        const std::uint32_t count = counted == m_counts.end() ? 0 : counted->second;
        if (m_values.size() < m_capacity) {
            m_queues[count].push_front(key);
            return {m_values.emplace(key, std::move(value)).first, true};
        }
        if (m_queues.empty())
            return {m_values.end(), false}; // a cache of no room
        const auto lowest = m_queues.begin();
        if (count < lowest->first)
            return {m_values.end(), false};
        const Key victim = lowest->second.back();
        const iterator victimValue = m_values.find(victim);
        Verify(victimValue != m_values.end(), GLO_HERE);
        beforeEvict(victim, victimValue->second);
        m_values.erase(victimValue);
        lowest->second.pop_back();
        if (lowest->second.empty())
            m_queues.erase(lowest);
        m_queues[count].push_front(key);
        return {m_values.emplace(key, std::move(value)).first, true};
    }

    std::pair<iterator, bool> Insert(const Key& key, Value&& value)
    {
        return Insert(key, std::move(value), [](const Key&, Value&) {});
    }

    // Drops every value; the use counts stay.
    void Clear() noexcept
    {
        m_values.clear();
        m_queues.clear();
    }

    iterator begin() noexcept { return m_values.begin(); }
    iterator end() noexcept { return m_values.end(); }
    std::size_t size() const noexcept { return m_values.size(); }
    std::uint32_t Capacity() const noexcept { return m_capacity; }
    // How often the key has been looked up; 0 for a key never seen.
    std::uint32_t UseCount(const Key& key) const
    {
        const auto counted = m_counts.find(key);
        return counted == m_counts.end() ? 0 : counted->second;
    }

private:
    std::uint32_t m_capacity;
    std::map<Key, Value> m_values;
    std::map<Key, std::uint32_t> m_counts;
    // The cached keys by use count; a key enters at the front.
    std::map<std::uint32_t, std::deque<Key>> m_queues;
};

} // namespace glo
