#pragma once

#include "UpdateEngineFixture.h"

#include "support/HttpTestServer.h"
#include "support/WidgetTestUtil.h"

#include "Http/MyHttp.h"
#include "UI/Dialog/Update/UpdateDialog.h"
#include "USBConnect/LinkSupervision.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimerEvent>

#include <memory>
#include <vector>

// The update dialog on a simulated device: the engine fixture's device, packs
// and resource folder, a Shift key the test holds, the progress bar's values
// and a firmware server that web tests switch on.
class CUpdateDialogTest : public CUpdateEngineTest
{
  protected:
    static const QString B; // the title's base text
    // What an editor says when the link reaches another device than its own.
    static const QString NOT_MINE;

    void SetUp() override
    {
        CUpdateEngineTest::SetUp();
        g_boMidiDevChanged = false;
        m_oldShift = ZERE::SetShiftStateFn([this] { return shift; });
        m_oldTimeout = CMyHttp::get_instance()->idle_timeout_ms();
        CMyHttp::get_instance()->set_idle_timeout_ms(PATIENT_IDLE_TIMEOUT_MS);
        ZERE::writeConfig(CUpdateDialog::AUTO_UPDATE_KEY, QString());
    }
    void TearDown() override
    {
        dlg.reset();
        g_boMidiDevChanged = false;
        CMyHttp::get_instance()->set_idle_timeout_ms(m_oldTimeout);
        ZERE::SetShiftStateFn(m_oldShift);
        CUpdateEngineTest::TearDown();
    }

    // The dialog on the link as it stands; its progress bar is recorded.
    void makeDialog(bool autoMode = false, EAutoActionAfterEnterUpdate action = AUTO_ACTION_NONE)
    {
        dlg.reset();
        progress.clear();
        dlg.reset(new CUpdateDialog(autoMode, link.get(), action));
        QObject::connect(ui().progressBar, &QProgressBar::valueChanged,
                         [this](int v) { progress.push_back(v); });
    }
    // A device of the chip on a new link, then the dialog.
    void open(UINT chip = OUR_CHIP, bool updateMode = true, bool autoMode = false,
              EAutoActionAfterEnterUpdate action = AUTO_ACTION_NONE)
    {
        dlg.reset();
        plug(chip, updateMode);
        makeDialog(autoMode, action);
    }
    // A pack of one entry holding data, as the web tests serve it.
    static QByteArray packFor(const QByteArray& data)
    {
        return packOf({{Layout(0, 0x6000, 0x8000, 0x1000), data}}).build();
    }
    // The rows of the firmware list.
    QStringList rows()
    {
        QStringList out;
        for (int i = 0; i < ui().m_comNewSoftware->count(); ++i)
            out << ui().m_comNewSoftware->itemText(i);
        return out;
    }
    void serve()
    {
        ASSERT_TRUE(server.listening());
        ZERE::writeConfig(CUpdateEngine::FIRMWARE_SERVER_KEY, server.baseUrl());
    }
    void local(const QString& path)
    {
        if (!ui().m_btnSelLocal->isChecked())
            ui().m_btnSelLocal->click();
        ui().m_editPath->setText(path);
    }
    void fire(int timerId)
    {
        ASSERT_NE(timerId, -1);
        QTimerEvent e(timerId);
        QCoreApplication::sendEvent(dlg.get(), &e);
    }
    // True once the device has changed its mode and is back on the bus (it
    // counts the change before it leaves; its work ends once it is back).
    bool backFromModeChange()
    {
        return WaitFor(
            [this]
            { return dev->modeChangeCount() > 0 && CSimDevice::pendingWork() == 0 && dev->isPlugged(); });
    }
    // The device is back on the bus after its mode change; the launcher
    // would open the link and tell the dialog.
    void reconnect()
    {
        ASSERT_TRUE(backFromModeChange());
        ASSERT_TRUE(link->open(PortOf(*dev)));
        CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
        dlg->OnDeviceConnectStatusChanged(1);
    }

    Ui_UpdateFirmware& ui() { return dlg->form(); }
    bool cacheExists() const { return ZERE::is_path_file_exist(CUpdateEngine::web_firmware_cache_path()); }

    std::unique_ptr<CUpdateDialog> dlg;
    std::vector<int> progress;
    bool shift = false;
    CHttpTestServer server;

  private:
    ZERE::ShiftStateFn m_oldShift;
    int m_oldTimeout = 0;
};

inline const QString CUpdateDialogTest::B = "Tessaly V2.8.10";
inline const QString CUpdateDialogTest::NOT_MINE =
    "The connected device is not the one this editor was opened for. Please close the editor "
    "and open it again.";
