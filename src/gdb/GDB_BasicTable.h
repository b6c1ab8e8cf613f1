#pragma once
// A keyed table of the database: an ordered map with one record per name, names
// compared without regard to case.

#include <map>

#include "gdb/GDB_Exception.h"
#include "gdb/GDB_Key.h"

namespace gdb {

template <class Key, class Record>
class BasicTable_t : public std::map<Key, Record, KeyLess> {
public:
    using Map_t = std::map<Key, Record, KeyLess>;
    using Map_t::Map_t;

    typename Map_t::iterator Find(const Key& key) { return this->find(key); }
    typename Map_t::const_iterator Find(const Key& key) const { return this->find(key); }

    // Moves the record of the old name to the new key. Nothing happens when the two
    // names are the same; the stored key then keeps its letter case and fields.
    void ChangeKey(const Key& oldKey, const Key& newKey)
    {
        if (KeyEqual(oldKey, newKey))
            return;
        if (this->find(newKey) != this->end())
            throw KeyExists_t(newKey, GLO_UNIT("GDB_BasicTable", 43));
        const auto old = this->find(oldKey);
        if (old == this->end())
            throw KeyNotFound_t(oldKey, GLO_UNIT("GDB_BasicTable", 49));
        // The copy is made before the erase, so a failing copy leaves the old entry.
        Record record(old->second);
        const Key key(newKey);
        this->erase(old);
        this->emplace(key, record);
    }
};

} // namespace gdb
