#pragma once
// The send-or-receive page: the direction of the transfer, kept as "XferDirection".

#include "app/Registry.h"
#include "app/qt/PropertyPage.h"

namespace app {

inline constexpr std::uint32_t SendOrReceivePageTemplate = 136;
inline constexpr unsigned ItemReceive = 1012;
inline constexpr unsigned ItemSend = 1013;
inline constexpr unsigned ItemDirectionText = 1017;
inline constexpr std::uint32_t SendOrReceiveHeadingString = 9714;
inline constexpr std::uint32_t ReceiveCaptionString = 9715;
inline constexpr std::uint32_t SendCaptionString = 9716;

class SendOrReceivePage_t : public PropertyPage_t {
public:
    // The direction starts as the setting holds it.
    SendOrReceivePage_t();

    bool OnInitDialog() override;
    // Send is offered only for a receiver with image transfer and a writable image (string
    // 2040); otherwise receive is chosen (string 2039).
    bool OnSetActive() override;
    // Stores the chosen direction at once.
    int OnWizardNext() override;

    Registry_t::XferDirection_t GetDirection() const noexcept { return m_direction; }

protected:
    void BuildLayout() override;
    // The direction to the radio buttons (saving false) or back from them; a direction other
    // than receive or send, or no button checked, fails glo::Verify.
    void DoDataExchange(bool saving);

private:
    Registry_t::XferDirection_t m_direction;
};

} // namespace app
