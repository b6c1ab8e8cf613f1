#pragma once
// The program's help: topics of the language module shown in a window beside the wizard, one
// topic a wizard page (by the page's layout id), the contents and the command line. The window
// stays open while the wizard goes on; asking for help again shows it at the new topic.

#include <QDialog>
#include <QTextBrowser>

#include <cstdint>

class QPushButton;

namespace app {

inline constexpr std::uint32_t HelpWindowTemplate = 138;
// Topics that are no page: the contents (the frame's layout id) and the command line (the id of
// the usage).
inline constexpr std::uint32_t HelpContentsTopic = 129;
inline constexpr std::uint32_t CommandLineHelpTopic = 2028;
// The resource type of the topics: HTML in UTF-8.
inline constexpr const char* HelpTopicType = "HTML";
inline constexpr unsigned ItemHelpText = 1030;
inline constexpr unsigned ItemHelpContents = 1031;
inline constexpr unsigned ItemHelpBack = 1032;
inline constexpr unsigned ItemHelpForward = 1033;
inline constexpr std::uint32_t HelpTitleString = 9725;
inline constexpr std::uint32_t HelpContentsCaptionString = 9726;
inline constexpr std::uint32_t HelpForwardCaptionString = 9727;

// The topic's page as the window shows it; links between topics read "help:<topic>".
class HelpBrowser_t : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

class HelpWindow_t : public QDialog {
public:
    explicit HelpWindow_t(QWidget& owner);

    // Shows the topic; a topic the language module lacks shows the contents.
    void ShowTopic(std::uint32_t topic);
    // The topic shown.
    std::uint32_t GetTopic() const;

private:
    HelpBrowser_t* m_text = nullptr;
};

// The help window of the owner's window (made the first time), shown and raised at the topic.
HelpWindow_t& ShowHelp(QWidget& owner, std::uint32_t topic);

// The topic's address for links and the window.
QUrl HelpTopicUrl(std::uint32_t topic);

} // namespace app
