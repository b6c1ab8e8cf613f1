#pragma once
// The first page: what the wizard does, and Next.

#include "app/qt/PropertyPage.h"

namespace app {

inline constexpr std::uint32_t WelcomePageTemplate = 130;
// Texts the template held: the heading and the introduction.
inline constexpr std::uint32_t WelcomeHeadingString = 9710;
inline constexpr std::uint32_t WelcomeTextString = 9711;

class WelcomePage_t : public PropertyPage_t {
public:
    WelcomePage_t();
    // Next only.
    bool OnSetActive() override;

protected:
    void BuildLayout() override;
};

} // namespace app
