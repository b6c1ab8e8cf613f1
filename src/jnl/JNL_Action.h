#pragma once
// A recorded change that can perform its inverse. Transactions are bracketed in a
// journal by start and end markers, which are actions too.

namespace jnl {

class Action_t {
public:
    virtual ~Action_t() = default;
    // Performs the inverse of the recorded change.
    virtual void Apply() = 0;
    virtual bool IsTransactionEnd() const { return false; }
    virtual bool IsTransactionStart() const { return false; }
    // A heap copy owned by the caller.
    virtual Action_t* Clone() const = 0;

protected:
    Action_t() = default;
    Action_t(const Action_t&) = default;
    Action_t& operator=(const Action_t&) = default;
};

} // namespace jnl
