/*
 * Shows help topics, stored as custom resources of the language module, in a window that is not
 * modal. Topics are addressed as "help:<number>" URLs: HelpTopicUrl builds them, TopicOf reads
 * them back, and HelpBrowser_t::loadResource serves only such addresses that name an existing
 * topic, decoding their bytes as UTF-8 HTML. HelpWindow_t pairs the browser with Contents, Back,
 * Forward and Close buttons, and the Back and Forward buttons are enabled as the browser's history
 * allows. ShowHelp reuses a help window already attached to the owner's top-level window and
 * creates one only when none is found.
 */
#include "app/qt/HelpWindow.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "app/qt/AboutDialog.h"
#include "app/qt/PageLayouts.h"
#include "app/qt/WizardSheet.h"
#include "win/WIN_ResourceModule.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr const char* HelpScheme = "help";
// The caption the progress dialog's button takes once it is done.
constexpr std::uint32_t CloseCaptionString = 5885;
constexpr int HelpWidth = 560;
constexpr int HelpHeight = 520;

bool HasTopic(std::uint32_t topic)
{
    // Only the presence of the topic is checked here; loadResource loads the bytes later.
    return win::LanguageModule().FindCustom(HelpTopicType, topic).has_value();
}

// The topic an address names, 0 for none.
std::uint32_t TopicOf(const QUrl& url)
{
    if (url.scheme() != QLatin1String(HelpScheme))
        return 0;
    bool number = false;
    // A path that is not a number, such as "help:intro", gives 0, as does "help:0", and callers
    // treat 0 as no topic.
    const std::uint32_t topic = url.path().toUInt(&number);
    return number ? topic : 0;
}

QPushButton* AddButton(QWidget& window, QHBoxLayout& row, const QString& caption, unsigned id)
{
    auto* button = new QPushButton(caption, &window);
    afx::SetControlId(*button, id);
    // Not auto-default, so getting focus never makes one of these buttons the one Enter presses.
    button->setAutoDefault(false);
    row.addWidget(button);
    return button;
}

} // namespace

QUrl HelpTopicUrl(std::uint32_t topic)
{
    QUrl url;
    url.setScheme(QLatin1String(HelpScheme));
    url.setPath(QString::number(topic));
    return url;
}

QVariant HelpBrowser_t::loadResource(int type, const QUrl& name)
{
    // Only the topics of the language module: nothing from the file system or the network.
    const std::uint32_t topic = TopicOf(name);
    // Images, style sheets and every other resource type get an empty result, as do addresses
    // outside the help scheme and topics the module lacks.
    if (type != QTextDocument::HtmlResource || topic == 0 || !HasTopic(topic))
        return {};
    const std::span<const unsigned char> bytes = win::LoadCustomResource(topic, HelpTopicType);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

HelpWindow_t::HelpWindow_t(QWidget& owner) : QDialog(&owner, Qt::Window)
{
    setWindowTitle(Text(HelpTitleString));
    setWindowIcon(ApplicationIconOf());
    auto* layout = new QVBoxLayout(this);
    m_text = new HelpBrowser_t(this);
    afx::SetControlId(*m_text, ItemHelpText);
    // Links are not handed to the system; each one stays in the browser and goes through
    // loadResource.
    m_text->setOpenExternalLinks(false);
    layout->addWidget(m_text, 1);

    auto* row = new QHBoxLayout;
    QPushButton* contents = AddButton(*this, *row, Text(HelpContentsCaptionString), ItemHelpContents);
    QPushButton* back = AddButton(*this, *row, Text(BackCaptionString), ItemHelpBack);
    QPushButton* forward = AddButton(*this, *row, Text(HelpForwardCaptionString), ItemHelpForward);
    row->addStretch(1);
    QPushButton* close = AddButton(*this, *row, Text(CloseCaptionString), afx::IdCancel);
    layout->addLayout(row);
    // Both start disabled until the browser reports history through backwardAvailable and
    // forwardAvailable.
    back->setEnabled(false);
    forward->setEnabled(false);
    afx::SetTemplateId(*this, HelpWindowTemplate);
    resize(HelpWidth, HelpHeight);

    QObject::connect(contents, &QPushButton::clicked, this, [this] { ShowTopic(HelpContentsTopic); });
    QObject::connect(back, &QPushButton::clicked, m_text, &QTextBrowser::backward);
    QObject::connect(forward, &QPushButton::clicked, m_text, &QTextBrowser::forward);
    QObject::connect(m_text, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    QObject::connect(m_text, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    // reject only hides the window, so ShowHelp finds it again as a child and brings it back with
    // its history.
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void HelpWindow_t::ShowTopic(std::uint32_t topic)
{
    // An unknown topic falls back to the contents topic instead of showing an empty page.
    if (!HasTopic(topic))
        topic = HelpContentsTopic;
    m_text->setSource(HelpTopicUrl(topic), QTextDocument::HtmlResource);
}

std::uint32_t HelpWindow_t::GetTopic() const
{
    return TopicOf(m_text->source());
}

HelpWindow_t& ShowHelp(QWidget& owner, std::uint32_t topic)
{
    QWidget* window = owner.window();
    // Only direct children of the top-level window are searched, so one help window serves every
    // widget in that window.
    auto* help = window->findChild<HelpWindow_t*>(QString(), Qt::FindDirectChildrenOnly);
    if (help == nullptr)
        help = new HelpWindow_t(*window);
    help->ShowTopic(topic);
    // Showing, raising and activating together bring back a window that was hidden or covered.
    help->show();
    help->raise();
    help->activateWindow();
    return *help;
}

} // namespace app
