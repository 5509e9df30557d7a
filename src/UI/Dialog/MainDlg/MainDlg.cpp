#include "UI/Dialog/MainDlg/MainDlg.h"

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "UI/Dialog/BaseDialog/WindowTitle.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/MidiEdit/MidiEdit.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/MicPhone/MicPhone.h"
#include "UI/Dialog/FootCtrl/FootCtrl.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"
#include "UI/Dialog/Speaker/Speaker.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletBass/TambletBass.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/TambletVey/TambletVey.h"
#include "UI/Dialog/Tornel/Tornel.h"
#include "UI/Dialog/Update/UpdateDialog.h"
#include "UI/Dialog/Zell/Zell.h"
#include "UI/Dialog/ZellVey/ZellVey.h"
#include "UI/IconFont.h"
#include "USBConnect/AutoConnect.h"
#include "USBConnect/DeviceCatalog.h"
#include "USBConnect/LinkSupervision.h"
#include "Orvandel.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrl>

namespace
{
constexpr int SUPERVISION_PERIOD_MS = 1000;
// A burst of connection attempts ends after this many failures.
constexpr int MAX_CONNECT_RETRY = 3;
// Lets the mode change reach the device before the program ends.
constexpr UINT CLOSE_WAIT_MS = 50;
constexpr int ICON_FONT_PIXELS = 25;
constexpr int LIST_FONT_PIXELS = 30;
// A row is as tall as a large button, easy to hit.
const QSize LIST_ROW_SIZE(200, 100);
// The microphone is recognised by its chip id: its name pattern leaves the
// hardware name empty.
constexpr DWORD MICROPHONE_CHIP_ID = 10829;
// The setting that holds the update server's base URL of the online version
// check; nothing is fetched while it is empty.
const char* const UPDATE_SERVER_KEY = "/Config/UpdateServerUrl";

bool firmware_too_old(DWORD chip, DWORD version)
{
    return (chip == 19000 && version < 14) || (chip == 10526 && version == 5) ||
           (chip == 10527 && version < 21);
}

// Compares two parts of a version, each a string of the digits 0-9 (an
// empty part is 0), as the numbers they spell, however long: the server's
// text is not bounded by any integer type.
int compare_version_parts(const QString& a, const QString& b)
{
    const auto significant = [](const QString& digits)
    {
        int first = 0;
        while (first < digits.size() && digits[first] == '0')
            ++first;
        return digits.mid(first);
    };
    const QString x = significant(a);
    const QString y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int order = QString::compare(x, y);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Compares dotted versions part by part ("2.9" is newer than "2.8.10"; a
// missing part is 0).
int compare_versions(const QString& a, const QString& b)
{
    const QStringList pa = a.split('.');
    const QStringList pb = b.split('.');
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i)
        if (const int order =
                compare_version_parts(i < pa.size() ? pa[i] : QString(), i < pb.size() ? pb[i] : QString()))
            return order;
    return 0;
}

template <typename T> EditorFactory editor()
{
    return [](CUSBConnect* link) -> BaseDialog* { return new T(link, nullptr, Qt::WindowFlags()); };
}

// The update dialog takes its own leading flag and automatic action; the
// launcher asks for neither.
EditorFactory update_dialog()
{
    return [](CUSBConnect* link) -> BaseDialog*
    { return new CUpdateDialog(false, link, AUTO_ACTION_NONE, nullptr, Qt::WindowFlags()); };
}

struct SDispatchRow
{
    QStringList texts;
    EditorFactory make; // empty for a message row or an editor not built yet
    bool boMessage;
};

// Which editor each list text opens, compared whole and case-sensitively in
// row order.
const std::vector<SDispatchRow>& dispatch_table()
{
    // clang-format off
    static const std::vector<SDispatchRow> s_rows = {
        {{"Firmware Update"}, update_dialog(), false},
        {{"MIDI Bank Edit"}, editor<COrbiskMidiEditDlg>(), false},
        {{"Tamblet"}, editor<CTambletIREditDlg>(), false},
        {{"Zell"}, editor<CZellIREditDlg>(), false},
        {{"Tamblet*", "VELLORY mini FX"}, editor<CTambletVeyIREditDlg>(), false},
        {{"Zell*", "Kestrin Valo"}, editor<CZellVeyIREditDlg>(), false},
        {{"Foot Ctrl"}, editor<CFootCtrlDlg>(), false},
        {{"FootCtrlPlus", "WIR-30", "SKYLET"}, editor<FootCtrlPlusDlg>(), false},
        {{"Drum"}, editor<LooperDrumDlg>(), false},
        {{"Edit Drum"}, editor<EditDrum>(), false},
        {{"IR Box", "ZENTRA-R"}, editor<IRBox>(), false},
        {{"Tamblet AC"}, editor<CTambletCAIREditDlg>(), false},
        {{"Midi Keyboard"}, nullptr, true},
        {{"Vrk25 Mini"}, nullptr, true},
        {{"Speaker"}, editor<CSpeakerIREditDlg>(), false},
        {{"Tamblet Bass"}, editor<TambletBassDlg>(), false},
        {{"Looper Edit"}, editor<CLooperEditDlg>(), false},
        {{"IR Edit"}, editor<CFennicIREditDlg>(), false},
        {{"IR CAB"}, editor<CabDlg>(), false},
        {{"TORNEL", "TORNEL-FX"}, editor<Tornel>(), false},
        {{"Vrk25 II"}, nullptr, true},
        {{"Drx Mixer"}, nullptr, true},
    };
    // clang-format on
    return s_rows;
}

const SDispatchRow* find_row(const QString& text)
{
    for (const SDispatchRow& row : dispatch_table())
        if (row.texts.contains(text, Qt::CaseSensitive))
            return &row;
    return nullptr;
}
} // namespace

EditorFactory& CMainDialog::microphone_editor_factory()
{
    static EditorFactory s_factory = editor<MicPhone>();
    return s_factory;
}

EditorFactory CMainDialog::editor_for_text(const QString& text)
{
    const SDispatchRow* row = find_row(text);
    return row ? row->make : EditorFactory();
}

bool CMainDialog::is_message_text(const QString& text)
{
    const SDispatchRow* row = find_row(text);
    return row && row->boMessage;
}

CMainDialog::CMainDialog(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f), m_pcUSBConnect(nullptr), m_pcDetectThread(nullptr), m_boResetDevCnt(false),
      m_nTimerId(0), m_nConnectRetry(0), m_pcNetManager(nullptr), m_boClosePending(false)
{
    m_ui.setupUi(this);
    getIconFont();
    m_pcUSBConnect = new CUSBConnect();
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowMinimizeButtonHint);
    init_ctrls();
    init_event_slot();
    init_thread();
    update_window_title();
    update_button_status();
    init_main_function_list();
}

CMainDialog::~CMainDialog()
{
    delete m_pcDetectThread;
    if (m_pcChildDlg)
        delete m_pcChildDlg.data();
    delete m_pcUSBConnect;
}

void CMainDialog::getIconFont()
{
    if (!QFontDatabase().families().contains("FontAwesome", Qt::CaseSensitive))
    {
        const int id = QFontDatabase::addApplicationFont(":/Font/fontawesome");
        if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
            qCDebug(lcLauncher) << __FILE__ << __LINE__ << "load fontawesome-webfont.ttf error";
    }
    if (QFontDatabase().families().contains("FontAwesome", Qt::CaseSensitive))
    {
        iconFont = QFont("FontAwesome");
        iconFont.setHintingPreference(QFont::PreferNoHinting);
    }
    iconFont.setPixelSize(ICON_FONT_PIXELS);
}

void CMainDialog::init_ctrls()
{
    m_ui.m_labelLoading->hide();
}

void CMainDialog::init_event_slot()
{
    connect(m_ui.m_lst, SIGNAL(itemClicked(QListWidgetItem*)), this,
            SLOT(OnFunctionSelected(QListWidgetItem*)));
    m_ui.m_lst->viewport()->installEventFilter(this);
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A press selects its row at once. A release that makes no click (off
    // the row, or another button) does no work, so it must not leave the
    // row highlighted: the list keeps its items across supervision steps,
    // and nothing else would clear it.
    if (watched == m_ui.m_lst->viewport())
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        {
            m_pressedRow = m_ui.m_lst->indexAt(static_cast<QMouseEvent*>(event)->pos());
        }
        else if (event->type() == QEvent::MouseButtonRelease)
        {
            const QMouseEvent* release = static_cast<QMouseEvent*>(event);
            const bool click = release->button() == Qt::LeftButton && m_pressedRow.isValid() &&
                               m_ui.m_lst->indexAt(release->pos()) == m_pressedRow;
            if (!click)
                m_ui.m_lst->clearSelection();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CMainDialog::init_thread()
{
    m_boResetDevCnt = false;
    m_pcDetectThread = new CMidiDevDetectThread(&g_boMidiDevChanged, &m_boResetDevCnt);
    // The watcher also tells the link when its device's ports vanish, so a
    // transfer under way ends at once instead of waiting out its budget.
    m_pcDetectThread->set_link(m_pcUSBConnect);
    m_nTimerId = startTimer(SUPERVISION_PERIOD_MS, Qt::CoarseTimer);
}

void CMainDialog::update_window_title()
{
    const QString base = MAIN_TITLE_BASE;
    if (!m_pcUSBConnect->is_open())
    {
        setWindowTitle(base + " - (No device connected !)");
        return;
    }
    if (m_pcUSBConnect->getDeviceModeOfIdentification() == 0)
    {
        const SHardwareDevInfo info = m_pcUSBConnect->getDeviceInfo();
        setWindowTitle(QString("%1 - (%2, Ver=V%3)")
                           .arg(base)
                           .arg(QString::fromLatin1(get_model_info(info.dwChipId)->szName))
                           .arg(ZERE::convert_version_to_str(info.dwVersion)));
        return;
    }
    const SNameDeviceInfo info = m_pcUSBConnect->getNameDeviceInfo();
    qCDebug(lcLauncher) << __FILE__ << __LINE__ << info.strName;
    setWindowTitle(QString("%1 - [%2,%3]").arg(base).arg(info.strName).arg(info.strVersion));
}

void CMainDialog::update_button_status()
{
    m_ui.labelDisconnect->setVisible(!m_pcUSBConnect->is_open());
}

void CMainDialog::init_main_function_list()
{
    m_ui.m_ver_low_tips->hide();
    if (!m_pcUSBConnect->is_open())
    {
        show_list_texts(QStringList());
        return;
    }

    const SHardwareDevInfo info = m_pcUSBConnect->getDeviceInfo();
    const SModelInfo* model = get_model_info(info.dwChipId);
    const bool byHardware = m_pcUSBConnect->getDeviceModeOfIdentification() == 0;

    if (byHardware && info.dwChipId == MICROPHONE_CHIP_ID)
    {
        show_list_texts(QStringList());
        if (!m_pcChildDlg && microphone_editor_factory())
        {
            BaseDialog* dlg = microphone_editor_factory()(m_pcUSBConnect);
            if (dlg)
            {
                hide();
                dlg->setAttribute(Qt::WA_DeleteOnClose);
                dlg->show();
                m_pcChildDlg = dlg;
            }
        }
        return;
    }

    iconFont.setPixelSize(LIST_FONT_PIXELS);
    QStringList texts;
    if (byHardware && firmware_too_old(info.dwChipId, info.dwVersion))
    {
        show_list_texts(QStringList());
        m_ui.m_ver_low_tips->show();
        return;
    }
    if (!byHardware)
        texts << m_pcUSBConnect->getNameDeviceInfo().strDisplayName;
    else
        texts = model_function_texts(*model);
    show_list_texts(texts);
}

void CMainDialog::show_list_texts(const QStringList& texts)
{
    // Every supervision step comes here. New items would end a click under
    // way: a row pressed before the step and released after it would be
    // another item, and Qt would see no click. Rows that already show what
    // is asked, and look as asked, stay.
    QListWidget* list = m_ui.m_lst;
    bool same = list->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i)
    {
        const QListWidgetItem* item = list->item(i);
        same = item->text() == texts[i] && item->font() == iconFont && item->sizeHint() == LIST_ROW_SIZE;
    }
    if (same)
        return;
    list->clear();
    for (const QString& text : texts)
    {
        QListWidgetItem* item = new QListWidgetItem(text);
        item->setSizeHint(LIST_ROW_SIZE);
        item->setFont(iconFont);
        list->addItem(item);
    }
}

void CMainDialog::OnFunctionSelected(QListWidgetItem* pcItem)
{
    m_ui.m_labelLoading->hide();
    if (!pcItem)
        return;
    const QString text = pcItem->text();
    const SDispatchRow* row = find_row(text);
    if (row && row->boMessage)
    {
        ZERE::AfxMessageBox("This software no longer supports this device, please use Galdrin");
    }
    else if (row && row->make)
    {
        if (BaseDialog* dlg = row->make(m_pcUSBConnect))
            exec_child_dialog(dlg);
    }
    // The rows act as buttons: none stays selected once its work is done
    // (the list keeps its items across supervision steps, so nothing else
    // would clear it).
    m_ui.m_lst->clearSelection();
}

void CMainDialog::exec_child_dialog(BaseDialog* dlg)
{
    m_pcChildDlg = dlg;
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->exec();
    m_ui.m_lst->clearSelection();
    m_pcChildDlg = nullptr;
}

void CMainDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId)
        return;
    if (m_boClosePending && !is_link_in_use())
    {
        m_boClosePending = false;
        close();
        return;
    }
    // An editor may have closed the link itself (to change the device's
    // mode): the title and the label say at once that no device is
    // connected, not which one was.
    if (!m_pcUSBConnect->is_open())
    {
        update_window_title();
        update_button_status();
    }
    init_main_function_list();
    supervise();
}

bool CMainDialog::is_link_in_use() const
{
    return m_pcUSBConnect->is_busy() || m_pcUSBConnect->is_held_by_operation();
}

void CMainDialog::supervise()
{
    // A link whose device the watcher saw go is dealt with even before the
    // watcher's flag is up.
    const bool gone = m_pcUSBConnect->is_open() && m_pcUSBConnect->is_device_gone();
    if (!g_boMidiDevChanged.load() && !gone)
        return;
    // An editor's operation processes events between its chunks and at its
    // end; an exchange started here would land inside it. The change waits
    // for the next tick.
    if (is_link_in_use())
        return;
    qCDebug(lcLauncher) << __FILE__ << __LINE__ << "timerEvent";

    if (m_pcUSBConnect->is_open())
    {
        if (DropLinkIfLost(m_pcUSBConnect))
            OnDeviceConnectStatusChanged(0);
        return;
    }
    // An editor has just asked the device for another mode: an attempt now
    // could find it before it restarts, still in its old mode, and the
    // editor would ask again, turning it back. The burst waits.
    if (m_pcUSBConnect->is_settling_after_mode_change())
        return;

    const UINT changesBefore = m_pcDetectThread->change_count();
    // The attempts of one burst are at one plug-in: one box between them.
    if (m_nConnectRetry == 0)
        m_pcUSBConnect->share_boxes_of_plug_in();
    const bool connected = auto_connect();
    if (!connected)
        ++m_nConnectRetry;
    if (connected || m_nConnectRetry >= MAX_CONNECT_RETRY)
    {
        // A change seen while the attempt ran (a device re-enumerating, say)
        // is not absorbed by it: it starts a burst of its own.
        if (m_pcDetectThread->change_count() == changesBefore)
            g_boMidiDevChanged = false;
        m_nConnectRetry = 0;
    }
    if (m_pcUSBConnect->is_open())
        OnDeviceConnectStatusChanged(1);
}

bool CMainDialog::auto_connect()
{
    return ConnectPairedPorts(m_pcUSBConnect);
}

void CMainDialog::OnDeviceConnectStatusChanged(int status)
{
    update_window_title();
    update_button_status();
    init_main_function_list();
    if (!m_pcChildDlg)
        return;
    m_pcChildDlg->OnDeviceConnectStatusChanged(status);
    // The editor may have closed the link at once (to change the device's
    // mode): the launcher does not go on showing the device.
    if (status != 0 && !m_pcUSBConnect->is_open())
    {
        update_window_title();
        update_button_status();
        init_main_function_list();
    }
}

void CMainDialog::closeEvent(QCloseEvent* event)
{
    // A close that arrives while an editor's operation processes its events
    // would put a mode change in the middle of it (before the values that
    // waited for it went out, say), and the operation cannot finish while
    // this handler waits. The close is refused and made again by the first
    // supervision step after the operation has wholly ended.
    if (is_link_in_use())
    {
        qCDebug(lcLauncher) << __FILE__ << __LINE__ << "close deferred: a device operation is running";
        m_boClosePending = true;
        event->ignore();
        return;
    }
    if (m_pcUSBConnect->is_in_update_mode() &&
        get_model_info(m_pcUSBConnect->getDeviceInfo().dwChipId)->boExitUpdateOnClose)
        m_pcUSBConnect->set_system_mode(SYSTEM_MODE_APP);
    ZERE::Sleep(CLOSE_WAIT_MS);
    event->accept();
}

void CMainDialog::ChangeSystemMode(ESystemMode mode)
{
    m_pcUSBConnect->set_system_mode(mode);
    m_pcUSBConnect->close();
    m_boResetDevCnt = true;
}

void CMainDialog::set_list_bg_image(const char* path)
{
    m_ui.m_lst->setStyleSheet(QString("background-image: url(") + path +
                              ");background-position:right bottom;background-repeat:no-repeat; color: "
                              "rgba(255, 255, 255, 200); border: 0px solid gray;");
}

void CMainDialog::init_online_update()
{
    const QString server = ZERE::readConfig(UPDATE_SERVER_KEY);
    if (server.isEmpty())
        return;
    if (!m_pcNetManager)
    {
        m_pcNetManager = new QNetworkAccessManager(this);
        connect(m_pcNetManager, SIGNAL(finished(QNetworkReply*)), this,
                SLOT(OnDownloadFinished(QNetworkReply*)));
    }
    QNetworkReply* reply = m_pcNetManager->get(QNetworkRequest(QUrl(server + "/Fennimor/ExeInfo.txt")));
    Q_ASSERT_X(reply, __FILE__, "reply");
}

void CMainDialog::OnDownloadFinished(QNetworkReply* pcReply)
{
    if (!pcReply)
        return;
    if (pcReply->error() == QNetworkReply::NoError)
    {
        const QString text = QString::fromUtf8(pcReply->readAll());
        const int at = text.indexOf("version=");
        if (at >= 0)
        {
            QString number;
            for (const QChar c : text.mid(at + 8))
            {
                if ((c < '0' || c > '9') && c != '.')
                    break;
                number.append(c);
            }
            const QString own = QString(MAIN_TITLE_BASE).section('V', 1);
            if (!number.isEmpty() && compare_versions(number, own) > 0)
            {
                // The question shows the version as a decimal number: its
                // first two parts ("2.9.1" shows as 2.90).
                const QString question =
                    QString::asprintf("A new version(V%.2f) is available, would you like to download ?",
                                      number.section('.', 0, 1).toDouble());
                if (ZERE::MessageBox(this, ZERE::ICON_QUESTION, "New version...", question,
                                     ZERE::BUTTON_YES | ZERE::BUTTON_NO,
                                     ZERE::BUTTON_YES) == ZERE::BUTTON_YES)
                    QDesktopServices::openUrl(
                        QUrl(ZERE::readConfig(UPDATE_SERVER_KEY) + "/Fennimor/Fennimor.zip"));
            }
        }
    }
    pcReply->deleteLater();
}
