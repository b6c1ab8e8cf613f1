#pragma once
// No exception may cross Qt's event loop. Every handler of ours runs its work through Guard:
// a failure goes to the innermost modal run (which ends and raises it once its loop has
// returned); with none running it waits for TakePendingFailure.

#include <exception>
#include <functional>

namespace afx {

void Guard(const std::function<void()>& work) noexcept;

// Catches the failures of the handlers while a modal loop runs; scopes nest.
class ModalFailureScope_t {
public:
    explicit ModalFailureScope_t(std::function<void(std::exception_ptr)> catcher);
    ~ModalFailureScope_t();
    ModalFailureScope_t(const ModalFailureScope_t&) = delete;
    ModalFailureScope_t& operator=(const ModalFailureScope_t&) = delete;

private:
    friend void Guard(const std::function<void()>& work) noexcept;

    std::function<void(std::exception_ptr)> m_catcher;
    ModalFailureScope_t* m_outer;
};

// The first failure raised while no modal run was catching, or null; it is forgotten.
std::exception_ptr TakePendingFailure();

} // namespace afx
