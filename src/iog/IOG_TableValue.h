#pragma once
// The common shape of a wire value class: one field of a receiver record (a byte or a u16)
// holding a wire enumeration that a table translates into the database's own. Each class says
// which wire values its reader keeps, what a database value without a row becomes and which
// wire values a constructor takes; the rest is here.
//
// A class derives as `class X_t : public detail::TableValue_t<X_t, X_t::Enum, Db, Field>` and
// provides, as static members:
//   Table()                  its table (wire first);
//   Initial                  the value of a fresh object;
//   Accept(raw)              the wire value a reader keeps for the raw field, or none to refuse it;
//   Absent(db)               the wire value for a database value without a row (or it raises);
//   Constructible(wire)      whether a constructor takes a wire value without a row;
//   RefuseWire()             raises the failure of a constructor given any other.

#include "bin/BIN_Stream.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>
#include <istream>
#include <optional>

namespace iog::detail {

template <class Table>
bool HasWireRow(const Table& table, std::uint32_t wire)
{
    using Wire = typename Table::Pair_t::first_type;
    return table.FindFirst(static_cast<Wire>(wire)) != table.end();
}

// The database value of the wire value's row; a missing row fails the verify at the given site.
template <class Table>
auto DatabaseValue(const Table& table, std::uint32_t wire, const char* sourceFile, int line)
{
    using Wire = typename Table::Pair_t::first_type;
    const auto row = table.FindFirst(static_cast<Wire>(wire));
    glo::Verify(row != table.end(), sourceFile, line);
    return row->second;
}

// The wire value of the database value's row, or nothing.
template <class Table, class Db>
std::optional<std::uint32_t> WireValue(const Table& table, Db value)
{
    using DbValue = typename Table::Pair_t::second_type;
    const auto row = table.FindSecond(static_cast<DbValue>(value));
    if (row == table.end())
        return std::nullopt;
    return static_cast<std::uint32_t>(row->first);
}

// Sets the stream's failure state: a field value the record refuses.
inline void Refuse(std::istream& in)
{
    in.setstate(std::ios_base::failbit);
}

template <class Derived, class Enum, class Db, class Field>
class TableValue_t {
public:
    using Table_t = glo::TwoWayLookupTable_t<Enum, Db>;

    TableValue_t() noexcept : m_value(static_cast<Enum>(Derived::Initial)) {}
    explicit TableValue_t(std::uint32_t wire) : m_value(static_cast<Enum>(wire))
    {
        if (!HasWireRow(Derived::Table(), wire) && !Derived::Constructible(wire))
            Derived::RefuseWire();
    }

    void FromDatabase(Db value)
    {
        const std::optional<std::uint32_t> wire = WireValue(Derived::Table(), value);
        m_value = static_cast<Enum>(wire ? *wire : Derived::Absent(value));
    }
    // Every value a reader or constructor keeps has a row, but for the ones a class handles itself.
    Db ToDatabase() const { return DatabaseValue(Derived::Table(), m_value, GLO_HERE); }
    std::uint32_t Value() const noexcept { return m_value; }

    // A refused value fails the stream and leaves the held value as it was.
    void Read(bin::istream& in)
    {
        Field raw = 0;
        bin::Read(in, raw);
        if (!bin::IsGood(in))
            return;
        const std::optional<std::uint32_t> kept = Derived::Accept(raw);
        if (kept)
            m_value = static_cast<Enum>(*kept);
        else
            Refuse(in);
    }
    void Write(bin::ostream& out) const { bin::Write(out, static_cast<Field>(m_value)); }

    // The defaults of the hooks.
    static bool Constructible(std::uint32_t) noexcept { return false; }

protected:
    static std::optional<std::uint32_t> UpTo(std::uint32_t raw, std::uint32_t last)
    {
        return raw <= last ? std::optional<std::uint32_t>(raw) : std::nullopt;
    }

    Enum m_value;
};

} // namespace iog::detail
