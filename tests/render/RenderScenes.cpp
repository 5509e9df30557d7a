#include "render/RenderScenes.h"

#include "support/HttpTestServer.h"
#include "support/SimDevice.h"
#include "support/TestFixtures.h"
#include "support/TestPack.h"
#include "support/TestWav.h"

#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Update/UpdateDialog.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace
{
// A simulated device of the chip, opened on a new link.
struct SRenderDevice
{
    SRenderDevice(DWORD chip, DWORD irBase = 0x40000) : dev("Render Device")
    {
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010203, chip, 0x7E000, irBase);
        link.open(PortOf(dev));
    }
    CSimDevice dev;
    CUSBConnect link;
};

// Shows the dialog offscreen, lets it lay out and grabs it.
QImage Grab(QWidget& w)
{
    w.show();
    QCoreApplication::processEvents();
    return w.grab().toImage();
}

// An IR editor with two files listed and the first one selected.
template <class T> QImage IrEditorWithFiles(DWORD chip)
{
    SRenderDevice d(chip);
    T dlg(&d.link);
    QListWidget* list = dlg.template findChild<QListWidget*>("m_lstPath");
    list->addItem("/home/user/IR/Greenback 4x12.wav");
    list->addItem("/home/user/IR/Open back 1x12.wav");
    list->setCurrentRow(0);
    return Grab(dlg);
}

// The mini keyboard editor on a page, with a few lines in its monitor.
QImage MiniKeyboard(int page, int susMode = BUTTON_MODE_CC_TOGGLE, bool connected = true)
{
    CMidiDeviceEditorBase::set_timer_periods(3600 * 1000, 3600 * 1000);
    CSimDevice dev("Render Keys");
    dev.setName("VRK25Mini");
    CUSBConnect link;
    link.open(PortOf(dev));
    SMiniKeyboardGlobal g;
    std::memset(&g, 0, sizeof(g));
    g.keyCurve = 1;
    g.arp = {0, 3, 1, 2, 1, 60, 55, 1, 4, 0, 0, 120, 0, 0};
    SMiniKeyboardUser u;
    std::memset(&u, 0, sizeof(u));
    u.keybed_para = {0, -1, 2, 1, 127};
    u.btn_para = {BYTE(susMode), 0, 64, 0, 127, {6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}};
    u.encoder_para = {0, 2, 0, 74, 0, 127};
    u.pitch_para = {0, 1};
    u.mod_para = {0, 1, 1, 0, 127};
    u.pedal_para = MINI_SUSTAIN_PEDAL_MODE;
    dev.setMemory(
        FLASH_TYPE_CTRL_PANEL, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof(g)));
    dev.setMemory(
        FLASH_TYPE_DATA, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&u), reinterpret_cast<uint8_t*>(&u) + sizeof(u)));
    Vrk25MiniDlg dlg(&link);
    dlg.findChild<QTabWidget*>("m_tabAlone")->setCurrentIndex(page);
    dlg.tabAloneToggle(page);
    dev.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40, 0xC0, 0x05});
    dev.sendRaw({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xE0, 0x00, 0x40, 0xD0, 0x30});
    dlg.monitor_tick();
    if (!connected)
        dlg.OnDeviceConnectStatusChanged(0);
    const QImage image = Grab(dlg);
    CMidiDeviceEditorBase::set_timer_periods(0, 0);
    return image;
}
// The update dialog on a looper in update mode, in web or local mode, or
// caught in the middle of an update.
enum EUpdateScene
{
    UPDATE_WEB,
    UPDATE_NO_SERVER,
    UPDATE_LOCAL,
    UPDATE_RUNNING,
    UPDATE_AUTO_DONE,
};

QImage UpdateDialogScene(EUpdateScene scene)
{
    CInstantWaits waits;
    SRenderDevice d(10029);
    CSimDevice& dev = d.dev;
    d.link.close();
    dev.setMode(true);
    d.link.open(PortOf(dev));
    CHttpTestServer server;
    server.route(
        "/resources/Update/Firmware/path.xml", 200,
        "<root><dir name='ProHN2'><file>ProHN2 10029_V1.2.3</file><file>ProHN2 10029_V1.3.0_beta</file>"
        "</dir></root>");
    ZERE::writeConfig("/Config/FirmwareServerUrl", scene == UPDATE_NO_SERVER ? QString() : server.baseUrl());
    ZERE::write_config(CUpdateDialog::AUTO_UPDATE_KEY, true);

    QTemporaryDir dir;
    STestPack pack;
    pack.productId = "10029";
    pack.entries = {{Layout(0, 0x20000, 0x30000, 0x1000), PatternBytes(40000)}};
    const QString path = dir.filePath("ProHN2_V1.2.3.dat");
    WriteBytes(path, pack.build());

    CUpdateDialog dlg(scene == UPDATE_AUTO_DONE, &d.link, AUTO_ACTION_NONE);
    if (scene == UPDATE_WEB || scene == UPDATE_NO_SERVER)
        return Grab(dlg);
    dlg.form().m_btnSelLocal->click();
    dlg.form().m_editPath->setText(path);
    if (scene == UPDATE_LOCAL)
        return Grab(dlg);
    Grab(dlg);
    QImage image;
    QObject::connect(dlg.form().progressBar, &QProgressBar::valueChanged,
                     [&](int value)
                     {
                         if (scene == UPDATE_RUNNING && image.isNull() && value >= 86)
                             image = dlg.grab().toImage();
                     });
    dlg.form().m_btnUpdate->click();
    if (scene == UPDATE_AUTO_DONE)
        image = Grab(dlg);
    return image;
}
} // namespace

const std::vector<SRenderScene>& RenderScenes()
{
    static const std::vector<SRenderScene> s_scenes = {
        {"ir-basic", [] { return IrEditorWithFiles<CTambletIREditDlg>(10030); }},
        {"ir-ten-slot", [] { return IrEditorWithFiles<CZellIREditDlg>(10031); }},
        {"ir-bank", [] { return IrEditorWithFiles<CFennicIREditDlg>(10014); }},
        {"ir-cab", [] { return IrEditorWithFiles<CabDlg>(10827); }},
        {"ir-acoustic", [] { return IrEditorWithFiles<CTambletCAIREditDlg>(20430); }},
        {"mini-keybed", [] { return MiniKeyboard(0); }},
        {"mini-knob", [] { return MiniKeyboard(1); }},
        {"mini-arp", [] { return MiniKeyboard(2); }},
        {"mini-scch", [] { return MiniKeyboard(3); }},
        {"mini-glob", [] { return MiniKeyboard(4); }},
        {"mini-glob-program", [] { return MiniKeyboard(4, BUTTON_MODE_PROGRAM); }},
        {"mini-glob-custom", [] { return MiniKeyboard(4, BUTTON_MODE_CUSTOM); }},
        {"mini-disconnected", [] { return MiniKeyboard(0, BUTTON_MODE_CC_TOGGLE, false); }},
        {"update-web", [] { return UpdateDialogScene(UPDATE_WEB); }},
        {"update-no-server", [] { return UpdateDialogScene(UPDATE_NO_SERVER); }},
        {"update-local", [] { return UpdateDialogScene(UPDATE_LOCAL); }},
        {"update-running", [] { return UpdateDialogScene(UPDATE_RUNNING); }},
        {"update-auto-done", [] { return UpdateDialogScene(UPDATE_AUTO_DONE); }},
    };
    return s_scenes;
}
