/*
 * Implements each layer of a proxied call. Each layer pushes its own tag on the way out: the proxy
 * pushes the operation and the remote reference the object id. On the UI side the local access
 * point pops the id, dispatches, and pushes the id back when a reply is expected. On return each
 * worker layer pops its tag and checks it, so a reply that names another object or operation
 * raises dio::Exception_t.
 */
#include "dio/DIO_AccessPoint.h"

#include "dio/DIO_Exception.h"
#include "dio/DIO_Stack.h"
#include "glo/GLO_Exception.h"

namespace dio {

// Kind goes first and instance last; PopObjectId pops them in reverse because the stack is last-in
// first-out.
void PushObjectId(Stack_t& stack, const ObjectId_t& id)
{
    stack.PushU32(id.kind);
    stack.PushU32(id.instance);
}

ObjectId_t PopObjectId(Stack_t& stack)
{
    ObjectId_t id{};
    id.instance = stack.PopU32();
    id.kind = stack.PopU32();
    return id;
}

UIAccessPoint_t::UIAccessPoint_t(afx::Window_t window, std::uint32_t message, const thr::Event_t& abort)
    : m_window(std::move(window)), m_message(message), m_abort(abort.Duplicate()), m_completion(false, false)
{
}

UIAccessPoint_t::UIAccessPoint_t(const UIAccessPoint_t& other)
    : m_window(other.m_window), m_message(other.m_message), m_abort(other.m_abort.Duplicate()),
      m_completion(other.m_completion.Duplicate())
{
}

UIAccessPoint_t::~UIAccessPoint_t() = default;

void UIAccessPoint_t::Call(Stack_t& stack)
{
    stack.SetCompletionEvent(&m_completion);
    // The message carries the stack's address and the completion event's address, so both must
    // stay alive until the wait below ends.
    const afx::Message_t message{m_message, reinterpret_cast<std::uintptr_t>(&stack),
                                 reinterpret_cast<std::uintptr_t>(&m_completion)};
    // A null window or a refused post throws WindowsError_t with ErrorInvalidWindowHandle before
    // any waiting is done.
    if (!m_window || !m_window->Post(message))
        throw WindowsError_t(GLO_UNIT("DIO_UIAccessPoint", 34), ErrorInvalidWindowHandle);
    std::size_t which = 0;
    try {
        // Index 0 is the completion event and index 1 the abort event; a failing wait is rethrown
        // as WindowsError_t with code 22.
        which = thr::WaitForAny({m_completion, m_abort}, thr::Infinite);
    } catch (const glo::Exception_t&) {
        throw WindowsError_t(GLO_UNIT("DIO_UIAccessPoint", 48), 22);
    }
    if (which != 0) {
        // A call left in the window's queue would later be served on a stack that is gone: it
        // is taken back. One the UI thread has taken already is being served: it ends with its
        // completion (which wins), failed or not.
        if (m_window->Retract(message))
            throw glo::Terminate_t(GLO_UNIT("DIO_UIAccessPoint", 45));
        m_completion.Wait(thr::Infinite);
    }
    // Reached only after the completion event; this pairs with the Publish that the UI side does
    // before it sets that event.
    stack.Acquire();
}

void LocalAccessPoint_t::Register(const ObjectId_t& id, ReferenceIntf_t& reference)
{
    // emplace leaves the map as it was when the id is present, so the first reference stays
    // registered and the second registration throws.
    if (!m_references.emplace(id, &reference).second)
        throw Exception_t(GLO_HERE, "object id registered twice");
}

void LocalAccessPoint_t::Unregister(const ObjectId_t& id)
{
    if (m_references.erase(id) == 0)
        throw Exception_t(GLO_HERE, "object id not registered");
}

void LocalAccessPoint_t::Call(Stack_t& stack)
{
    // The id is on top because RemoteReference_t::Dispatch pushed it last, after the proxy's
    // operation.
    const ObjectId_t id = PopObjectId(stack);
    const auto found = m_references.find(id);
    if (found == m_references.end())
        throw Exception_t(GLO_UNIT("DIO_LocalAccessPoint", 41),
                          "no object " + std::to_string(id.kind) + "/" + std::to_string(id.instance));
    // Read before dispatching: the flag decides whether the id is pushed back for the worker's
    // RemoteReference_t to check.
    const bool noReply = stack.NoReply();
    found->second->Dispatch(stack);
    if (!noReply)
        PushObjectId(stack, id);
}

void RemoteReference_t::Dispatch(Stack_t& stack)
{
    // Example: operation 5 for id {3, 1} leaves 5, then 3, then 1 on top; the UI side pops
    // instance 1, then kind 3.
    PushObjectId(stack, m_id);
    const bool noReply = stack.NoReply();
    m_accessPoint->Call(stack);
    if (noReply)
        return;
    const ObjectId_t echoed = PopObjectId(stack);
    if (echoed != m_id)
        throw Exception_t(GLO_UNIT("DIO_RemoteReference", 101), "the reply names another object");
}

void Proxy_t::Call(std::uint32_t operation, Stack_t& stack)
{
    stack.PushU32(operation);
    const bool noReply = stack.NoReply();
    m_reference->Dispatch(stack);
    if (noReply)
        return;
    // The reply must carry the same operation number on top; any other number means the reply
    // belongs to another call.
    if (stack.PopU32() != operation)
        throw Exception_t(GLO_UNIT("DIO_Proxy", 62), "the reply names another operation");
}

void SignalCompletion(Stack_t& stack, thr::Event_t& completion)
{
    thr::Event_t own = completion.Duplicate();
    // Publish comes before Set, so everything the UI thread wrote to the stack is released before
    // the worker can wake and Acquire it.
    stack.Publish();
    own.Set();
}

void UIServer_t::Serve(Stack_t* stack, thr::Event_t* completion)
{
    // These null checks throw before the call runs, and no completion is signalled for them.
    if (stack == nullptr)
        throw Exception_t(GLO_UNIT("DIO_UIServer", 47), "a call without stack");
    if (completion == nullptr)
        throw Exception_t(GLO_UNIT("DIO_UIServer", 51), "a call without completion event");
    // The flag is taken before the call runs, because it decides whether completion is signalled
    // on both the failing path and the succeeding path.
    const bool noReply = stack->NoReply();
    try {
        m_accessPoint->Call(*stack);
    } catch (...) {
        // The worker waits for this call; it finds no proper reply on its stack and fails.
        if (!noReply)
            SignalCompletion(*stack, *completion);
        throw;
    }
    // The worker owns the stack again from here on: nothing touches it after the signal.
    if (!noReply)
        SignalCompletion(*stack, *completion);
}

} // namespace dio
