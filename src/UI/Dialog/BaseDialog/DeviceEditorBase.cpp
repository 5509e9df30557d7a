#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"

#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>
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

bool is_user_input(QEvent::Type type)
{
    switch (type)
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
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
}

CDeviceOperation::~CDeviceOperation()
{
    if (!m_boRunning)
        return;
    set_dialog_disabled(false);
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
    if (m_nOperationDepth > 0)
        QCoreApplication::instance()->removeEventFilter(this);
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

bool CDeviceEditorBase::check_device()
{
    if (!m_pUSB || !m_pUSB->is_open())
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
        const bool closed = !m_pUSB || !m_pUSB->is_open();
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
        QCoreApplication::instance()->installEventFilter(this);
    return true;
}

void CDeviceEditorBase::end_operation()
{
    if (--m_nOperationDepth > 0)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    // Values that arrived meanwhile go out now, once each, before a close
    // that was asked for meanwhile takes the editor away.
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

void CDeviceEditorBase::set_dialog_disabled(bool disabled)
{
    m_nDisabledDepth += disabled ? 1 : -1;
    const bool busy = m_nDisabledDepth > 0;
    setEnabled(!busy);
    if (m_pProgress)
        m_pProgress->setVisible(busy);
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
    if (!m_pUSB->flash_write(r.eType, r.dwAddr, r.pData, r.dwLen, receiver))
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
    return BaseDialog::event(event);
}

bool CDeviceEditorBase::eventFilter(QObject* watched, QEvent* event)
{
    if (m_nOperationDepth == 0 || !is_user_input(event->type()) || !watched->isWidgetType())
        return BaseDialog::eventFilter(watched, event);
    QWidget* w = static_cast<QWidget*>(watched);
    if (w != this && !isAncestorOf(w))
        return BaseDialog::eventFilter(watched, event);
    // Esc closes the editor once the operation has ended; other input waits
    // for nothing and is dropped.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    {
        m_boDoneRequested = true;
        m_nCloseResult = QDialog::Rejected;
    }
    return true;
}
