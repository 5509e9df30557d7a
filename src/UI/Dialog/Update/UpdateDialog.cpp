#include "UI/Dialog/Update/UpdateDialog.h"

#include "UI/Dialog/BaseDialog/WindowTitle.h"
#include "UI/IconFont.h"
#include "USBConnect/AutoConnect.h"
#include "USBConnect/LinkSupervision.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimerEvent>
#include <QUrl>

const char* const CUpdateDialog::FIRMWARE_DIR_KEY = "/Config/FirmwareDir";
const char* const CUpdateDialog::AUTO_UPDATE_KEY = "/Config/AutoUpdate";

namespace
{
constexpr ushort GLYPH_OPEN = 0xF1C6;
constexpr ushort GLYPH_UPDATE = 0xF093;
constexpr int OPEN_GLYPH_PIXELS = 14;
constexpr int UPDATE_GLYPH_PIXELS = 23;
// The two models whose title also shows the NAND chip they carry.
constexpr DWORD NAND_TITLE_CHIP_A = 10027;
constexpr DWORD NAND_TITLE_CHIP_B = 10028;
} // namespace

CUpdateDialog::CUpdateDialog(bool autoMode, CUSBConnect* link, EAutoActionAfterEnterUpdate action,
                             QWidget* parent, Qt::WindowFlags f)
    : CDeviceEditorBase(link, parent, f), m_boAutoMode(autoMode), m_eAutoAction(action), m_engine(link, this)
{
    m_ui.setupUi(this);
    set_work_progress_bar(m_ui.progressBar);
    setIconFont();
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::MSWindowsFixedSizeDialogHint);

    connect(m_ui.m_btnOpen, SIGNAL(clicked()), this, SLOT(OnOpenFirmwareFile()));
    connect(m_ui.m_btnUpdate, SIGNAL(clicked()), this, SLOT(OnUpdateFirmware()));
    connect(m_ui.m_btnSelLocal, SIGNAL(clicked(bool)), this, SLOT(OnSelectLocalFile(bool)));
    connect(m_ui.m_btnAutoUpdate, SIGNAL(clicked(bool)), this, SLOT(OnAutoUpdate(bool)));
    connect(m_ui.m_comNewSoftware, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComboSelChanged(int)));
    QEvent::registerEventType(EVENT_TYPE_PROGRESS);
    m_boHasOwnDevice = link && link->is_open();

    update_firmware_update_mode();
    m_ui.progressBar->hide();
    m_ui.m_btnAutoUpdate->setVisible(m_boAutoMode);
    if (m_boAutoMode)
    {
        m_boAutoUpdate = ZERE::read_config(AUTO_UPDATE_KEY, false).toBool();
        m_ui.m_btnAutoUpdate->setChecked(m_boAutoUpdate);
        m_nAutoUpdateTimerId = startTimer(AUTO_UPDATE_PERIOD_MS, Qt::CoarseTimer);
    }
    m_nPendingAutoUpdate = 0;
    m_ui.m_bmpError->hide();
    m_ui.m_bmpOK->hide();

    // A pack downloaded earlier is kept only for the update it was cut off in.
    if (ZERE::readConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY).isEmpty())
        ZERE::remove_if_exist(CUpdateEngine::web_firmware_cache_path());
    setAcceptDrops(true);
    // The connection step fetches the list while it is empty: the list of a
    // device already in update mode comes from there, once.
    OnDeviceConnectStatusChanged(1);

    if (m_eAutoAction != AUTO_ACTION_NONE)
    {
        m_nAutoActionTimerId = startTimer(AUTO_ACTION_PERIOD_MS, Qt::CoarseTimer);
        m_nReconnectTimerId = startTimer(RECONNECT_PERIOD_MS, Qt::CoarseTimer);
    }
}

void CUpdateDialog::setIconFont()
{
    iconFont.setPixelSize(OPEN_GLYPH_PIXELS);
    m_ui.m_btnOpen->setFont(iconFont);
    m_ui.m_btnOpen->setText(IconCaption(GLYPH_OPEN, tr("Open Firmware Files")));
    iconFont.setPixelSize(UPDATE_GLYPH_PIXELS);
    m_ui.m_btnUpdate->setFont(iconFont);
    m_ui.m_btnUpdate->setText(IconCaption(GLYPH_UPDATE, tr("Update")));
}

// ---- connection ---------------------------------------------------------------------

void CUpdateDialog::OnDeviceConnectStatusChanged(int status)
{
    if (status == 0)
    {
        m_ui.m_bmpError->hide();
        m_ui.m_bmpOK->hide();
    }
    // A change that arrives while an update runs is taken in once it is over.
    run_operation(
        0, [this, status] { connection_changed(status); }, "connection");
}

void CUpdateDialog::connection_changed(int status)
{
    const bool open = status != 0 && m_pUSB->is_open();
    if (open && (!m_boHasOwnDevice || (m_boAwaitingOwnDevice && m_pUSB->is_in_update_mode())))
    {
        // The device's updater may identify itself unlike its application.
        remember_device();
        m_boHasOwnDevice = true;
        m_boAwaitingOwnDevice = false;
    }
    update_window_title();
    update_button_status();
    if (m_ui.m_comNewSoftware->count() == 0)
        fill_firmware_list();
    if (status == 0 || m_pUSB->is_in_update_mode())
        update_mode_reached();
    if (open && !m_pUSB->is_in_update_mode())
    {
        // The device restarts in update mode and comes back on the ports,
        // where the launcher's detection finds it again; one that comes back
        // still in application mode is asked again, a few times.
        const bool own = is_own_device();
        if (request_update_mode())
            m_boAwaitingOwnDevice = own;
    }
    if (status != 0 && m_boAutoMode && m_boAutoUpdate && m_pUSB->is_in_update_mode())
        m_nPendingAutoUpdate = 1;
    if (m_pUSB->is_in_update_mode() &&
        m_pUSB->getDeviceInfo().dwChipId == CUpdateEngine::LOOPER_SPECIAL_CHIP_ID && check_device())
        m_engine.update_looper_special();
}

bool CUpdateDialog::auto_connect()
{
    return ConnectPairedPorts(m_pUSB);
}

void CUpdateDialog::reconnect_tick()
{
    if (!g_boMidiDevChanged.load())
        return;
    // A query sent now would land inside the running exchange; the change
    // waits for the next tick.
    CDeviceOperation op(this, 0);
    if (!op)
        return;
    if (m_pUSB->is_open())
    {
        if (DropLinkIfLost(m_pUSB))
            OnDeviceConnectStatusChanged(0);
        return;
    }
    // As the launcher: not before the device could act on a mode change.
    if (m_pUSB->is_settling_after_mode_change())
        return;
    // As the launcher: the attempts of one burst share one box.
    if (m_nReconnectFailures == 0)
        m_pUSB->share_boxes_of_plug_in();
    if (!auto_connect())
        ++m_nReconnectFailures;
    if (m_pUSB->is_open() || m_nReconnectFailures >= MAX_RECONNECT_FAILURES)
    {
        g_boMidiDevChanged = false;
        m_nReconnectFailures = 0;
    }
    if (m_pUSB->is_open())
    {
        OnDeviceConnectStatusChanged(1);
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "CDevBaseDlg::connected=TRUE"
                            << m_pUSB->getDeviceInfo().dwChipId;
    }
}

// ---- the window -----------------------------------------------------------------------

void CUpdateDialog::update_firmware_update_mode()
{
    const bool local = m_ui.m_btnSelLocal->isChecked();
    m_ui.m_labelPath->setVisible(local);
    m_ui.m_editPath->setVisible(local);
    m_ui.m_btnOpen->setVisible(local);
    m_ui.m_labelNewSoftware->setVisible(!local);
    m_ui.m_comNewSoftware->setVisible(!local);
    m_ui.m_labelListState->setVisible(!local && !m_ui.m_labelListState->text().isEmpty());
}

void CUpdateDialog::update_button_status()
{
    // Inputs that would start or change work stay off while it runs.
    const bool busy = m_engine.is_busy();
    m_ui.m_btnUpdate->setEnabled(!busy && m_pUSB->is_in_update_mode());
    for (QWidget* w : {static_cast<QWidget*>(m_ui.m_comNewSoftware),
                       static_cast<QWidget*>(m_ui.m_btnSelLocal), static_cast<QWidget*>(m_ui.m_editPath),
                       static_cast<QWidget*>(m_ui.m_btnOpen), static_cast<QWidget*>(m_ui.m_btnAutoUpdate)})
        w->setEnabled(!busy);
}

void CUpdateDialog::update_window_title()
{
    QString title = UpdateModeWindowTitle(m_pUSB);
    const DWORD chip = m_pUSB->getDeviceInfo().dwChipId;
    if (m_pUSB->is_in_update_mode() && (chip == NAND_TITLE_CHIP_A || chip == NAND_TITLE_CHIP_B))
    {
        // A NAND id that cannot be read leaves the title without it.
        BYTE id[2] = {0, 0};
        if (m_pUSB->flash_read(FLASH_TYPE_NAND, CUpdateEngine::NAND_ID_ADDRESS, id, sizeof(id), nullptr))
            title += QString("0x%1").arg(uint(id[0] | (id[1] << 8)), 2, 16, QLatin1Char(' '));
    }
    setWindowTitle(title);
}

void CUpdateDialog::set_update_progress(int value)
{
    if (m_ui.progressBar->value() != value)
        m_ui.progressBar->setValue(value);
}

void CUpdateDialog::refresh_device_title()
{
    // The device information was read again after an update of this
    // dialog's own device; whatever the new firmware reports, it stays ours.
    remember_device();
    update_window_title();
}

void CUpdateDialog::busy_changed(bool)
{
    update_button_status();
}

bool CUpdateDialog::is_shift_pressed()
{
    return ZERE::is_shift_pressed();
}

bool CUpdateDialog::may_erase_device()
{
    // The device was checked when the update was asked for; during a
    // download since then the detection may have found another one.
    return check_device();
}

void CUpdateDialog::customEvent(QEvent* event)
{
    show_work_progress(event);
}

// ---- the firmware list ----------------------------------------------------------------

void CUpdateDialog::init_firmware_list()
{
    run_operation(
        0, [this] { fill_firmware_list(); }, "firmware-list");
}

void CUpdateDialog::fill_firmware_list()
{
    QStringList rows;
    QStringList suffixes;
    switch (m_engine.fetch_firmware_list(rows, suffixes))
    {
    case CUpdateEngine::FIRMWARE_LIST_NOT_IN_UPDATE_MODE:
        m_lstUrlSuffix.clear();
        m_ui.m_comNewSoftware->clear();
        show_list_state(QString());
        break;
    case CUpdateEngine::FIRMWARE_LIST_NO_SERVER:
        show_list_state(tr("No firmware server is set: the list cannot be fetched."));
        break;
    case CUpdateEngine::FIRMWARE_LIST_DOWNLOAD_FAILED:
        show_list_state(tr("The firmware list cannot be fetched from the server."));
        break;
    case CUpdateEngine::FIRMWARE_LIST_PARSE_FAILED:
        // The engine has said why.
        break;
    case CUpdateEngine::FIRMWARE_LIST_BUSY:
        init_firmware_list();
        break;
    case CUpdateEngine::FIRMWARE_LIST_OK:
        show_list_state(QString());
        m_ui.m_comNewSoftware->clear();
        // The suffixes first: the selection change of the first row finds
        // them beside the rows.
        m_lstUrlSuffix = suffixes;
        m_ui.m_comNewSoftware->addItems(rows);
        if (m_ui.m_comNewSoftware->count() > 0)
            m_ui.m_comNewSoftware->setCurrentIndex(0);
        break;
    }
}

void CUpdateDialog::show_list_state(const QString& text)
{
    m_ui.m_labelListState->setText(text);
    update_firmware_update_mode();
}

// ---- user actions ---------------------------------------------------------------------

void CUpdateDialog::OnSelectLocalFile(bool)
{
    update_firmware_update_mode();
}

void CUpdateDialog::OnOpenFirmwareFile()
{
    const QString path = ZERE::GetOpenFileName(this, tr("Open firmware file"),
                                               ZERE::readConfig(FIRMWARE_DIR_KEY), tr("DAT Files(*.dat)"));
    if (path.isEmpty())
        return;
    ZERE::writeConfig(FIRMWARE_DIR_KEY, ZERE::get_folder_from_path(path));
    m_ui.m_editPath->setText(path);
}

void CUpdateDialog::OnAutoUpdate(bool boOnOff)
{
    m_boAutoUpdate = boOnOff;
    ZERE::write_config(AUTO_UPDATE_KEY, boOnOff);
}

void CUpdateDialog::OnComboSelChanged(int)
{
    m_boCacheIsCurrent = false;
    // The pack of an update that was cut off stays for its resumption.
    const QString cache = CUpdateEngine::web_firmware_cache_path();
    if (ZERE::readConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY) != cache)
        ZERE::remove_if_exist(cache);
}

void CUpdateDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CUpdateDialog::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        m_ui.m_editPath->setText(url.toLocalFile());
}

// ---- the update -----------------------------------------------------------------------

void CUpdateDialog::OnUpdateFirmware()
{
    // One update at a time: a click, a timer or a reconnection that comes
    // while work runs starts nothing.
    if (work_state() != WORK_STATE_IDLE || is_busy())
        return;
    const bool local = m_ui.m_btnSelLocal->isChecked();
    const int row = m_ui.m_comNewSoftware->currentIndex();
    if (local && m_ui.m_editPath->text().isEmpty())
    {
        ZERE::AfxMessageBox(tr("No update file selected !"));
        end_work_state();
        return;
    }
    if (!local && (row < 0 || row >= m_lstUrlSuffix.size()))
        return;
    CDeviceOperation op(this, OP_LONG_KEEP_FORM);
    if (!op)
        return;
    bool ok = false;
    if (local)
    {
        ok = m_engine.update_firmware(m_ui.m_editPath->text(), false);
    }
    else
    {
        // A cached pack that is not this row's (one kept for a resumption)
        // is never written in its place.
        const QString cache = CUpdateEngine::web_firmware_cache_path();
        if (!m_boCacheIsCurrent)
            ZERE::remove_if_exist(cache);
        ok = m_engine.update_web_firmware(m_lstUrlSuffix[row]);
        m_boCacheIsCurrent = ZERE::is_path_file_exist(cache);
    }
    report(ok);
    end_work_state();
}

void CUpdateDialog::report(bool ok)
{
    if (m_boAutoMode && m_boAutoUpdate)
    {
        m_ui.m_bmpOK->setVisible(ok);
        m_ui.m_bmpError->setVisible(!ok);
        return;
    }
    if (ok)
    {
        m_pUSB->update_hardware_info();
        refresh_device_title();
    }
    // That model restarts into its application at the end of the update.
    if (m_pUSB->getDeviceInfo().dwChipId != CUpdateEngine::RETURN_TO_APP_CHIP_ID)
        ZERE::AfxMessageBox(ok ? tr("Successful!") : tr("Failed!"));
}

void CUpdateDialog::update_looper_special()
{
    CDeviceOperation op(this, OP_LONG_KEEP_FORM);
    if (op)
        m_engine.update_looper_special();
}

void CUpdateDialog::update_continue_not_finished()
{
    CDeviceOperation op(this, OP_LONG_KEEP_FORM);
    if (op)
        m_engine.update_continue_not_finished();
}

UINT CUpdateDialog::get_verion_from_file_name(QString name)
{
    name = name.toLower();
    int at = name.indexOf("_v");
    if (at < 0)
        at = name.indexOf("-v");
    if (at >= 0)
        name = name.mid(at + 2);
    name = name.section(QRegularExpression("[-_]"), 0, 0);
    return ZERE::convert_str_to_version(name);
}

// ---- timers ---------------------------------------------------------------------------

void CUpdateDialog::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_nAutoUpdateTimerId)
    {
        // A due update that meets running work stays due.
        if (m_nPendingAutoUpdate && !is_busy())
        {
            m_nPendingAutoUpdate = 0;
            if (m_boAutoUpdate)
                OnUpdateFirmware();
        }
    }
    else if (id == m_nAutoActionTimerId)
    {
        auto_action_tick();
    }
    else if (id == m_nReconnectTimerId)
    {
        reconnect_tick();
    }
}

void CUpdateDialog::auto_action_tick()
{
    // The action is for the device in update mode: while it is still on its
    // way there (switched, re-enumerating), or work runs, the action waits.
    if (is_busy() || !m_pUSB->is_in_update_mode())
        return;
    killTimer(m_nAutoActionTimerId);
    m_nAutoActionTimerId = -1;
    if (m_eAutoAction == AUTO_ACTION_START_UPDATE)
    {
        if (!m_lstUrlSuffix.isEmpty())
            OnUpdateFirmware();
    }
    else if (m_eAutoAction == AUTO_ACTION_CONTINUE_NOT_FINISHED)
    {
        update_continue_not_finished();
    }
}

// ---- closing --------------------------------------------------------------------------

void CUpdateDialog::closeEvent(QCloseEvent* event)
{
    // A device left half-written is worse than a window that stays: closing
    // is refused, not put off, while an update or a download runs.
    if (is_busy())
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "close refused: an update or a download runs";
        event->ignore();
        return;
    }
    CDeviceEditorBase::closeEvent(event);
}

void CUpdateDialog::done(int result)
{
    if (is_busy())
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "close refused: an update or a download runs";
        return;
    }
    CDeviceEditorBase::done(result);
}
