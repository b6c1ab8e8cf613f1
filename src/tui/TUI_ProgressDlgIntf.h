#pragma once
// What a worker may do to its progress dialog and to the dialog's message box.

#include "afx/AFX_MessageBoxTypes.h"

#include <cstdint>
#include <string>

namespace tui {

// Dialog items of the transfer dialogs.
inline constexpr std::uint32_t ItemProgressBar = 5880;
inline constexpr std::uint32_t ItemPercentText = 5881;
inline constexpr std::uint32_t ItemStatusText = 5882;
inline constexpr std::uint32_t ItemDetailText = 5883;
inline constexpr std::uint32_t ItemCancel = 2;

// Dialog results.
using afx::IdCancel;
using afx::IdOk;

class ProgressDlgIntf_t {
public:
    virtual ~ProgressDlgIntf_t() = default;
    virtual void SetItemText(std::uint32_t item, const std::string& text) = 0;
    virtual void SetPos(std::uint32_t position) = 0;
    virtual void SetTitle(const std::string& text) = 0;
    virtual void HideProgress() = 0;
    virtual void StartIndefinite() = 0;
    virtual void StopIndefinite() = 0;
    virtual void DisableCancel() = 0;
    virtual void EnableCancel() = 0;
    virtual void SetDone() = 0;
    virtual void Close() = 0;
};

// Message box types.
using afx::MbIconError;
using afx::MbIconWarning;
using afx::MbOk;

class MessageBoxIntf_t {
public:
    virtual ~MessageBoxIntf_t() = default;
    // The button the user chose.
    virtual int Show(const std::string& text, std::uint32_t type, std::uint32_t helpId) = 0;
    // Returns before the user has answered.
    virtual void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) = 0;
    // Show with the box titled `caption` in place of the application's name.
    virtual int ShowCaptioned(const std::string& caption, const std::string& text, std::uint32_t type,
                              std::uint32_t helpId) = 0;
};

} // namespace tui
