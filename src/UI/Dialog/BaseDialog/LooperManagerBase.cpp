#include "UI/Dialog/BaseDialog/LooperManagerBase.h"

#include "LooperData/LooperImport.h"
#include "UI/Dialog/BaseDialog/WindowTitle.h"
#include "UI/IconFont.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>

namespace
{
constexpr ushort GLYPH_EXPORT = 0xF093;
constexpr ushort GLYPH_IMPORT = 0xF019;
constexpr ushort GLYPH_DELETE = 0xF057;
constexpr int CAPTION_PIXELS = 22;
// How soon a connection change that came during a device step looks again
// whether the step has ended.
constexpr int PENDING_RETRY_MS = 20;
// The import buffer's format until the first import replaces it.
constexpr WORD IDLE_WAVE_CHANNELS = 1;
constexpr DWORD IDLE_WAVE_RATE = 12000;
constexpr WORD IDLE_WAVE_BITS = 16;

const char* const KEY_SAVE_DIR = "/Config/WavSaveDir";
const char* const KEY_LOAD_DIR = "/Config/WavLoadDir";

// The message of each looper result, by value; larger values share one text.
// clang-format off
const char* const RESULT_TEXTS[] = {
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Successful !"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Device not open !"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Device not support !"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Read data failed!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Write data failed!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Checksum error!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Space not enough!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "File too large!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Space not enough!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "FLASH erase failed!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "File info erase failed!"),
    QT_TRANSLATE_NOOP("CLooperManagerBase", "Write wav flag failed!"),
};
// clang-format on
const char* const OTHER_RESULT_TEXT = QT_TRANSLATE_NOOP("CLooperManagerBase", "Failed !");

// A WAV written into a file that the export opened before reading the
// device, so that a file it cannot create costs no transfer.
class CExportWave : public CWave
{
  public:
    bool write_to(QIODevice* device) { return Write(device); }
};

void set_caption(QPushButton* button, ushort glyph, const QString& text)
{
    button->setFont(iconFont);
    button->setText(IconCaption(glyph, text));
}
} // namespace

CLooperManagerBase::CLooperManagerBase(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CDeviceEditorBase(usb, parent, flags)
{
}

CLooperManagerBase::~CLooperManagerBase()
{
    // Deleted without being closed (by its owner, say): the device goes
    // back all the same, unless the deletion came in the middle of a step.
    if (!is_step_running())
        return_device();
}

void CLooperManagerBase::init_manager(const SLooperManagerWidgets& widgets, ILooperFileStore* store)
{
    m_w = widgets;
    m_pStore = store;
    setIconFont();
    m_w.progressBar->hide();
    m_w.progressBar->setRange(0, 100);
    set_work_progress_bar(m_w.progressBar);
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    m_wave.BuildFormat(IDLE_WAVE_CHANNELS, IDLE_WAVE_RATE, IDLE_WAVE_BITS);
    m_nSelectIndex = -1;
    QEvent::registerEventType(EVENT_TYPE_PROGRESS);
    init_ctrls();
    init_style_sheet();
    init_event_slot();
    OnDeviceConnectStatusChanged(1);
}

void CLooperManagerBase::setIconFont()
{
    iconFont.setPixelSize(CAPTION_PIXELS);
    set_caption(m_w.btnUpload, GLYPH_EXPORT, tr("Export"));
    set_caption(m_w.btnDownload, GLYPH_IMPORT, tr("Import"));
    set_caption(m_w.btnDelete, GLYPH_DELETE, tr("Delete"));
}

void CLooperManagerBase::init_ctrls()
{
    m_iconSong = QIcon(":/Orvandel/Resources/Pictures/ChangeWav.png");
    m_iconEmpty = QIcon(":/Orvandel/Resources/Pictures/toneNone.png");
    m_w.lstSong->viewport()->setCursor(Qt::PointingHandCursor);
}

void CLooperManagerBase::init_event_slot()
{
    connect(m_w.lstSong, SIGNAL(currentRowChanged(int)), this, SLOT(currentRowChanged(int)));
    connect(m_w.btnUpload, SIGNAL(clicked()), this, SLOT(OnUploadSong()));
    connect(m_w.btnDownload, SIGNAL(clicked()), this, SLOT(OnDownloadSong()));
    connect(m_w.btnDelete, SIGNAL(clicked()), this, SLOT(OnDeleteSong()));
}

// ---- connection -----------------------------------------------------------------------

void CLooperManagerBase::OnDeviceConnectStatusChanged(int connected)
{
    update_window_title();
    update_button_status();
    // A device step runs (this change came through its event processing):
    // the list it works on stays as it is until the step has ended.
    if (is_step_running())
    {
        m_nPendingStatus = connected;
        if (!m_boPendingScheduled)
        {
            m_boPendingScheduled = true;
            QTimer::singleShot(PENDING_RETRY_MS, this, [this] { run_pending_status(); });
        }
        return;
    }
    if (connected == 0)
    {
        close();
        return;
    }
    if (!m_pUSB || !m_pUSB->is_open())
        return;
    if (m_pUSB->is_in_update_mode())
    {
        // The device this manager sent to update mode came back: it is
        // identified anew in that mode.
        if (m_boModeSwitchSent)
        {
            m_boModeSwitchSent = false;
            remember_device();
        }
        update_mode_reached();
        load_data_from_device();
        return;
    }
    // The NAND answers only in update mode: the device restarts in it, and
    // the launcher reports it back once it has found it again. A device that
    // comes back still in application mode did not act on the request: it
    // is asked again, a few times.
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op || !request_update_mode())
        return;
    m_boModeSwitchSent = true;
    // Sent to update mode anew: it is owed a return again.
    m_boDeviceReturned = false;
}

void CLooperManagerBase::run_pending_status()
{
    m_boPendingScheduled = false;
    if (m_nPendingStatus < 0)
        return;
    const int status = m_nPendingStatus;
    m_nPendingStatus = -1;
    OnDeviceConnectStatusChanged(status);
}

void CLooperManagerBase::update_window_title()
{
    setWindowTitle(UpdateModeWindowTitle(m_pUSB));
}

bool CLooperManagerBase::is_usable() const
{
    if (!m_pUSB || !m_pUSB->is_in_update_mode())
        return false;
    const SModelInfo* model = get_model_info(m_pUSB->getDeviceInfo().dwChipId);
    return model->dwChipId != CHIP_ID_NONE && model->dwSongCount != 0 && model->pNand;
}

void CLooperManagerBase::update_button_status()
{
    const bool usable = is_usable();
    // The store has no slot -1 to import into: without a selected row the
    // import waits for one.
    m_w.btnDownload->setEnabled(usable && m_nSelectIndex >= 0);
    update_edit_status();
}

void CLooperManagerBase::update_edit_status()
{
    const bool usable = is_usable();
    m_w.btnUpload->setEnabled(usable && selected_song() >= 0);
    // A damaged record has nothing to export, but deleting it frees its slot.
    m_w.btnDelete->setEnabled(usable && selected_slot_in_use() >= 0);
}

// ---- the list -------------------------------------------------------------------------

void CLooperManagerBase::load_data_from_device()
{
    if (!is_usable())
        return;
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    if (m_pStore->load_song_info() != LOOPER_ACTION_SUCCESS)
    {
        ZERE::AfxMessageBox(tr("Load song info failed !"));
        return;
    }
    InitTreeFromMicData();
}

void CLooperManagerBase::InitTreeFromMicData()
{
    qCDebug(lcLooper) << __FILE__ << __LINE__ << "InitTreeFromMicData\n";
    update_tree_name(0);
}

void CLooperManagerBase::reload_list(int select)
{
    // A device that is gone, or answers nothing, has nothing to show, and
    // the step before has said that it failed.
    if (m_pUSB && (m_pUSB->is_device_gone() || m_pUSB->is_device_silent()))
        return;
    const ELooperActionResult result = m_pStore->load_song_info();
    if (result != LOOPER_ACTION_SUCCESS)
    {
        report(result);
        return;
    }
    update_tree_name(select);
}

void CLooperManagerBase::update_tree_name(int select)
{
    m_w.lstSong->clear();
    select_tree_item(-1);
    const int count = int(m_pStore->get_file_count());
    for (int i = 0; i < count; ++i)
    {
        if (m_pStore->is_file_exist(UINT(i)))
            m_w.lstSong->addItem(new QListWidgetItem(m_iconSong, m_pStore->get_name(UINT(i))));
        else if (m_pStore->is_file_damaged(UINT(i)))
            m_w.lstSong->addItem(
                new QListWidgetItem(m_iconEmpty, QString::asprintf("Song %.3d -- %s", i + 1, "(Damaged)")));
        else
            m_w.lstSong->addItem(
                new QListWidgetItem(m_iconEmpty, QString::asprintf("Song %.3d -- %s", i + 1, "(Empty)")));
    }
    if (select != -1 && select < count)
    {
        m_w.lstSong->setCurrentRow(select);
        select_tree_item(select);
    }
}

void CLooperManagerBase::currentRowChanged(int row)
{
    select_tree_item(row);
}

void CLooperManagerBase::select_tree_item(int row)
{
    m_nSelectIndex = row;
    update_button_status();
}

int CLooperManagerBase::selected_song() const
{
    return m_nSelectIndex >= 0 && m_pStore->is_file_exist(UINT(m_nSelectIndex)) ? m_nSelectIndex : -1;
}

int CLooperManagerBase::selected_slot_in_use() const
{
    if (m_nSelectIndex < 0)
        return -1;
    const UINT i = UINT(m_nSelectIndex);
    return m_pStore->is_file_exist(i) || m_pStore->is_file_damaged(i) ? m_nSelectIndex : -1;
}

QString CLooperManagerBase::row_text(int row) const
{
    const QListWidgetItem* item = m_w.lstSong->item(row);
    return item ? item->text() : QString();
}

// ---- transfers ------------------------------------------------------------------------

void CLooperManagerBase::OnUploadSong()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    const int row = op ? selected_song() : -1;
    if (row < 0)
        return;
    const SModelInfo* model = get_model_info(m_pUSB->getDeviceInfo().dwChipId);
    if (!model->pNand)
        return;
    const SNandFlashConfig cfg = *model->pNand;

    const QString folder = read_config(KEY_SAVE_DIR);
    const QString name = QString::asprintf("./Song %.3d", row + 1);
    const QString path = ZERE::GetSaveFileName(
        this, tr("Open wav file"), folder.isEmpty() ? name : folder + name, tr("Wav Files(*.wav)"));
    if (path.isEmpty())
        return;
    // Written beside the target and renamed over it only when complete: a
    // failed export leaves no partial file and an older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        ZERE::AfxMessageBox(
            tr("Open file '%1' failed, it may be occupied by other process").arg(QFileInfo(path).fileName()));
        return;
    }
    write_config(KEY_SAVE_DIR, ZERE::get_folder_from_path(path));

    const DWORD length = m_pStore->get_file_length(UINT(row));
    op.set_dialog_disabled(true);
    begin_work_state(WORK_STATE_UPLOAD);
    std::unique_ptr<BYTE[]> buffer(new BYTE[length]);
    const ELooperActionResult result = m_pStore->read_file(UINT(row), buffer.get(), length, this);
    if (result != LOOPER_ACTION_SUCCESS)
    {
        file.cancelWriting();
        report(result);
        end_work_state();
        return;
    }
    const DWORD frameBytes = cfg.channels * (cfg.bitsPerSample / 8);
    const DWORD frames = frameBytes ? length / frameBytes : 0;
    bool saved = false;
    if (frames > 0)
    {
        CExportWave wave;
        wave.BuildFormat(&cfg);
        wave.SetBuffer(buffer.release(), frames, false);
        wave.ResampleLinerAs48000Wav(int(cfg.channels));
        saved = wave.write_to(&file) && file.commit();
    }
    if (saved)
    {
        report(LOOPER_ACTION_SUCCESS);
    }
    else
    {
        file.cancelWriting();
        ZERE::AfxMessageBox(tr("Write file '%1' failed!").arg(QFileInfo(path).fileName()));
    }
    end_work_state();
}

void CLooperManagerBase::OnDownloadSong()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    const int row = m_nSelectIndex;
    if (row < 0 || !is_usable())
        return;
    // A damaged record is overwritten as a song is: the user is asked.
    if (m_pStore->is_file_exist(UINT(row)) || m_pStore->is_file_damaged(UINT(row)))
    {
        const QListWidgetItem* item = m_w.lstSong->item(row);
        const QString text =
            tr("'%1' already exist, continue to overwrite the song?").arg(item ? item->text() : QString());
        if (!ZERE::AskYesNo(nullptr, tr("Overwrite warning"), text))
            return;
    }
    const QString path =
        ZERE::GetOpenFileName(this, tr("Open wav file"), read_config(KEY_LOAD_DIR), tr("Wav Files(*.wav)"));
    if (path.isEmpty())
        return;
    write_config(KEY_LOAD_DIR, ZERE::get_folder_from_path(path));
    if (!load_import_wave(path))
        return;
    op.set_dialog_disabled(true);
    begin_work_state(WORK_STATE_DOWNLOAD);
    // Not a store(): the file list erases and writes scattered NAND blocks
    // page by page with retries, then the slot's record.
    report(m_pStore->write_file(UINT(row), m_wave.GetBuffer(), m_wave.GetBufferLength(), this));
    reload_list(row);
    end_work_state();
}

bool CLooperManagerBase::load_import_wave(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    if (!m_wave.Load(path))
    {
        // The loader's box for a format chunk that describes no audio says
        // what is wrong; "Only PCM" after it would point at another fault.
        if (m_wave.LastLoadResult() != WAVE_LOAD_INVALID_FORMAT)
            ZERE::AfxMessageBox(tr("File open error! Only PCM wav file is supportted !") + "\n" + fileName);
        return false;
    }
    const SNandFlashConfig* nand = get_model_info(m_pUSB->getDeviceInfo().dwChipId)->pNand;
    ELooperActionResult room = LOOPER_ACTION_SUCCESS;
    const ELooperImportResult result = looper_convert_import(
        m_wave, *nand, [this](uint64_t len) { return m_pStore->check_space(len); }, room);
    switch (result)
    {
    case LOOPER_IMPORT_READY:
        return true;
    case LOOPER_IMPORT_BAD_RATE:
        ZERE::AfxMessageBox(
            tr("The wav file '%1' has a sample rate of %2 Hz; songs are imported from %3 to %4 Hz.")
                .arg(fileName)
                .arg(m_wave.GetFormat().nSamplesPerSec)
                .arg(WAVE_MIN_SAMPLE_RATE)
                .arg(WAVE_MAX_SAMPLE_RATE));
        break;
    case LOOPER_IMPORT_NO_ROOM:
        // The message the write would have ended with, without the wait.
        report(room);
        break;
    case LOOPER_IMPORT_TOO_LITTLE:
        ZERE::AfxMessageBox(tr("The wav file '%1' holds too little audio to import.").arg(fileName));
        break;
    }
    // A refused file does not stay in memory until the next import.
    m_wave.BuildFormat(IDLE_WAVE_CHANNELS, IDLE_WAVE_RATE, IDLE_WAVE_BITS);
    return false;
}

void CLooperManagerBase::OnDeleteSong()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    const int row = op ? selected_slot_in_use() : -1;
    if (row < 0)
        return;
    if (!ZERE::AskYesNo(nullptr, tr("Delete"), tr("Continue to delete song '%1' ?").arg(row_text(row))))
        return;
    const ELooperActionResult result = m_pStore->delete_file(UINT(row));
    if (result != LOOPER_ACTION_SUCCESS)
        report(result);
    // Also after a failure: the slot shows what the device holds now.
    reload_list(row);
}

// ---- results and progress -------------------------------------------------------------

QString CLooperManagerBase::result_text(int result)
{
    if (result >= 0 && result < int(std::size(RESULT_TEXTS)))
        return tr(RESULT_TEXTS[result]);
    return tr(OTHER_RESULT_TEXT);
}

void CLooperManagerBase::report(ELooperActionResult result)
{
    ZERE::AfxMessageBox(result_text(int(result)));
}

void CLooperManagerBase::customEvent(QEvent* event)
{
    show_work_progress(event);
}

bool CLooperManagerBase::is_step_running() const
{
    return is_operation_running() || (m_pUSB && m_pUSB->is_busy());
}

bool CLooperManagerBase::returns_to_app_mode_on_close() const
{
    if (!m_pUSB)
        return false;
    const DWORD chip = m_pUSB->getDeviceInfo().dwChipId;
    return std::find(m_vecAppModeChips.begin(), m_vecAppModeChips.end(), chip) != m_vecAppModeChips.end();
}

void CLooperManagerBase::return_device()
{
    // Only the device the manager was opened for is switched back, and only
    // once: a second way out (close() ends in done(), say) finds it done.
    if (m_boDeviceReturned || !returns_to_app_mode_on_close() || !is_own_device() ||
        !m_pUSB->is_in_update_mode())
        return;
    m_boDeviceReturned = true;
    // One request without an answer: nothing is pumped, so this is safe
    // from the destructor too.
    m_pUSB->set_system_mode(SYSTEM_MODE_APP);
}

void CLooperManagerBase::closeEvent(QCloseEvent* event)
{
    // A transfer or list load would lose its dialog: closing is refused
    // while it runs, not put off until after it.
    if (is_step_running())
    {
        event->ignore();
        return;
    }
    return_device();
    CDeviceEditorBase::closeEvent(event);
}

void CLooperManagerBase::done(int result)
{
    // Esc and reject() end here without a close event. A transfer greys the
    // manager and the input that comes meanwhile is delivered, and dropped,
    // while it runs: an Esc among it is refused here like a close, not put
    // off until after the step. During a short step (a list load, a delete)
    // Qt holds the input: an Esc typed then arrives once the step is over
    // and closes the manager. A reject() from code during a step is refused.
    if (is_step_running())
        return;
    return_device();
    CDeviceEditorBase::done(result);
}

QString CLooperManagerBase::read_config(const QString& key)
{
    return ZERE::readConfig(key);
}

void CLooperManagerBase::write_config(const QString& key, const QString& value)
{
    ZERE::writeConfig(key, value);
}
