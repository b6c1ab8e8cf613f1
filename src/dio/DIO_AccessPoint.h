#pragma once
// Object ids, references and access points of the worker-to-UI marshalling. A worker's proxy
// packs a call into a dio::Stack_t; its remote reference adds the object id; the worker's
// UIAccessPoint_t posts the stack to the window and waits for the UI thread or the abort
// event. On the UI thread the window hands the stack to its UIServer_t, whose
// LocalAccessPoint_t finds the target's reference and runs the call.

#include "afx/AFX_MessageQueue.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <map>

namespace dio {

class Stack_t;

// The private message that carries a proxied call (WM_APP + 1).
inline constexpr std::uint32_t ProxyMessage = 0x8001;

struct ObjectId_t {
    std::uint32_t kind;
    std::uint32_t instance;
    auto operator<=>(const ObjectId_t&) const = default;
};

inline constexpr std::uint32_t KindMessageBox = 1;
inline constexpr std::uint32_t KindFatalDialog = 2;
inline constexpr std::uint32_t KindProgressDlg = 3;

void PushObjectId(Stack_t& stack, const ObjectId_t& id);
ObjectId_t PopObjectId(Stack_t& stack);

class AccessPointIntf_t {
public:
    virtual ~AccessPointIntf_t() = default;
    virtual void Call(Stack_t& stack) = 0;
};

// The worker's side: posts to the window and waits.
class UIAccessPoint_t : public AccessPointIntf_t {
public:
    // Keeps a duplicate of the abort event; the completion event is new (auto-reset).
    UIAccessPoint_t(afx::Window_t window, std::uint32_t message, const thr::Event_t& abort);
    // A copy holds duplicates of both events: it shares the completion event with the original.
    UIAccessPoint_t(const UIAccessPoint_t& other);
    UIAccessPoint_t& operator=(const UIAccessPoint_t&) = delete;
    ~UIAccessPoint_t() override;

    // Posts the call and waits for its completion or for the abort event; when both are set
    // the completion counts. Abort: glo::Terminate_t, after the call is taken back from the
    // window's queue; a call the UI thread is serving already is waited for. A refused post:
    // dio::WindowsError_t.
    void Call(Stack_t& stack) override;

    thr::Event_t& AbortEvent() noexcept { return m_abort; }
    const afx::Window_t& Window() const noexcept { return m_window; }
    std::uint32_t Message() const noexcept { return m_message; }

private:
    afx::Window_t m_window;
    std::uint32_t m_message;
    thr::Event_t m_abort;
    thr::Event_t m_completion;
};

class ReferenceIntf_t {
public:
    virtual ~ReferenceIntf_t() = default;
    virtual void DispatchConst(Stack_t& stack) = 0;
    virtual void Dispatch(Stack_t& stack) = 0;
};

// The UI side: the registered references by object id (not owned).
class LocalAccessPoint_t : public AccessPointIntf_t {
public:
    // An id already taken raises dio::Exception_t.
    void Register(const ObjectId_t& id, ReferenceIntf_t& reference);
    void Unregister(const ObjectId_t& id);
    void Clear() noexcept { m_references.clear(); }

    void Call(Stack_t& stack) override;

private:
    std::map<ObjectId_t, ReferenceIntf_t*> m_references;
};

// The worker's reference to one UI object.
class RemoteReference_t : public ReferenceIntf_t {
public:
    RemoteReference_t(const ObjectId_t& id, AccessPointIntf_t& accessPoint) : m_id(id), m_accessPoint(&accessPoint) {}
    void DispatchConst(Stack_t& stack) override { Dispatch(stack); }
    void Dispatch(Stack_t& stack) override;

private:
    ObjectId_t m_id;
    AccessPointIntf_t* m_accessPoint;
};

// The common call step of every proxy.
class Proxy_t {
public:
    explicit Proxy_t(ReferenceIntf_t& reference) : m_reference(&reference) {}
    void Call(std::uint32_t operation, Stack_t& stack);

private:
    ReferenceIntf_t* m_reference;
};

// Completes a call: the UI side's last touch of the worker's stack and event. The worker may
// free both the moment the event is set, so the event is set through a duplicate of its own.
void SignalCompletion(Stack_t& stack, thr::Event_t& completion);

// The window's handler of the private message.
class UIServer_t {
public:
    explicit UIServer_t(LocalAccessPoint_t& accessPoint) : m_accessPoint(&accessPoint) {}
    virtual ~UIServer_t() = default;
    virtual void Serve(Stack_t* stack, thr::Event_t* completion);

private:
    LocalAccessPoint_t* m_accessPoint;
};

} // namespace dio
