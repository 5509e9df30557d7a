#pragma once

#include "LooperData/LooperDefine.h"
#include "LooperData/LooperFileList.h"
#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/BaseDialog/WorkStateProgress.h"
#include "Wave/Wave.h"

#include <QIcon>
#include <QString>

#include <vector>

class QListWidget;
class QProgressBar;
class QPushButton;

// The controls every looper manager's form has.
struct SLooperManagerWidgets
{
    QListWidget* lstSong;
    QPushButton* btnUpload;
    QPushButton* btnDownload;
    QPushButton* btnDelete;
    QProgressBar* progressBar;
};

// The song manager and the drum-file manager: a list of the slots on the
// looper's NAND, import of a WAV file into the selected slot, export of the
// selected file as a WAV file and delete. The NAND is reachable only in
// update mode, so the manager switches a device in application mode there
// and loads the list when the launcher reports it back.
//
// Every device step (list load, import, export, delete) runs under the one
// guard of the editor base: while one runs, the others do nothing and the
// window does not close. A connection change reported meanwhile refreshes
// title and buttons at once and is acted on when the step has ended.
//
// Some models are returned to application mode when the manager goes away,
// whichever way it goes: the close button, Esc, done() or reject(), the
// launcher closing it, deletion. Each of them is refused (and returns
// nothing) while a step runs. The link, borrowed, must outlive the manager.
class CLooperManagerBase : public CDeviceEditorBase, public CWorkStateProgress
{
    Q_OBJECT

  public:
    CLooperManagerBase(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags);
    ~CLooperManagerBase() override;

    void OnDeviceConnectStatusChanged(int connected) override;
    // Esc and reject() end here without a close event.
    void done(int result) override;
    // Shows the message of a looper result.
    void report(ELooperActionResult result);
    // The message report() shows for a result value.
    static QString result_text(int result);

    int selected_index() const { return m_nSelectIndex; }

  public slots:
    void OnUploadSong();
    void OnDownloadSong();
    void OnDeleteSong();
    void currentRowChanged(int row);

  protected:
    // The construction steps after the derived dialog has built its form;
    // ends by reporting the link as connected.
    void init_manager(const SLooperManagerWidgets& widgets, ILooperFileStore* store);
    // The chips that the manager returns to application mode when it goes
    // away; a plain list, since the destructor asks too.
    void set_app_mode_chips(std::vector<DWORD> chips) { m_vecAppModeChips = std::move(chips); }
    // Whether the connected device is returned to application mode when the
    // idle manager goes away.
    bool returns_to_app_mode_on_close() const;

    void setIconFont();
    void init_ctrls();
    void init_style_sheet() {}
    void init_event_slot();
    void update_window_title();
    void load_data_from_device();
    void InitTreeFromMicData();
    void update_tree_name(int select);
    void select_tree_item(int row);
    void update_edit_status();
    void update_button_status();
    QString read_config(const QString& key);
    void write_config(const QString& key, const QString& value);
    // The connected model can hold songs and the device is in update mode.
    bool is_usable() const;
    // Reloads the list and shows it with row select current; a failed
    // reload is reported and leaves the list as it was.
    void reload_list(int select);
    // The selected row when it holds a file, else -1.
    int selected_song() const;
    // The selected row when it holds a file or a damaged record, else -1.
    int selected_slot_in_use() const;
    QString row_text(int row) const;

    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override {}
    void closeEvent(QCloseEvent* event) override;

    SLooperManagerWidgets m_w{};
    ILooperFileStore* m_pStore = nullptr;
    CWave m_wave;
    int m_nSelectIndex = -1;
    QIcon m_iconSong;
    QIcon m_iconEmpty;

  private:
    void run_pending_status();
    // A step of this manager or a transfer on the link is running.
    bool is_step_running() const;
    // The one return to application mode of every way the manager goes
    // away; sent at most once, and only while no step runs.
    void return_device();
    // Loads the file into the import buffer and converts it to the model's
    // audio format; false, after a message, when it cannot be read, claims
    // a rate that is not converted, would not fit in the free blocks (the
    // store's result), or holds less than one unit. Nothing is converted
    // that would then be refused.
    bool load_import_wave(const QString& path);

    // The last connection change reported while a step ran; -1 for none.
    int m_nPendingStatus = -1;
    bool m_boPendingScheduled = false;
    // The manager sent the device to update mode and waits for it.
    bool m_boModeSwitchSent = false;
    std::vector<DWORD> m_vecAppModeChips;
    // The device was returned to application mode.
    bool m_boDeviceReturned = false;
};

// A manager over its own form and file list; every form of a manager has
// the controls of SLooperManagerWidgets under the same names.
template <class TForm, class TList> class CLooperManagerOf : public CLooperManagerBase
{
  public:
    CLooperManagerOf(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
        : CLooperManagerBase(usb, parent, flags), m_list(usb)
    {
        m_ui.setupUi(this);
        init_manager(
            {m_ui.m_lstSong, m_ui.m_btnUpload, m_ui.m_btnDownload, m_ui.m_btnDelete, m_ui.progressBar},
            &m_list);
    }

    TForm& form() { return m_ui; }

  protected:
    TForm m_ui;
    TList m_list;
};
