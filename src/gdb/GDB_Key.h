#pragma once
// Names and the base of every table key. Tables order their keys by name alone,
// without regard to case, in the system code page.

#include <string>

namespace doc {
class FileHeaderIo_t;
}

namespace gdb {

class Name_t {
public:
    Name_t() = default;
    // Trailing blanks (0x20 only) are removed; a name of blanks only becomes empty.
    Name_t(const std::string& text);
    Name_t(const char* text) : Name_t(std::string(text)) {}
    Name_t(const Name_t&) = default;
    Name_t& operator=(const Name_t&) = default;
    virtual ~Name_t() = default;

    const std::string& GetText() const { return m_text; }

    // A zero-terminated text.
    virtual void Write(doc::FileHeaderIo_t& io) const;
    // Nothing on a failed stream; the text read is stored, trimmed, only when the stream is
    // still good.
    virtual void Read(doc::FileHeaderIo_t& io);

private:
    std::string m_text;
};

// The name ordering of every table: glo::NoCaseLess under the system locale. A name
// that is not valid in the system code page raises glo::InvalidMBCharacter_t.
bool NameLess(const Name_t& first, const Name_t& second);
// The same table name: neither orders before the other.
bool SameName(const Name_t& first, const Name_t& second);

class Key_t {
public:
    virtual ~Key_t() = default;
    // The key's text for messages: a prefix naming the table, then the name.
    virtual std::string Describe() const = 0;

protected:
    Key_t() = default;
    Key_t(const Key_t&) = default;
    Key_t& operator=(const Key_t&) = default;
};

// Two keys are the same table key when neither name orders before the other.
template <class Key>
bool KeyEqual(const Key& first, const Key& second)
{
    return SameName(first.GetName(), second.GetName());
}

// The table ordering of keys: by name alone; the other fields of a key take no part.
struct KeyLess {
    template <class Key>
    bool operator()(const Key& first, const Key& second) const
    {
        return NameLess(first.GetName(), second.GetName());
    }
};

} // namespace gdb
