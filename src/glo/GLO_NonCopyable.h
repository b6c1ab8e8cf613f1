#pragma once

namespace glo {

// A base that makes a class impossible to copy (handles, threads, progress records).
class NonCopyable_t {
protected:
    NonCopyable_t() = default;
    ~NonCopyable_t() = default;

public:
    NonCopyable_t(const NonCopyable_t&) = delete;
    NonCopyable_t& operator=(const NonCopyable_t&) = delete;
};

} // namespace glo
