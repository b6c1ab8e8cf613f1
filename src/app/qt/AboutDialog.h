#pragma once
// The About box: the product and its version, the legal notice, and the build notes of
// internal builds.

#include <QDialog>
#include <QIcon>

#include <cstdint>

namespace app {

inline constexpr std::uint32_t AboutDialogTemplate = 100;
inline constexpr unsigned ItemAboutVersion = 1004;
inline constexpr unsigned ItemAboutNotice = 1005;
inline constexpr unsigned ItemAboutBuild = 1006;
inline constexpr std::uint32_t ApplicationIcon = 128;
// The one-line legal notice, built into the program.
inline constexpr const char* LegalNotice = "Copyright (C) 2005 Korvel. All rights reserved.";

class AboutDialog_t : public QDialog {
public:
    explicit AboutDialog_t(QWidget* parent);
    // Initialisation, then the modal loop until OK.
    int DoModal();

protected:
    virtual bool OnInitDialog();
};

// Icon 128 of the language module; a null icon when it has none.
QIcon ApplicationIconOf();

} // namespace app
