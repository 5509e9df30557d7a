#pragma once

#include "ui_MainDlg.h"

#include "USBConnect/USBConnect.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>

#include <atomic>
#include <functional>

#include "UI/Dialog/BaseDialog/BaseDialog.h"
class CMidiDevDetectThread;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;

// Makes the editor that a list text opens; null when the text opens none.
typedef std::function<BaseDialog*(CUSBConnect*)> EditorFactory;

// The launcher: owns the device link, shows which device is connected, lists
// the functions of its model and opens the matching editor.
class CMainDialog : public QDialog
{
    Q_OBJECT

  public:
    CMainDialog(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    // The program never destroys its launcher; tests do, and then the watcher
    // thread is stopped first.
    ~CMainDialog() override;

    void getIconFont();
    void update_window_title();
    void update_button_status();
    void init_main_function_list();
    bool auto_connect();
    void OnDeviceConnectStatusChanged(int status);

    void ChangeSystemMode(ESystemMode mode);
    void init_online_update();
    void set_list_bg_image(const char* path);

    // Runs an editor modally as the open editor; the editor deletes itself
    // when it closes.
    void exec_child_dialog(BaseDialog* dlg);

    CUSBConnect* link() const { return m_pcUSBConnect; }
    BaseDialog* child_dialog() const { return m_pcChildDlg; }
    int timer_id() const { return m_nTimerId; }
    CMidiDevDetectThread* detect_thread() const { return m_pcDetectThread; }
    // True while a close that came during a device operation waits for it.
    bool is_close_pending() const { return m_boClosePending; }
    Ui_MainDlg& form() { return m_ui; }

    // The microphone editor is made through this factory, so that a stand-in
    // can take its place.
    static EditorFactory& microphone_editor_factory();
    // The editor a list text opens (the dispatch table), or an empty factory.
    static EditorFactory editor_for_text(const QString& text);
    // True when the list text only shows the no-longer-supported message.
    static bool is_message_text(const QString& text);

  public slots:
    void OnFunctionSelected(QListWidgetItem* pcItem);
    void OnDownloadFinished(QNetworkReply* pcReply);

  protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void init_ctrls();
    void init_event_slot();
    void init_thread();
    void supervise();
    // Shows texts as the list's rows, keeping the items when they already do.
    void show_list_texts(const QStringList& texts);
    // A transfer runs, or an editor's operation has not wholly ended.
    bool is_link_in_use() const;

    Ui_MainDlg m_ui;
    CUSBConnect* m_pcUSBConnect;
    CMidiDevDetectThread* m_pcDetectThread;
    std::atomic<bool> m_boResetDevCnt;
    int m_nTimerId;
    int m_nConnectRetry;
    QNetworkAccessManager* m_pcNetManager;
    QPointer<BaseDialog> m_pcChildDlg;
    bool m_boClosePending;
    // The row under the list's last press (invalid when it hit no row).
    QPersistentModelIndex m_pressedRow;
};
