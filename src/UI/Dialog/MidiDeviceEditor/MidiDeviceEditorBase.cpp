#include "UI/Dialog/MidiDeviceEditor/MidiDeviceEditorBase.h"

#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QFileInfo>
#include <QDebug>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextCharFormat>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>

namespace
{
int s_nMonitorPeriodMs = MIDI_MONITOR_TICK_MS;
int s_nPollPeriodMs = MIDI_MONITOR_POLL_MS;

// A command button that cannot be used while the image is unread or the
// device away.
const char* const DISABLED_BUTTON_SHEET =
    "\nQPushButton:disabled{border:2px solid rgb(90, 90, 90); color:rgb(110, 110, 110);}";

// Write-through reports failures only: a successful edit says nothing.
const SStoreTexts WRITE_TEXTS = {nullptr, "Write data failed !", nullptr, nullptr, nullptr};

// One waiting write per range: a later edit of the same bytes replaces it.
QString write_key(EFlashType type, unsigned address, unsigned length)
{
    return QStringLiteral("write %1:%2:%3").arg(int(type)).arg(address).arg(length);
}
} // namespace

CMidiDeviceEditorBase::CMidiDeviceEditorBase(CUSBConnect* pUSB, const SMidiEditorConfig& config,
                                             QWidget* parent, Qt::WindowFlags f)
    : CDeviceEditorBase(pUSB, parent, f), m_mapMidiCode(make_midi_code_map()), m_config(config)
{
    // The link hands over up to its staging size per call, whatever an
    // editor would take.
    m_midiBuf.assign(std::max<UINT>(config.nMidiBufSize, MIDI_DATA_BUFFER_SIZE), 0);
}

void CMidiDeviceEditorBase::set_timer_periods(int monitorMs, int pollMs)
{
    s_nMonitorPeriodMs = monitorMs > 0 ? monitorMs : MIDI_MONITOR_TICK_MS;
    s_nPollPeriodMs = pollMs > 0 ? pollMs : MIDI_MONITOR_POLL_MS;
}

void CMidiDeviceEditorBase::fix_window()
{
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(width(), height());
}

void CMidiDeviceEditorBase::add_mirror_block(const SDeviceBlock& block, void* mirror, bool inFactoryFile)
{
    m_vecBlocks.push_back(
        SMirrorBlock{block, static_cast<BYTE*>(mirror), inFactoryFile, std::vector<BYTE>(block.nLength, 0)});
}

bool CMidiDeviceEditorBase::read_mirror_blocks()
{
    m_boBlocksRead = false;
    // Only from the editor's own device: another one's bytes would be shown
    // and then written back field by field.
    if (!is_own_device())
        return false;
    CDeviceOperation op(this, OP_LIVE);
    if (!op)
        return false;
    return reread_mirror_blocks();
}

bool CMidiDeviceEditorBase::reread_mirror_blocks()
{
    bool all = true;
    for (SMirrorBlock& b : m_vecBlocks)
        if (m_pUSB->flash_read(b.block.eArea, b.block.dwAddress, b.pMirror, b.block.nLength, nullptr))
        {
            std::memcpy(b.vecDevice.data(), b.pMirror, b.block.nLength);
        }
        else
        {
            qCDebug(lcEditor) << __FILE__ << __LINE__ << "block not read:" << int(b.block.eArea)
                              << b.block.dwAddress << b.block.nLength;
            all = false;
        }
    m_boBlocksRead = all;
    return all;
}

void CMidiDeviceEditorBase::show_first_image(bool read, const std::function<void()>& show_unread)
{
    if (read)
    {
        enable_editing(true);
        refill_widgets();
        return;
    }
    // A failed or partial read leaves bytes the device never sent (or
    // zeros) in the mirror: none of them is shown, edited or exported.
    if (show_unread)
        show_unread();
    image_unknown(true);
}

bool CMidiDeviceEditorBase::reload_blocks(bool say)
{
    if (!reread_mirror_blocks())
    {
        image_unknown(say);
        return false;
    }
    enable_editing(true);
    refill_widgets();
    return true;
}

void CMidiDeviceEditorBase::image_unknown(bool say)
{
    m_boBlocksRead = false;
    enable_editing(false);
    if (say)
        ZERE::AfxMessageBox(tr("Read data failed !"));
}

CMidiDeviceEditorBase::SMirrorBlock* CMidiDeviceEditorBase::block_of(EFlashType type, DWORD address,
                                                                     UINT length)
{
    for (SMirrorBlock& b : m_vecBlocks)
        if (b.block.eArea == type && address >= b.block.dwAddress &&
            quint64(address) + length <= quint64(b.block.dwAddress) + b.block.nLength)
            return &b;
    return nullptr;
}

void CMidiDeviceEditorBase::note_device_bytes(EFlashType type, DWORD address, const BYTE* data, UINT length)
{
    if (SMirrorBlock* b = block_of(type, address, length))
        std::memmove(b->vecDevice.data() + (address - b->block.dwAddress), data, length);
}

void CMidiDeviceEditorBase::refill_quietly()
{
    // The refill only shows bytes: it must not send (and queue) writes of
    // its own, whatever the editor's flag.
    const bool was = m_boRestoringWaited;
    m_boRestoringWaited = true;
    refill_widgets();
    m_boRestoringWaited = was;
}

void CMidiDeviceEditorBase::restore_known_bytes(EFlashType type, DWORD address, UINT length)
{
    SMirrorBlock* b = block_of(type, address, length);
    if (b == nullptr)
        return;
    const DWORD at = address - b->block.dwAddress;
    std::memcpy(b->pMirror + at, b->vecDevice.data() + at, length);
    refill_quietly();
}

void CMidiDeviceEditorBase::settle_failed_write(EFlashType type, DWORD address, UINT length)
{
    SMirrorBlock* b = block_of(type, address, length);
    if (b == nullptr)
        return;
    // With the device gone (its ports may be gone before the launcher closes
    // the link) or another one on the link, nothing can be read back: the
    // bytes it was last known to hold are put back, and the write's failure
    // is the one thing said.
    if (is_link_down() || !is_own_device())
    {
        restore_known_bytes(type, address, length);
        return;
    }
    // A write refused part of the way may have left some of its bytes: the
    // device tells what it holds now.
    std::vector<BYTE> now(length);
    if (!m_pUSB->flash_read(type, address, now.data(), length, nullptr))
    {
        image_unknown(true);
        return;
    }
    note_device_bytes(type, address, now.data(), length);
    restore_known_bytes(type, address, length);
}

void CMidiDeviceEditorBase::grey_when_disabled(std::initializer_list<QAbstractButton*> buttons)
{
    for (QAbstractButton* b : buttons)
        b->setStyleSheet(b->styleSheet() + QLatin1String(DISABLED_BUTTON_SHEET));
}

void CMidiDeviceEditorBase::start_machinery(const SMidiEditorWidgets& widgets)
{
    m_widgets = widgets;
    grey_when_disabled({widgets.pBtnSave, widgets.pBtnFactory});
    for (QAbstractButton* b : {widgets.pBtnClear, widgets.pBtnSave, widgets.pBtnFactory})
        connect(b, &QAbstractButton::clicked, this, &CMidiDeviceEditorBase::btnClick);
    m_widgets.pMonitor->setReadOnly(true);
    if (m_config.boPollTimerFirst)
    {
        m_nPollTimer = startTimer(s_nPollPeriodMs, Qt::CoarseTimer);
        m_nMonitorTimer = startTimer(s_nMonitorPeriodMs, Qt::CoarseTimer);
    }
    else
    {
        m_nMonitorTimer = startTimer(s_nMonitorPeriodMs, Qt::CoarseTimer);
        m_nPollTimer = startTimer(s_nPollPeriodMs, Qt::CoarseTimer);
    }
    m_widgets.pMonitor->setMaximumBlockCount(MIDI_MONITOR_MAX_BLOCKS);
}

void CMidiDeviceEditorBase::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nMonitorTimer)
        monitor_tick();
    else if (event->timerId() == m_nPollTimer)
        poll_tick();
    else
        CDeviceEditorBase::timerEvent(event);
}

void CMidiDeviceEditorBase::monitor_tick()
{
    // Only takes what the link already received; no request goes out, so it
    // needs no guard (during a transfer the link hands over nothing).
    if (!m_boConnected || !m_widgets.pMonitor)
        return;
    UINT count = 0;
    m_pUSB->getMidiData(m_midiBuf.data(), count);
    count = std::min<UINT>(count, UINT(m_midiBuf.size()));
    for (const SMidiMonitorLine& line : parse_midi_monitor(m_midiBuf.data(), count, m_mapMidiCode))
    {
        InsertText(line.strText, QColor(line.strColor));
        m_widgets.pMonitor->moveCursor(QTextCursor::End);
    }
}

void CMidiDeviceEditorBase::InsertText(QString text, QColor color)
{
    if (!m_widgets.pMonitor)
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(color));
    format.setFontPointSize(MIDI_MONITOR_POINT_SIZE);
    m_widgets.pMonitor->mergeCurrentCharFormat(format);
    m_widgets.pMonitor->appendPlainText(text);
}

void CMidiDeviceEditorBase::poll_tick()
{
    // A tick inside another operation waits for the next one; another
    // device on the link is not polled (nor told about every second).
    if (!m_boConnected || !is_own_device())
        return;
    CDeviceOperation op(this, OP_LIVE);
    if (!op)
        return;
    // Until the whole image has come once, each tick asks for all of it;
    // a failure is as silent as any failed poll.
    if (!m_boBlocksRead)
    {
        reload_blocks(false);
        return;
    }
    poll();
}

bool CMidiDeviceEditorBase::poll_block(const SDeviceBlock& range, void* mirror, void* compare)
{
    if (!m_pUSB->flash_read(range.eArea, range.dwAddress, static_cast<BYTE*>(compare), range.nLength,
                            nullptr))
        return false;
    note_device_bytes(range.eArea, range.dwAddress, static_cast<const BYTE*>(compare), range.nLength);
    if (std::memcmp(compare, mirror, range.nLength) == 0)
        return false;
    std::memcpy(mirror, compare, range.nLength);
    return true;
}

void CMidiDeviceEditorBase::show_sysex_text(QTextEdit* box, const t_sys& code)
{
    t_sys shown;
    qStringToMidiCode(box->toPlainText(), &shown);
    if (std::memcmp(&shown, &code, sizeof(t_sys)) != 0)
        box->setPlainText(midiCodeToQString(code));
}

void CMidiDeviceEditorBase::take_sysex_text(const QTextEdit* box, t_sys& code, EFlashType type, DWORD address)
{
    if (!m_boSendEnable)
        return;
    const t_sys before = code;
    qStringToMidiCode(box->toPlainText(), &code);
    if (std::memcmp(&before, &code, sizeof(t_sys)) != 0)
        sendDataToDevice(type, address, reinterpret_cast<const BYTE*>(&code), UINT(sizeof(code)));
}

void CMidiDeviceEditorBase::OnDeviceConnectStatusChanged(int status)
{
    const bool own = status != 0 && is_own_device();
    m_boConnected = own;
    // Under the mask the form takes no input at all.
    set_disconnection_mask(m_widgets.pMask, !own);
    if (!own)
    {
        // The image's controls stay greyed until it has been read again.
        enable_editing(false);
        return;
    }
    // Waits for an operation that is running now (the link pumps events
    // between chunks), and runs once however often the device came back.
    run_operation(
        OP_LIVE,
        [this]()
        {
            if (!reread_mirror_blocks())
            {
                image_unknown(true);
                return;
            }
            enable_editing(true);
            on_reconnected();
        },
        QStringLiteral("reconnect"));
}

void CMidiDeviceEditorBase::sendDataToDevice(EFlashType type, unsigned address, const unsigned char* data,
                                             unsigned length)
{
    if (!m_boSendEnable || m_boRestoringWaited || data == nullptr || length == 0)
        return;
    if (m_pUSB->is_open() && !is_own_device())
    {
        // Another device on the link: said, and the edit taken back.
        check_device();
        restore_known_bytes(type, address, length);
        return;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(length));
    const bool waits = is_operation_running() || m_pUSB->is_busy();
    BYTE* mirror = const_cast<BYTE*>(data);
    // Runs with the link closed too, so that the edit is said and taken
    // back rather than dropped.
    run_operation(
        OP_CHECK_DEVICE | OP_RUN_IF_CLOSED,
        [this, type, address, bytes, waits, mirror]()
        {
            if (!m_pUSB->is_open())
            {
                ZERE::AfxMessageBox(tr("Write data failed !"));
                restore_known_bytes(type, address, UINT(bytes.size()));
                return;
            }
            if (waits && std::memcmp(mirror, bytes.constData(), size_t(bytes.size())) != 0)
            {
                std::memcpy(mirror, bytes.constData(), size_t(bytes.size()));
                refill_quietly();
            }
            if (!write_block(type, address, reinterpret_cast<const BYTE*>(bytes.constData()),
                             UINT(bytes.size())))
                settle_failed_write(type, address, UINT(bytes.size()));
        },
        write_key(type, address, length));
}

bool CMidiDeviceEditorBase::write_block(EFlashType type, DWORD address, const BYTE* data, UINT length)
{
    SStoreRequest r;
    r.eType = type;
    r.dwAddr = address;
    r.pData = data;
    r.dwLen = length;
    r.eVerify = VERIFY_NONE;
    r.boProgress = false;
    if (store(r, WRITE_TEXTS) != STORE_OK)
        return false;
    note_device_bytes(type, address, data, length);
    return true;
}

void CMidiDeviceEditorBase::export_image(const QString& title, const char* dirKey, const char* filter,
                                         const BYTE* data, qint64 size)
{
    // Bytes that were never read whole from the device are no preset.
    if (!m_boBlocksRead)
    {
        ZERE::AfxMessageBox(tr("Read data failed !"));
        return;
    }
    const QString path =
        ZERE::GetSaveFileName(this, title, ZERE::readConfig(dirKey), QString::fromLatin1(filter));
    if (path.isEmpty())
        return;
    // Through a temporary file: a failed write leaves the old file as it was
    // and is said, never taken for a success.
    if (!write_image_file(path, data, size))
    {
        ZERE::AfxMessageBox(tr("Export failure!"));
        return;
    }
    ZERE::writeConfig(dirKey, ZERE::get_folder_from_path(path));
    ZERE::AfxMessageBox(tr("Export success!"));
}

bool CMidiDeviceEditorBase::import_image(const QString& title, const char* dirKey, const char* filter,
                                         BYTE* dst, qint64 size)
{
    const QString path =
        ZERE::GetOpenFileName(this, title, ZERE::readConfig(dirKey), QString::fromLatin1(filter));
    if (path.isEmpty())
        return false;
    // A file of another size is no preset: it changes nothing, neither in
    // the editor nor on the device.
    const EImageFileResult read = read_image_file(path, dst, size, IMAGE_SIZE_EXACT);
    if (read == IMAGE_FILE_OPEN_FAILED)
        return false;
    ZERE::writeConfig(dirKey, ZERE::get_folder_from_path(path));
    if (read == IMAGE_FILE_WRONG_SIZE)
        ZERE::AfxMessageBox(image_file_size_text(path, size));
    else if (read != IMAGE_FILE_OK)
        ZERE::AfxMessageBox(tr("The file '%1' could not be read.").arg(QFileInfo(path).fileName()));
    return read == IMAGE_FILE_OK;
}

void CMidiDeviceEditorBase::btnClick()
{
    QObject* button = sender();
    if (button == nullptr)
        return;
    if (button == m_widgets.pBtnSave)
        save_config();
    else if (button == m_widgets.pBtnFactory)
        reset_factory();
    else if (button == m_widgets.pBtnClear)
        m_widgets.pMonitor->clear();
    else
        on_button(button);
}

void CMidiDeviceEditorBase::save_config()
{
    // A save like every other: greyed while the device stores its
    // configuration, and an edit typed or clicked meanwhile is dropped, not
    // written once the save is over, where it would be missing from what
    // was saved.
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    // Not a store(): Save writes no bytes. The edits are already in the
    // device's edit buffer; this command only asks the device to keep them,
    // so there is no range to bound, erase or verify.
    if (m_pUSB->flash_save_0(FLASH_TYPE_DATA, save_address()))
        ZERE::AfxMessageBox(tr("Save Config Succeed!"));
    else
        ZERE::AfxMessageBox(tr("Write data failed !"));
}

void CMidiDeviceEditorBase::reset_factory()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    if (!ZERE::AskYesNo(nullptr, "Revert Config Tip", "Continue to Config to factory setting ?"))
        return;
    quint64 total = 0;
    for (const SMirrorBlock& b : m_vecBlocks)
        if (b.boFactory)
            total += b.block.nLength;
    // A short file (or, where the file is the blocks exactly, one of another
    // size) is refused before any mirror or device byte changes: only bytes
    // read from the file may reach the device.
    const QString path = QString::fromLatin1(m_config.pszFactoryFile);
    QByteArray image;
    if (!m_config.boFactoryExactSize)
    {
        if (!read_factory_file(path, 0, UINT(total), image))
            return;
    }
    else
    {
        if (!read_whole_factory_file(path, image))
            return;
        if (quint64(image.size()) != total)
        {
            ZERE::AfxMessageBox(image_file_size_text(path, qint64(total)));
            return;
        }
    }
    op.set_dialog_disabled(true);
    int at = 0;
    for (const SMirrorBlock& b : m_vecBlocks)
    {
        if (!b.boFactory)
            continue;
        std::memcpy(b.pMirror, image.constData() + at, b.block.nLength);
        at += int(b.block.nLength);
    }
    bool written = true;
    for (const SMirrorBlock& b : m_vecBlocks)
        if (b.boFactory && !write_block(b.block.eArea, b.block.dwAddress, b.pMirror, b.block.nLength))
        {
            written = false;
            break;
        }
    // A restore stopped part of the way leaves the device with some blocks
    // (or chunks) of the file and the rest of what it had: the device says
    // which, and the editor shows that, not the file.
    if (!written)
    {
        reload_blocks(true);
        return;
    }
    if (!after_factory_restore())
        return;
    ZERE::AfxMessageBox(tr("The configuration has been restored to factory Settings but has not been "
                           "persisted. Click Save Config to persist"));
}
