#pragma once
// What our layouts of the wizard's templates share: a page's heading and its texts.

#include <QString>

#include <cstdint>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace app {

// The text of a string of the language module.
QString Text(std::uint32_t id);
// A page's bold heading at the top of its layout.
QLabel* AddHeading(QWidget& page, QVBoxLayout& layout, std::uint32_t textId);
// A word-wrapped plain text of the layout, with the control id when it has one.
QLabel* AddText(QWidget& page, QVBoxLayout& layout, const QString& text, unsigned id = 0);

} // namespace app
