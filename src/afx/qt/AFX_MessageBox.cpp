/*
 * Builds a QMessageBox from a framework box type. Bits 0xF0 choose the icon, MessageBoxButtons
 * gives the button ids, and bits 8 to 11 give the default button's index. Each button maps back to
 * its id, so the clicked one becomes the answer. Off the user interface thread no widget is built,
 * and the box's cautious answer is printed and returned instead.
 */
#include "afx/qt/AFX_MessageBox.h"

#include "afx/qt/AFX_Text.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <map>

namespace afx {

namespace {

// Strings of the buttons Qt has no standard button for.
constexpr std::uint32_t TryAgainString = 9704;
constexpr std::uint32_t ContinueString = 9705;

class Box_t : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // When false, both Escape and the window's close request are ignored, so the box ends only
    // through a button.
    bool escapeAllowed = true;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !escapeAllowed)
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!escapeAllowed) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

std::string Caption()
{
    try {
        // Any failure reading the product name falls back to a fixed caption.
        return glo::GetApplicationInfo().GetProductName();
    } catch (...) {
        return "Picora";
    }
}

QString ButtonText(std::uint32_t id, const char* fallback)
{
    // Only glo::Exception_t from the string lookup is caught; the Latin-1 fallback keeps its
    // mnemonic ampersand.
    try {
        return ToQString(glo::StringResource_t(id, GLO_HERE).GetText());
    } catch (const glo::Exception_t&) {
        return QString::fromLatin1(fallback);
    }
}

} // namespace

bool OnUserInterfaceThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // A plain QCoreApplication, one without widgets, counts as having no user interface thread.
    return qobject_cast<const QApplication*>(application) != nullptr &&
           QThread::currentThread() == application->thread();
}

int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId)
{
    return ShowMessageBox(text, type, helpId, std::string());
}

int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t, const std::string& caption)
{
    if (!OnUserInterfaceThread()) {
        std::fprintf(stderr, "%s\n", glo::ToTerminal(text).c_str());
        // A question answered unasked says so.
        if (MessageBoxButtons(type).size() > 1)
            std::fprintf(stderr, "%s\n", glo::ToTerminal(UnaskedAnswerText(type)).c_str());
        std::fflush(stderr);
        return CautiousAnswer(type);
    }

    // The active modal dialog is preferred so the box stacks above it, then the active window;
    // with neither, the box has no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    Box_t box(parent);
    box.setWindowTitle(ToQString(caption.empty() ? Caption() : caption));
    box.setText(ToQString(text));
    switch (type & 0xF0) {
    case MbIconError: box.setIcon(QMessageBox::Critical); break;
    case MbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case MbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case MbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }

    static const std::map<int, QMessageBox::StandardButton> standard{
        {IdOk, QMessageBox::Ok}, {IdCancel, QMessageBox::Cancel}, {IdAbort, QMessageBox::Abort},
        {IdRetry, QMessageBox::Retry}, {IdIgnore, QMessageBox::Ignore},       {IdYes, QMessageBox::Yes},
        {IdNo, QMessageBox::No},
    };
    const std::vector<int> ids = MessageBoxButtons(type);
    std::map<QAbstractButton*, int> answers;
    std::vector<QAbstractButton*> buttons;
    for (int id : ids) {
        QAbstractButton* button = nullptr;
        // Try Again and Continue are custom buttons whose text comes from the string table; every
        // other id must be a key of the standard map.
        if (id == IdTryAgain)
            button = box.addButton(ButtonText(TryAgainString, "&Try Again"), QMessageBox::AcceptRole);
        else if (id == IdContinue)
            button = box.addButton(ButtonText(ContinueString, "&Continue"), QMessageBox::AcceptRole);
        else
            button = box.addButton(standard.at(id));
        // The object name holds the answer's id in decimal, so the button can be found by id.
        button->setObjectName(QString::number(id));
        answers[button] = id;
        buttons.push_back(button);
    }
    // A type with 0x100 in these bits picks index 1, the second button; an index past the last
    // button falls back to the first.
    const std::size_t defaultIndex = (type >> 8) & 0xF;
    if (auto* push = qobject_cast<QPushButton*>(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]))
        box.setDefaultButton(push);

    // Escape: Cancel where there is one, OK alone; the rest cannot be escaped.
    QAbstractButton* escape = nullptr;
    for (QAbstractButton* button : buttons)
        if (answers[button] == IdCancel)
            escape = button;
    // A box with a single button, such as OK alone, escapes through it.
    if (escape == nullptr && ids.size() == 1)
        escape = buttons.front();
    box.escapeAllowed = escape != nullptr;
    if (escape != nullptr)
        box.setEscapeButton(escape);

    box.exec();
    const auto found = answers.find(box.clickedButton());
    if (found != answers.end())
        return found->second;
    // With no clicked button, the answer is the escape button's id, or CautiousAnswer when the box
    // has none.
    return escape != nullptr ? answers[escape] : CautiousAnswer(type);
}

} // namespace afx
