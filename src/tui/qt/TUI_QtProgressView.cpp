#include "tui/qt/TUI_QtProgressView.h"

#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "afx/qt/AFX_Text.h"
#include "dio/DIO_AccessPoint.h"
#include "glo/GLO_Exception.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/qt/TUI_IndefiniteProgressCtrl.h"
#include "tui/qt/TUI_Layouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tui {

int ProxyEventType()
{
    static_assert(dio::ProxyMessage >= QEvent::User && dio::ProxyMessage <= QEvent::MaxUser);
    return static_cast<int>(dio::ProxyMessage);
}

ProgressWindow_t::ProgressWindow_t(QtProgressView_t& view)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_view(view)
{
    setModal(true);
}

bool ProgressWindow_t::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(ProxyEventType())) {
        m_view.OnProxyEvent();
        return true;
    }
    return QDialog::event(event);
}

void ProgressWindow_t::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) {
            m_view.ActOnUser(&ModalHost_t::OnCancel);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_view.ActOnUser(&ModalHost_t::OnOK);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow_t::closeEvent(QCloseEvent* event)
{
    // The dialog decides whether it ends; the window never closes itself.
    event->ignore();
    m_view.ActOnUser(&ModalHost_t::OnCancel);
}

void ProgressWindow_t::accept()
{
    m_view.ActOnUser(&ModalHost_t::OnOK);
}

void ProgressWindow_t::reject()
{
    m_view.ActOnUser(&ModalHost_t::OnCancel);
}

QtProgressView_t::QtProgressView_t(const ViewSpec_t& spec) : m_window(std::make_unique<ProgressWindow_t>(*this))
{
    BuildProgressLayout(*m_window, spec.templateId, spec.indefinite == 1);
    afx::InitControlMember(*m_window, ItemProgressBar, m_bar);
    afx::InitControlMember(*m_window, ItemCancel, m_cancel);
    QObject::connect(m_cancel.Get(), &QPushButton::clicked, m_window.get(), [this] { ActOnUser(&ModalHost_t::OnCancel); });
    m_showTimer.setSingleShot(true);
    QObject::connect(&m_showTimer, &QTimer::timeout, m_window.get(), [this] { OnShowTimer(); });
    m_positionTimer.setSingleShot(true);
    m_positionTimer.setInterval(PositionFrameMs);
    QObject::connect(&m_positionTimer, &QTimer::timeout, m_window.get(), [this] { m_bar->setValue(m_position); });
}

QtProgressView_t::~QtProgressView_t()
{
    m_showTimer.stop();
    m_positionTimer.stop();
}

IndefiniteProgressCtrl_t* QtProgressView_t::Bands() const noexcept
{
    return dynamic_cast<IndefiniteProgressCtrl_t*>(m_bar.Get());
}

void QtProgressView_t::SetItemText(std::uint32_t item, const std::string& text)
{
    auto* label = dynamic_cast<QLabel*>(afx::FindControl(*m_window, item));
    if (label == nullptr)
        throw glo::Assert_t(GLO_HERE);
    label->setText(afx::ToQString(text));
}

void QtProgressView_t::SetPos(std::uint32_t position)
{
    // The bar's range is 0 to 100; the control holds a position beyond it at its end. The bar
    // redraws itself at once when it moves, so moves are gathered and shown a frame later: the
    // worker, which waits for each call, never waits for a drawing.
    m_position = static_cast<int>(std::min<std::uint32_t>(position, 100));
    if (!m_positionTimer.isActive())
        m_positionTimer.start();
}

void QtProgressView_t::SetTitle(const std::string& text)
{
    m_window->setWindowTitle(afx::ToQString(text));
}

void QtProgressView_t::ShowCheckBox(std::uint32_t item, const std::string& text, bool checked,
                                    std::function<void(bool checked)> toggled)
{
    auto* box = new QCheckBox(afx::ToQString(text), m_window.get());
    afx::SetControlId(*box, item);
    box->setChecked(checked);
    auto* layout = qobject_cast<QVBoxLayout*>(m_window->layout());
    glo::Verify(layout != nullptr, GLO_HERE);
    // The last two rows are the gap and the buttons.
    layout->insertWidget(std::max(0, layout->count() - 2), box);
    QObject::connect(box, &QCheckBox::toggled, m_window.get(), [toggled](bool on) {
        if (toggled)
            toggled(on);
    });
}

void QtProgressView_t::SetCheckBox(std::uint32_t item, bool checked)
{
    if (auto* box = qobject_cast<QCheckBox*>(afx::FindControl(*m_window, item))) {
        // The dialog already holds the state: no news back to it.
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

void QtProgressView_t::HideProgress()
{
    m_bar->hide();
}

void QtProgressView_t::SetBandsRunning(bool running)
{
    if (IndefiniteProgressCtrl_t* bands = Bands())
        bands->SetRunning(running);
}

void QtProgressView_t::SetCancelEnabled(bool enabled)
{
    m_cancel->setEnabled(enabled);
    // The close box comes and goes with Cancel.
    const bool visible = m_window->isVisible();
    const QPoint place = m_window->pos();
    m_window->setWindowFlag(Qt::WindowCloseButtonHint, enabled);
    if (visible) {
        m_window->move(place);
        m_window->show();
    }
}

void QtProgressView_t::SetCancelCaption(const std::string& caption)
{
    m_cancel->setText(afx::ToQString(caption));
}

void QtProgressView_t::Collapse()
{
    m_window->hide();
}

void QtProgressView_t::Show()
{
    m_window->adjustSize();
    // Centred on the window the user works in, or on the screen.
    QRect area;
    QWidget* over = QApplication::activeWindow();
    if (over != nullptr && over != m_window.get() && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        m_window->move(area.center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QtProgressView_t::FocusCancel()
{
    // The dialog is done: the bar stands where the work ended at once, not a frame later.
    ShowPosition();
    m_cancel->setFocus(Qt::OtherFocusReason);
}

void QtProgressView_t::ShowPosition()
{
    if (m_positionTimer.isActive()) {
        m_positionTimer.stop();
        m_bar->setValue(m_position);
    }
}

void QtProgressView_t::Ended(int)
{
    m_showTimer.stop();
    // The bar takes its last position hidden: a drawing nobody would see is not made.
    m_window->hide();
    ShowPosition();
}

void QtProgressView_t::Act(void (ModalHost_t::*handler)())
{
    ModalHost_t* host = m_host;
    if (host == nullptr || m_failure)
        return;
    afx::Guard([host, handler] { (host->*handler)(); });
    if (m_loop != nullptr && m_host != nullptr && (m_failure || m_host->HasEnded()))
        m_loop->exit();
}

void QtProgressView_t::OnProxyEvent()
{
    ++m_serving;
    struct Served_t {
        int& serving;
        ~Served_t() { --serving; }
    } served{m_serving};
    Act(&ModalHost_t::ServeCalls);
}

void QtProgressView_t::ActOnUser(void (ModalHost_t::*handler)())
{
    // A served call that opened a message box or the error dialog has a worker waiting for
    // its answer; stopping that worker now would wait for it forever, as it waits for us.
    // The user answers the box first.
    if (m_serving > 0)
        return;
    Act(handler);
}

void QtProgressView_t::OnShowTimer()
{
    ModalHost_t* host = m_host;
    if (host == nullptr || m_failure)
        return;
    const unsigned id = host->ShowTimer();
    afx::Guard([host, id] { host->OnTimer(id); });
    if (m_loop != nullptr && (m_failure || host->HasEnded()))
        m_loop->exit();
}

void QtProgressView_t::RunModal(ModalHost_t& host)
{
    QEventLoop loop;
    m_host = &host;
    m_loop = &loop;
    m_failure = nullptr;
    // Each post wakes the loop through the window; the post itself may come from any thread.
    // Once the waker is gone nothing is posted to the window any more.
    ProgressWindow_t* window = m_window.get();
    host.Queue().SetWaker(
        [window] { QCoreApplication::postEvent(window, new QEvent(static_cast<QEvent::Type>(ProxyEventType()))); });
    struct Reset_t {
        QtProgressView_t& view;
        ModalHost_t& host;
        ~Reset_t()
        {
            host.Queue().SetWaker(nullptr);
            view.m_host = nullptr;
            view.m_loop = nullptr;
            view.m_showTimer.stop();
        }
    } reset{*this, host};

    {
        afx::ModalFailureScope_t scope([this, &loop](std::exception_ptr failure) {
            if (!m_failure)
                m_failure = failure;
            loop.exit();
        });
        // Calls that came before the waker.
        QCoreApplication::postEvent(window, new QEvent(static_cast<QEvent::Type>(ProxyEventType())));
        if (host.ShowTimer() != 0)
            m_showTimer.start(host.ShowTimeLeft());
        if (!host.HasEnded())
            loop.exec(QEventLoop::DialogExec);
    }
    // What is still posted to the window finds no host and is dropped.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void InstallQtViews()
{
    SetViewFactory([](const ViewSpec_t& spec) -> std::unique_ptr<ProgressView_t> {
        if (!afx::OnUserInterfaceThread())
            return MakeTerminalView();
        return std::make_unique<QtProgressView_t>(spec);
    });
    SetMessageBoxView([](const std::string& text, std::uint32_t type, std::uint32_t helpId) {
        return afx::ShowMessageBox(text, type, helpId, MessageBoxCaption());
    });
}

} // namespace tui
