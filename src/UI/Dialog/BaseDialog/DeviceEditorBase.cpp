#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"

#include "USBConnect/LinkSupervision.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace
{
// How soon a waiting action looks again at a link that some other transfer
// keeps busy.
constexpr int WAITING_RETRY_MS = 20;

// The event that deletes an editor whose deletion waited for an operation.
QEvent::Type delete_event_type()
{
    static const QEvent::Type s_type = QEvent::Type(QEvent::registerEventType());
    return s_type;
}

// Ends the pass of the input queue in which a modal window over an editor
// went: posted as that window hides, it is delivered once Qt has handed over
// every input event it held then.
QEvent::Type after_prompt_event_type()
{
    static const QEvent::Type s_type = QEvent::Type(QEvent::registerEventType());
    return s_type;
}

// The longest that held input may take to reach a disabled form; the pass
// ends as soon as nothing is left to deliver.
constexpr int DROP_INPUT_MAX_MS = 500;

// A device that comes back in application mode after this many requests for
// update mode does not act on them; asking on would restart the search for it
// for ever.
constexpr int MODE_CHANGE_MAX_REQUESTS = 3;

// Enter in a value box of the editor that sends every keystroke: commits
// without sending the value a second time. True when it took the key.
bool commit_on_enter(const QWidget* editor, QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* box = qobject_cast<QAbstractSpinBox*>(watched);
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || box == nullptr || !box->keyboardTracking() ||
        !editor->isAncestorOf(box))
        return false;
    // A tracking box has sent the value of every keystroke already; its
    // Enter would send the same value again. Without tracking for this key it
    // commits what is typed, corrected to the range, and sends only a change.
    box->setKeyboardTracking(false);
    static_cast<QObject*>(box)->event(event);
    box->setKeyboardTracking(true);
    return true;
}

CDeviceEditorBase::ScreenAreaFn& screen_area_fn()
{
    static CDeviceEditorBase::ScreenAreaFn s_fn;
    return s_fn;
}

// Room that the window's title bar and borders take beside the form.
constexpr int WINDOW_FRAME_WIDTH = 20;
constexpr int WINDOW_FRAME_HEIGHT = 50;
// A scrolled window stays large enough to be seen and moved.
constexpr int MIN_SCROLLED_SIDE = 200;

// The page of the form inside the scroll area keeps the windows' black.
const char* const SCROLL_SHEET =
    "QScrollArea#m_formScroll, QScrollArea#m_formScroll > QWidget#qt_scrollarea_viewport, "
    "QWidget#m_formPage{background-color:rgb(0, 0, 0); border:none;}";
// Its bars in the accent colour, set on the two bars alone so that the
// form's own boxes keep theirs.
const char* const SCROLL_BAR_SHEET =
    "QScrollBar{background-color:rgb(0, 0, 0); margin:0px;}\n"
    "QScrollBar:vertical{width:12px;}\n"
    "QScrollBar:horizontal{height:12px;}\n"
    "QScrollBar::handle{background-color:rgba(51, 234, 184, 120); border-radius:5px; min-height:40px; "
    "min-width:40px;}\n"
    "QScrollBar::add-line, QScrollBar::sub-line{width:0px; height:0px;}\n"
    "QScrollBar::add-page, QScrollBar::sub-page{background:none;}";

// Moves the form's widgets to another parent, keeping their places, their
// stacking and whether they are hidden.
void move_form_widgets(QWidget* from, QWidget* to)
{
    const QObjectList children = from->children();
    for (QObject* o : children)
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (w == nullptr || w->isWindow())
            continue;
        const bool hidden = w->isHidden();
        w->setParent(to);
        w->setVisible(!hidden);
    }
}

// The disabled look of each kind of control a form's sheet may style: the
// accent colour turns grey and the fill fades, sizes and shapes stay. A kind
// gets its rule only when the sheet styles it (an unstyled control keeps the
// platform's own disabled look) and has no disabled rule of its own.
struct SDisabledRule
{
    const char* pszStyled;   // the sheet styles the kind when it holds this
    const char* pszDisabled; // ... and has its own disabled look when this
    const char* pszRule;
};
// The same grey as the update dialog's own disabled controls.
#define DISABLED_LOOK                                                                                        \
    "color:rgb(120, 120, 120); border-color:rgb(90, 90, 90); background-color:rgba(90, 90, 90, 40);"
const SDisabledRule DISABLED_RULES[] = {
    {"QPushButton", "QPushButton:disabled", "QPushButton:disabled{" DISABLED_LOOK "}"},
    {"QToolButton", "QToolButton:disabled", "QToolButton:disabled{" DISABLED_LOOK "}"},
    {"QComboBox", "QComboBox:disabled", "QComboBox:disabled{" DISABLED_LOOK "}"},
    {"SpinBox", "SpinBox:disabled", "QSpinBox:disabled, QDoubleSpinBox:disabled{" DISABLED_LOOK "}"},
    {"QSlider::handle:horizontal", "QSlider::handle:horizontal:disabled",
     "QSlider::handle:horizontal:disabled{background:rgb(120, 120, 120);}"},
    {"QSlider::handle:vertical", "QSlider::handle:vertical:disabled",
     "QSlider::handle:vertical:disabled{background:rgb(120, 120, 120);}"},
    {"QSlider::sub-page:horizontal", "QSlider::sub-page:horizontal:disabled",
     "QSlider::sub-page:horizontal:disabled{background-color:rgb(90, 90, 90);}"},
    {"QSlider::add-page:horizontal", "QSlider::add-page:horizontal:disabled",
     "QSlider::add-page:horizontal:disabled{background-color:rgba(90, 90, 90, 40);}"},
    {"QSlider::sub-page:vertical", "QSlider::sub-page:vertical:disabled",
     "QSlider::sub-page:vertical:disabled{background-color:rgba(90, 90, 90, 40);}"},
    {"QSlider::add-page:vertical", "QSlider::add-page:vertical:disabled",
     "QSlider::add-page:vertical:disabled{background-color:rgb(90, 90, 90);}"},
};
#undef DISABLED_LOOK
} // namespace

const SStoreTexts CDeviceEditorBase::READ_BACK_TEXTS = {
    "Successful!", "Write data failed !", "Read verify data failed !", "Verify data failed !", nullptr,
};

const SStoreTexts CDeviceEditorBase::CHECKSUM_TEXTS = {
    "Successful!", "Write data failed !", nullptr, "Verify data failed", "Write data timeout !",
};

// ---- the guard ----------------------------------------------------------------------

CDeviceOperation::CDeviceOperation(CDeviceEditorBase* editor, int flags) : m_pEditor(editor)
{
    m_boRunning = m_pEditor->begin_operation(flags);
    if (m_boRunning && (flags & OP_DISABLE_DIALOG))
        set_dialog_disabled(true);
    if (m_boRunning && (flags & OP_BUSY_CURSOR))
    {
        m_boBusyCursor = true;
        m_pEditor->set_busy_cursor(true);
    }
}

CDeviceOperation::~CDeviceOperation()
{
    if (!m_boRunning)
        return;
    set_dialog_disabled(false);
    if (m_boBusyCursor)
        m_pEditor->set_busy_cursor(false);
    m_pEditor->end_operation();
}

void CDeviceOperation::set_dialog_disabled(bool disabled)
{
    if (!m_boRunning || disabled == m_boDisabled)
        return;
    m_boDisabled = disabled;
    m_pEditor->set_dialog_disabled(disabled);
}

// ---- the editor base ----------------------------------------------------------------

CDeviceEditorBase::CDeviceEditorBase(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : BaseDialog(parent, f), m_pUSB(pUSB)
{
    remember_device();
}

CDeviceEditorBase::~CDeviceEditorBase()
{
    if (m_boLinkHeld && m_pUSB)
        m_pUSB->release_from_operation();
}

void CDeviceEditorBase::remember_device()
{
    if (!m_pUSB || !m_pUSB->is_open())
        return;
    m_dwChipId = m_pUSB->getDeviceInfo().dwChipId;
    m_nIdentifyMode = m_pUSB->getDeviceModeOfIdentification();
    m_strDeviceName = m_nIdentifyMode == 0 ? QString() : m_pUSB->getNameDeviceInfo().strName;
}

bool CDeviceEditorBase::is_own_device() const
{
    if (!m_pUSB || !m_pUSB->is_open())
        return false;
    if (m_pUSB->getDeviceModeOfIdentification() != m_nIdentifyMode)
        return false;
    // A device found by its name keeps whatever hardware block the link held
    // before; its name tells it apart.
    if (m_nIdentifyMode != 0)
        return m_pUSB->getNameDeviceInfo().strName == m_strDeviceName;
    return m_pUSB->getDeviceInfo().dwChipId == m_dwChipId;
}

bool CDeviceEditorBase::is_link_down() const
{
    // The watcher may have seen the device's ports go a moment before the
    // launcher closes the link: nothing sent now can arrive.
    return !m_pUSB || !m_pUSB->is_open() || m_pUSB->is_device_gone();
}

bool CDeviceEditorBase::check_device()
{
    if (is_link_down())
    {
        ZERE::AfxMessageBox(tr("Device Disconnection !"));
        return false;
    }
    if (!is_own_device())
    {
        ZERE::AfxMessageBox(
            tr("The connected device is not the one this editor was opened for. Please close the editor and "
               "open it again."));
        return false;
    }
    return true;
}

bool CDeviceEditorBase::begin_operation(int flags)
{
    // The link processes events between the chunks of a transfer: whatever
    // arrives then must not start a second exchange inside the first.
    if (m_nOperationDepth > 0 || (m_pUSB && m_pUSB->is_busy()))
        return false;
    if (flags & OP_CHECK_DEVICE)
    {
        const bool closed = is_link_down();
        if (closed && (flags & OP_SILENT_IF_CLOSED))
            return false;
        if (closed && (flags & OP_SAY_IF_CLOSED))
        {
            ZERE::AfxMessageBox(tr("Write data failed !"));
            return false;
        }
        if (!(closed && (flags & OP_RUN_IF_CLOSED)) && !check_device())
            return false;
    }
    if (++m_nOperationDepth == 1)
        m_boPumpedInputBefore = ZERE::IsPumpingUserInput();
    if (!m_boLinkHeld && m_pUSB)
    {
        m_boLinkHeld = true;
        m_pUSB->hold_for_operation();
    }
    update_pump_mode();
    return true;
}

void CDeviceEditorBase::end_operation()
{
    // Keys and clicks that Qt held while the device went away were meant for
    // a device that is gone: none of them becomes an edit that could only
    // fail (the failure of the exchange itself has been said). Dropped while
    // the operation still counts as running, so that an Esc among them
    // closes the editor afterwards.
    if (m_nOperationDepth == 1 && is_link_down())
        drop_held_input();
    if (--m_nOperationDepth > 0)
        return;
    ZERE::SetPumpUserInput(m_boPumpedInputBefore);
    // Values that arrived meanwhile go out now, once each, before a close
    // that was asked for meanwhile takes the editor away. Nothing processes
    // events between here and the end, so the link stays the editor's until
    // then (each waiting action holds it again for itself).
    release_link();
    run_waiting();
    if (m_nOperationDepth > 0)
        return;
    if (m_boDeleteRequested)
    {
        // Qt drops a second deleteLater() of an object whose first one it
        // delivered: the deletion comes back through an event of our own.
        m_boDeleteRequested = false;
        QCoreApplication::postEvent(this, new QEvent(delete_event_type()));
    }
    else if (m_boCloseRequested)
    {
        m_boCloseRequested = false;
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    }
    else if (m_boDoneRequested)
    {
        m_boDoneRequested = false;
        QMetaObject::invokeMethod(this, "done", Qt::QueuedConnection, Q_ARG(int, m_nCloseResult));
    }
}

void CDeviceEditorBase::release_link()
{
    if (!m_boLinkHeld)
        return;
    m_boLinkHeld = false;
    if (m_pUSB)
        m_pUSB->release_from_operation();
}

bool CDeviceEditorBase::request_update_mode()
{
    if (m_boModeRequestsGivenUp)
        return false;
    if (m_nModeRequests >= MODE_CHANGE_MAX_REQUESTS)
    {
        m_boModeRequestsGivenUp = true;
        ZERE::AfxMessageBox(tr("The device did not enter update mode ! Reconnect it and try again."));
        return false;
    }
    ++m_nModeRequests;
    ChangeModeAndClose(m_pUSB, SYSTEM_MODE_UPDATE);
    return true;
}

void CDeviceEditorBase::update_mode_reached()
{
    m_nModeRequests = 0;
    m_boModeRequestsGivenUp = false;
}

void CDeviceEditorBase::set_dialog_disabled(bool disabled)
{
    // Input that came after the last pump of the greyed phase is dropped as
    // the rest was, not applied once the form is enabled again.
    if (!disabled && m_nDisabledDepth == 1)
        drop_held_input();
    m_nDisabledDepth += disabled ? 1 : -1;
    if (m_pProgress)
        m_pProgress->setVisible(m_nDisabledDepth > 0);
    update_enabled();
    update_pump_mode();
}

void CDeviceEditorBase::set_busy_cursor(bool busy)
{
    if (busy)
    {
        if (m_nBusyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    else
    {
        if (m_nBusyDepth == 1)
            drop_held_input();
        if (--m_nBusyDepth == 0)
            QApplication::restoreOverrideCursor();
    }
}

void CDeviceEditorBase::update_pump_mode()
{
    // A greyed form drops the input the pumps deliver (and still hears Esc).
    // Otherwise Qt keeps the input: for afterwards, or, with the busy cursor,
    // to be dropped when the operation ends.
    if (m_nOperationDepth > 0)
        ZERE::SetPumpUserInput(m_nDisabledDepth > 0);
}

void CDeviceEditorBase::drop_held_input()
{
    // Only a window on screen has input of its own; while the editor is built
    // or after it has gone, what Qt holds belongs to other windows.
    if (!isVisible())
        return;
    // A form that was not greyed keeps its look meanwhile.
    hold_look(true);
    ++m_nDroppingDepth;
    update_enabled();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    QCoreApplication::processEvents(QEventLoop::AllEvents, DROP_INPUT_MAX_MS);
    --m_nDroppingDepth;
    update_enabled();
    hold_look(false);
}

void CDeviceEditorBase::begin_after_prompt()
{
    // Qt hands over everything it holds in one pass of its queue, and a pass
    // goes on after the event that closed the prompt: a click that a poll
    // held together with the prompt's answer would reach the form before the
    // handler that asked has greyed it, move the focus there and be taken
    // for the focus to give back afterwards. Made while the prompt was up, it
    // is the prompt's or nobody's: the form takes nothing until the pass is
    // over. Events posted now are delivered after it.
    hold_look(true);
    ++m_nAfterPromptDepth;
    update_enabled();
    QCoreApplication::postEvent(this, new QEvent(after_prompt_event_type()));
}

void CDeviceEditorBase::end_after_prompt()
{
    --m_nAfterPromptDepth;
    update_enabled();
    hold_look(false);
}

void CDeviceEditorBase::hold_look(bool hold)
{
    if (hold)
    {
        if (m_nLookHeld++ == 0)
        {
            m_boUpdatesBeforeHold = updatesEnabled();
            setUpdatesEnabled(false);
        }
    }
    else if (--m_nLookHeld == 0)
    {
        setUpdatesEnabled(m_boUpdatesBeforeHold);
    }
}

void CDeviceEditorBase::update_enabled()
{
    const bool disabled =
        m_nDisabledDepth > 0 || m_nDroppingDepth > 0 || m_nAfterPromptDepth > 0 || m_boMasked || m_boHidden;
    if (disabled == m_boFormDisabled)
        return;
    m_boFormDisabled = disabled;
    if (disabled)
    {
        // Qt takes the focus away from a disabled widget for good.
        m_pFocusBefore = focusWidget();
        setEnabled(false);
        return;
    }
    setEnabled(true);
    QWidget* focus = m_pFocusBefore.data();
    m_pFocusBefore.clear();
    if (focus != nullptr && focus->isEnabled() && focus->isVisible() && focusWidget() == nullptr)
        focus->setFocus(Qt::OtherFocusReason);
}

void CDeviceEditorBase::set_disconnection_mask(QWidget* mask, bool shown)
{
    if (mask == nullptr)
        return;
    mask->setVisible(shown);
    if (shown)
        mask->raise();
    // The cover stops the mouse; the keyboard would still reach the control
    // that has the focus, and its edit no device.
    m_boMasked = shown;
    update_enabled();
}

void CDeviceEditorBase::run_operation(int flags, const std::function<void()>& fn, const QString& coalesceKey)
{
    if (m_nOperationDepth > 0 || (m_pUSB && m_pUSB->is_busy()))
    {
        if (coalesceKey.isEmpty())
            return;
        auto it = std::find_if(m_vecWaiting.begin(), m_vecWaiting.end(),
                               [&](const SWaiting& w) { return w.strKey == coalesceKey; });
        if (it != m_vecWaiting.end())
            it->fn = fn;
        else
            m_vecWaiting.push_back(SWaiting{coalesceKey, flags, fn});
        // A transfer that is not this editor's ends without telling it.
        if (m_nOperationDepth == 0)
            schedule_waiting();
        return;
    }
    CDeviceOperation op(this, flags);
    if (op)
        fn();
}

void CDeviceEditorBase::run_waiting()
{
    while (!m_vecWaiting.empty() && m_nOperationDepth == 0)
    {
        if (m_pUSB && m_pUSB->is_busy())
        {
            schedule_waiting();
            return;
        }
        SWaiting w = m_vecWaiting.front();
        m_vecWaiting.erase(m_vecWaiting.begin());
        CDeviceOperation op(this, w.nFlags);
        if (op)
            w.fn();
    }
}

void CDeviceEditorBase::schedule_waiting()
{
    if (m_boWaitingScheduled)
        return;
    m_boWaitingScheduled = true;
    QTimer::singleShot(WAITING_RETRY_MS, this,
                       [this]()
                       {
                           m_boWaitingScheduled = false;
                           if (m_nOperationDepth == 0)
                               run_waiting();
                       });
}

EStoreResult CDeviceEditorBase::store(const SStoreRequest& r, const SStoreTexts& texts)
{
    auto say = [](const char* text)
    {
        if (text)
            ZERE::AfxMessageBox(tr(text));
    };
    if (r.qwAreaEnd != 0 && quint64(r.dwAddr) + r.dwLen > r.qwAreaEnd)
    {
        ZERE::AfxMessageBox(tr("No enough space!"));
        return STORE_NO_SPACE;
    }
    if (r.dwEraseUnit != 0 &&
        !erase_range(r.eType, r.dwAddr, r.dwLen, r.dwEraseUnit, r.nErasePauseMs, texts.pszEraseFailed))
        return STORE_ERASE_FAILED;
    QObject* receiver = r.boProgress ? this : nullptr;
    if (r.eVerify == VERIFY_CHECKSUM)
    {
        switch (m_pUSB->flash_write_and_verify(r.eType, r.dwAddr, r.pData, r.dwLen, receiver))
        {
        case RESULT_OK:
            say(texts.pszOk);
            return STORE_OK;
        case RESULT_VERIFY_MISMATCH:
            say(texts.pszVerifyFailed);
            return STORE_VERIFY_FAILED;
        case RESULT_CHECKSUM_TIMEOUT:
            say(texts.pszTimeout);
            return STORE_TIMEOUT;
        case RESULT_FAILED:
        default:
            say(texts.pszWriteFailed);
            return STORE_WRITE_FAILED;
        }
    }
    if (!m_pUSB->flash_write(r.eType, r.dwAddr, r.pData, r.dwLen, receiver, r.eRepeat) && !carried_out(r))
    {
        say(texts.pszWriteFailed);
        return STORE_WRITE_FAILED;
    }
    if (r.eVerify == VERIFY_READ_BACK)
    {
        std::vector<BYTE> back(r.dwLen);
        if (!m_pUSB->flash_read(r.eType, r.dwAddr, back.data(), r.dwLen, receiver))
        {
            say(texts.pszReadFailed);
            return STORE_READ_FAILED;
        }
        if (!std::equal(back.begin(), back.end(), r.pData))
        {
            say(texts.pszVerifyFailed);
            return STORE_VERIFY_FAILED;
        }
    }
    say(texts.pszOk);
    return STORE_OK;
}

bool CDeviceEditorBase::carried_out(const SStoreRequest& r)
{
    // Only a command sent once whose reply went missing may have been done
    // all the same; a refusal, or a device that left, was not.
    if (r.eRepeat != SEND_ONCE || !r.carriedOut || !m_pUSB->last_failure_was_lost() ||
        m_pUSB->is_device_gone())
        return false;
    const bool done = r.carriedOut();
    qCInfo(lcEditor) << __FILE__ << __LINE__ << "the reply to a command sent once was lost; the device"
                     << (done ? "carried it out" : "did not carry it out");
    return done;
}

bool CDeviceEditorBase::erase_range(EFlashType type, DWORD addr, UINT len, DWORD unit, UINT pauseMs,
                                    const char* failedText)
{
    if (unit == 0 || len == 0)
        return true;
    // A range that starts inside a unit still needs that unit erased, and its
    // last unit too: step from the unit that holds the first byte.
    const quint64 end = quint64(addr) + len;
    for (quint64 a = addr - addr % unit; a < end; a += unit)
    {
        if (!m_pUSB->flash_erase(type, DWORD(a)))
        {
            if (failedText)
                ZERE::AfxMessageBox(tr(failedText));
            else
                ZERE::AfxMessageBox("Erase 0x%.8X failed!", unsigned(a));
            return false;
        }
        if (pauseMs)
            ZERE::Sleep(pauseMs);
    }
    return true;
}

bool CDeviceEditorBase::read_whole_factory_file(const QString& relPath, QByteArray& data, quint64 minLen)
{
    QFile file;
    if (!ZERE::OpenFile(&file, ZERE::GetAppDir() + relPath, QIODevice::ReadOnly, 1))
        return false;
    data = file.readAll();
    file.close();
    if (quint64(data.size()) < minLen)
    {
        ZERE::AfxMessageBox(tr("The factory file '%1' is too short.").arg(QFileInfo(relPath).fileName()));
        return false;
    }
    return true;
}

bool CDeviceEditorBase::read_factory_file(const QString& relPath, UINT offset, UINT len, QByteArray& data)
{
    // The image sits at a fixed offset of the file; a shorter file would
    // leave part of the device area with whatever followed in memory.
    QByteArray whole;
    if (!read_whole_factory_file(relPath, whole, quint64(offset) + len))
        return false;
    data = whole.mid(int(offset), int(len));
    return true;
}

void CDeviceEditorBase::customEvent(QEvent* event)
{
    if (event->type() != QEvent::Type(EVENT_TYPE_PROGRESS) || !m_pProgress)
        return;
    const int percent = ProgressShare(*static_cast<const CEventBase*>(event), 100);
    if (percent >= 0 && m_pProgress->value() != percent)
        m_pProgress->setValue(percent);
}

void CDeviceEditorBase::closeEvent(QCloseEvent* event)
{
    if (m_nOperationDepth > 0)
    {
        m_boCloseRequested = true;
        event->ignore();
        return;
    }
    BaseDialog::closeEvent(event);
}

void CDeviceEditorBase::done(int result)
{
    if (m_nOperationDepth > 0)
    {
        m_boDoneRequested = true;
        m_nCloseResult = result;
        return;
    }
    BaseDialog::done(result);
}

bool CDeviceEditorBase::event(QEvent* event)
{
    // Deleting the editor under a running operation would leave the link's
    // transfer writing into a freed dialog: the deletion waits for its end.
    const bool deletion = event->type() == QEvent::DeferredDelete || event->type() == delete_event_type();
    if (deletion && m_nOperationDepth > 0)
    {
        m_boDeleteRequested = true;
        return true;
    }
    if (event->type() == delete_event_type())
    {
        delete this;
        return true;
    }
    if (event->type() == after_prompt_event_type())
    {
        end_after_prompt();
        return true;
    }
    // Sent as the modal window that blocked the editor hides, before Qt
    // goes on with the input it holds.
    if (event->type() == QEvent::WindowUnblocked && isVisible() && !m_boHidden)
        begin_after_prompt();
    // A disabled widget ignores keys, and the form's focus is gone with its
    // enabled state: Esc reaches the dialog. Typed during a long operation,
    // or while a prompt still stood over the editor, it is input like the
    // rest and is dropped with it, alone or behind other keys, as the looper
    // manager refuses it during a transfer. Under the disconnection cover,
    // and among the input held through a short exchange whose device went
    // away, it closes the editor as any other Esc does (done() puts the
    // close off until a running operation ends).
    if (event->type() == QEvent::KeyPress && m_boFormDisabled && !m_boHidden &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    {
        if (!is_dropped_input())
            keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return BaseDialog::event(event);
}

bool CDeviceEditorBase::eventFilter(QObject* watched, QEvent* event)
{
    if (commit_on_enter(this, watched, event))
        return true;
    return BaseDialog::eventFilter(watched, event);
}

void CDeviceEditorBase::keyPressEvent(QKeyEvent* event)
{
    // QDialog would press its default button; an editor has none.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        event->ignore();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

void CDeviceEditorBase::showEvent(QShowEvent* event)
{
    prepare_form();
    m_boHidden = false;
    update_enabled();
    BaseDialog::showEvent(event);
}

void CDeviceEditorBase::hideEvent(QHideEvent* event)
{
    // Qt delivers held keys and clicks to a hidden window too (a step typed
    // behind an Esc would still be sent): a closed editor takes none. A
    // minimised one is only out of sight.
    if (!event->spontaneous())
    {
        m_boHidden = true;
        update_enabled();
    }
    BaseDialog::hideEvent(event);
}

void CDeviceEditorBase::prepare_form()
{
    // Every push button that would become the default one (the first in the
    // focus chain, or any that takes the focus) is told not to, before QDialog
    // picks one; buttons keep Space and clicks.
    for (QPushButton* b : findChildren<QPushButton*>())
    {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        box->installEventFilter(this);
    // The disabled look goes where the form's sheets are: the dialog's and
    // any control's own.
    const QString rules = disabled_rules_for(styleSheet());
    if (!rules.isEmpty())
        setStyleSheet(styleSheet() + QLatin1Char('\n') + rules);
    for (QWidget* w : findChildren<QWidget*>())
    {
        if (w->styleSheet().isEmpty() || w->isWindow())
            continue;
        const QString own = disabled_rules_for(w->styleSheet());
        if (!own.isEmpty())
            w->setStyleSheet(w->styleSheet() + QLatin1Char('\n') + own);
    }
    if (!m_formSize.isValid())
        fit_to_screen(screen_area_of(this));
}

QString CDeviceEditorBase::disabled_rules_for(const QString& sheet)
{
    QStringList rules;
    for (const SDisabledRule& r : DISABLED_RULES)
        if (sheet.contains(QLatin1String(r.pszStyled)) && !sheet.contains(QLatin1String(r.pszDisabled)))
            rules << QLatin1String(r.pszRule);
    return rules.join(QLatin1Char('\n'));
}

// ---- fitting the screen -------------------------------------------------------------

CDeviceEditorBase::ScreenAreaFn CDeviceEditorBase::set_screen_area_fn(ScreenAreaFn fn)
{
    ScreenAreaFn old = screen_area_fn();
    screen_area_fn() = std::move(fn);
    return old;
}

QRect CDeviceEditorBase::screen_area_of(const QWidget* widget)
{
    if (screen_area_fn())
        return screen_area_fn()(widget);
    const QWidget* window = widget != nullptr ? widget->window() : nullptr;
    // A window not yet shown opens on its parent's screen.
    if (window != nullptr && !window->isVisible() && window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

bool CDeviceEditorBase::size_fits_screen(const QSize& form, const QRect& available)
{
    // Nothing known about the screen: the form as it is.
    if (available.isEmpty())
        return true;
    return available.width() >= form.width() + WINDOW_FRAME_WIDTH &&
           available.height() >= form.height() + WINDOW_FRAME_HEIGHT;
}

QSize CDeviceEditorBase::form_size() const
{
    if (m_formSize.isValid())
        return m_formSize;
    return minimumSize() == maximumSize() ? minimumSize() : size();
}

void CDeviceEditorBase::fit_to_screen(const QRect& available)
{
    if (!m_formSize.isValid())
    {
        m_formSize = form_size();
        m_formMin = minimumSize();
        m_formMax = maximumSize();
    }
    if (form_fits_screen(available))
    {
        if (m_pScroll != nullptr)
        {
            move_form_widgets(m_pScroll->widget(), this);
            delete m_pScroll;
            m_pScroll = nullptr;
            setMinimumSize(m_formMin);
            setMaximumSize(m_formMax);
            resize(m_formSize);
        }
        return;
    }
    if (m_pScroll == nullptr)
    {
        auto* page = new QWidget;
        page->setObjectName("m_formPage");
        page->setFixedSize(m_formSize);
        move_form_widgets(this, page);
        m_pScroll = new QScrollArea(this);
        m_pScroll->setObjectName("m_formScroll");
        m_pScroll->setFrameShape(QFrame::NoFrame);
        m_pScroll->setStyleSheet(SCROLL_SHEET);
        for (QScrollBar* bar : {m_pScroll->verticalScrollBar(), m_pScroll->horizontalScrollBar()})
            bar->setStyleSheet(SCROLL_BAR_SHEET);
        m_pScroll->setWidget(page);
        m_pScroll->show();
    }
    // Room for the bars: the form stays whole inside the viewport wherever
    // the screen allows it.
    const int bar = m_pScroll->verticalScrollBar()->sizeHint().width();
    const QSize size(
        qMax(MIN_SCROLLED_SIDE, qMin(m_formSize.width() + bar, available.width() - WINDOW_FRAME_WIDTH)),
        qMax(MIN_SCROLLED_SIDE, qMin(m_formSize.height() + bar, available.height() - WINDOW_FRAME_HEIGHT)));
    setFixedSize(size);
    m_pScroll->setGeometry(QRect(QPoint(0, 0), size));
}
