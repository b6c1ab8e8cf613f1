/*
 * Carries progress-dialog and message-box calls from the worker to the UI thread on a dio stack.
 * Each proxy method pushes its arguments and calls Call with an operation code. On the UI side,
 * each reference's Dispatch pops the operation, pops the arguments in the reverse of their push
 * order, and refuses leftovers. It then runs the operation on the real object and pushes the
 * operation back as the reply. One-way message boxes signal completion before the box is shown, so
 * no reply is ever written.
 */
#include "tui/TUI_Proxy.h"

#include "dio/DIO_Exception.h"
#include "dio/DIO_Stack.h"
#include "thr/THR_Event.h"

namespace tui {

namespace {

void RequireEmpty(const dio::Stack_t& stack)
{
    // Leftover arguments mean the proxy and the reference disagree on the call's layout.
    if (!stack.Empty())
        throw dio::Exception_t(GLO_HERE, "the call carries more arguments than its operation takes");
}

} // namespace

void ProxyProgressDlg_t::SetItemText(std::uint32_t item, const std::string& text)
{
    dio::Stack_t stack;
    // The item is pushed before the text, so Dispatch pops the text first.
    stack.PushU32(item);
    stack.PushText(text);
    Call(OpSetItemText, stack);
}

void ProxyProgressDlg_t::SetPos(std::uint32_t position)
{
    dio::Stack_t stack;
    stack.PushU32(position);
    Call(OpSetPos, stack);
}

void ProxyProgressDlg_t::SetTitle(const std::string& text)
{
    dio::Stack_t stack;
    stack.PushText(text);
    Call(OpSetTitle, stack);
}

// Used by every operation that takes no arguments; the stack holds only what Call adds.
void ProxyProgressDlg_t::Simple(std::uint32_t operation)
{
    dio::Stack_t stack;
    Call(operation, stack);
}

int ProxyMessageBox_t::Show(const std::string& text, std::uint32_t type, std::uint32_t helpId)
{
    dio::Stack_t stack;
    stack.PushText(text);
    stack.PushU32(type);
    stack.PushU32(helpId);
    Call(OpShow, stack);
    // The reply carries the button id, which is popped once Call returns.
    return static_cast<int>(stack.PopU32());
}

int ProxyMessageBox_t::ShowCaptioned(const std::string& caption, const std::string& text, std::uint32_t type,
                                     std::uint32_t helpId)
{
    dio::Stack_t stack;
    // The caption goes first, so Dispatch pops it last, after Show's arguments.
    stack.PushText(caption);
    stack.PushText(text);
    stack.PushU32(type);
    stack.PushU32(helpId);
    Call(OpShowCaptioned, stack);
    return static_cast<int>(stack.PopU32());
}

void ProxyMessageBox_t::ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId)
{
    dio::Stack_t stack;
    // Set before the call; Dispatch refuses OpShowAsync without this flag.
    stack.SetNoReply(true);
    stack.PushText(text);
    stack.PushU32(type);
    stack.PushU32(helpId);
    Call(OpShowAsync, stack);
}

void ProgressDlgRef_t::DispatchConst(dio::Stack_t&)
{
    // Every operation changes the dialog, so a constant call is always refused.
    throw dio::Exception_t(GLO_HERE, "the progress dialog has no constant operations");
}

void ProgressDlgRef_t::Dispatch(dio::Stack_t& stack)
{
    const std::uint32_t operation = stack.PopU32();
    switch (operation) {
    case OpSetItemText: {
        std::string text = stack.PopText();
        // Popped in the reverse order of ProxyProgressDlg_t::SetItemText's pushes.
        const std::uint32_t item = stack.PopU32();
        RequireEmpty(stack);
        m_dialog->SetItemText(item, text);
        break;
    }
    case OpSetPos: {
        const std::uint32_t position = stack.PopU32();
        RequireEmpty(stack);
        m_dialog->SetPos(position);
        break;
    }
    case OpSetTitle: {
        std::string text = stack.PopText();
        RequireEmpty(stack);
        m_dialog->SetTitle(text);
        break;
    }
    case OpHideProgress:
    case OpStartIndefinite:
    case OpStopIndefinite:
    case OpDisableCancel:
    case OpEnableCancel:
    case OpSetDone:
    case OpClose:
        RequireEmpty(stack);
        // All seven operations take no arguments, so one emptiness check covers them. The inner
        // default can only be OpClose, since the outer cases admit nothing else.
        switch (operation) {
        case OpHideProgress: m_dialog->HideProgress(); break;
        case OpStartIndefinite: m_dialog->StartIndefinite(); break;
        case OpStopIndefinite: m_dialog->StopIndefinite(); break;
        case OpDisableCancel: m_dialog->DisableCancel(); break;
        case OpEnableCancel: m_dialog->EnableCancel(); break;
        case OpSetDone: m_dialog->SetDone(); break;
        default: m_dialog->Close(); break;
        }
        break;
    default:
        // An unknown operation fails before the dialog is touched.
        throw dio::Exception_t(GLO_HERE, "unknown operation " + std::to_string(operation));
    }
    // The operation is echoed back as the reply.
    stack.PushU32(operation);
}

void MessageBoxRef_t::Dispatch(dio::Stack_t& stack)
{
    const std::uint32_t operation = stack.PopU32();
    // Checked before anything is popped, so a foreign call leaves its arguments unread.
    if (operation != OpShow && operation != OpShowAsync && operation != OpShowCaptioned)
        throw dio::Exception_t(GLO_HERE, "unknown operation " + std::to_string(operation));
    const std::uint32_t helpId = stack.PopU32();
    const std::uint32_t type = stack.PopU32();
    std::string text = stack.PopText();
    // Only OpShowCaptioned carries a caption; for the others it stays empty.
    const std::string caption = operation == OpShowCaptioned ? stack.PopText() : std::string();
    RequireEmpty(stack);
    // Read before any reply is pushed onto the stack.
    const bool noReply = stack.NoReply();
    if (operation == OpShow) {
        stack.PushU32(static_cast<std::uint32_t>(m_box->Show(text, type, helpId)));
    } else if (operation == OpShowCaptioned) {
        stack.PushU32(static_cast<std::uint32_t>(m_box->ShowCaptioned(caption, text, type, helpId)));
    } else {
        // The worker goes on at once; it does not wait for the user's answer.
        // Nothing may touch the stack after the worker goes on, so a reply is never made.
        thr::Event_t* completion = stack.CompletionEvent();
        // A one-way call must carry both the flag and a completion event.
        if (completion == nullptr || !noReply)
            throw dio::Exception_t(GLO_HERE, "a one-way call without its one-way flag");
        // Signalled before the box is shown, so the worker is released while the box waits for the
        // user; the return skips the reply.
        dio::SignalCompletion(stack, *completion);
        m_box->ShowAsync(text, type, helpId);
        return;
    }
    // With OpShow or OpShowCaptioned the button id is already on the stack; the operation is
    // pushed above it only when a reply is expected.
    if (!noReply)
        stack.PushU32(operation);
}

} // namespace tui
