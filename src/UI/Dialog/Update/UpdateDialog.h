#pragma once

#include "ui_UpdateDialog.h"

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/BaseDialog/WorkStateProgress.h"
#include "UI/Dialog/Update/UpdateEngine.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the update dialog does by itself once the device is in update mode.
enum EAutoActionAfterEnterUpdate
{
    AUTO_ACTION_NONE = 0,
    AUTO_ACTION_START_UPDATE = 1,
    AUTO_ACTION_CONTINUE_NOT_FINISHED = 2,
};

// The firmware update dialog: brings the connected device into update mode,
// offers the firmware server's packs for it or a local pack file (chosen or
// dropped), and runs the update engine with its progress and report.
//
// Everything that talks to the device or the server runs under the editor
// guard: nothing nests inside an update, and while one runs (a download
// included) Update and the other inputs are disabled, closing and Esc are
// refused, and a deletion waits for its end.
class CUpdateDialog : public CDeviceEditorBase, public CWorkStateProgress, public IUpdateEngineHost
{
    Q_OBJECT

  public:
    // Auto mode looks this often whether an update is due.
    static constexpr int AUTO_UPDATE_PERIOD_MS = 200;
    // The automatic action is tried this long after opening, and again at
    // this period until the device is in update mode.
    static constexpr int AUTO_ACTION_PERIOD_MS = 500;
    // The dialog's own reconnection, with an automatic action only.
    static constexpr int RECONNECT_PERIOD_MS = 1000;
    // A burst of reconnection attempts ends after this many failures.
    static constexpr int MAX_RECONNECT_FAILURES = 3;
    static const char* const FIRMWARE_DIR_KEY;
    static const char* const AUTO_UPDATE_KEY;

    CUpdateDialog(bool autoMode, CUSBConnect* link, EAutoActionAfterEnterUpdate action,
                  QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    // 1: the link was opened (again), 0: it was lost. Switches a device in
    // application mode to update mode; a looper waiting in update mode gets
    // its special update at once.
    void OnDeviceConnectStatusChanged(int status) override;

    void update_firmware_update_mode();
    void update_button_status();
    void update_window_title();
    // Fills the firmware list with the server's packs for the device; while
    // another operation runs the fetch waits for its end.
    void init_firmware_list();

    // The update of a pack (the caller reports and ends the work).
    bool update_firmware(const QString& packPath, bool force)
    {
        return m_engine.update_firmware(packPath, force);
    }
    bool get_all_packet_start_addr(std::vector<SPackFlashStartAddr>& list)
    {
        return m_engine.get_all_packet_start_addr(list);
    }
    bool erase(const QByteArray& layout, UINT len) { return m_engine.erase(layout, len); }
    bool update(const QByteArray& layout, const BYTE* data, UINT len)
    {
        return m_engine.update(layout, data, len);
    }
    EResult update_write_flash_and_verify(EFlashType type, UINT address, UINT firstSectorSize,
                                          const BYTE* data, UINT len)
    {
        return m_engine.update_write_flash_and_verify(type, address, firstSectorSize, data, len);
    }
    // The looper's update and the resumed update report and end themselves.
    void update_looper_special();
    void update_continue_not_finished();
    bool auto_connect();

    // The version in a pack's file name ("Pack_V1.2.3_beta.dat": 1.2.3).
    static UINT get_verion_from_file_name(QString name);

    bool is_busy() const { return is_operation_running() || m_engine.is_busy(); }
    const QStringList& url_suffixes() const { return m_lstUrlSuffix; }
    Ui_UpdateFirmware& form() { return m_ui; }
    int auto_update_timer_id() const { return m_nAutoUpdateTimerId; }
    int auto_action_timer_id() const { return m_nAutoActionTimerId; }
    int reconnect_timer_id() const { return m_nReconnectTimerId; }

  public slots:
    void OnOpenFirmwareFile();
    void OnUpdateFirmware();
    void OnSelectLocalFile(bool boSel);
    void OnAutoUpdate(bool boOnOff);
    void OnComboSelChanged(int);

  protected:
    void setIconFont();
    void timerEvent(QTimerEvent* event) override;
    void customEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

    // What the engine tells its window.
    void begin_update_work() override { begin_work_state(WORK_STATE_UPDATE); }
    void end_update_work() override { end_work_state(); }
    void set_update_progress(int value) override;
    void refresh_device_title() override;
    void busy_changed(bool busy) override;
    bool is_shift_pressed() override;
    bool is_auto_update_on() override { return m_boAutoUpdate; }
    bool may_erase_device() override;

  private:
    void connection_changed(int status);
    void fill_firmware_list();
    void show_list_state(const QString& text);
    void run_update();
    void report(bool ok);
    void auto_action_tick();
    void reconnect_tick();

    Ui_UpdateFirmware m_ui;
    QStringList m_lstUrlSuffix;
    bool m_boAutoMode;
    bool m_boAutoUpdate = false;
    int m_nPendingAutoUpdate = 0;
    int m_nAutoUpdateTimerId = -1;
    int m_nAutoActionTimerId = -1;
    int m_nReconnectTimerId = -1;
    int m_nReconnectFailures = 0;
    EAutoActionAfterEnterUpdate m_eAutoAction;
    CUpdateEngine m_engine;
    // The device this dialog updates: the one it was opened for, else the
    // first that connects; after the dialog switched it to update mode it is
    // taken again as it identifies there.
    bool m_boHasOwnDevice = false;
    bool m_boAwaitingOwnDevice = false;
    // The cached download belongs to the selected row (it was fetched, or
    // used, by the last Update of that row).
    bool m_boCacheIsCurrent = false;
};
