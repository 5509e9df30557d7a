#include "render/RenderScenes.h"

#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "USBConnect/LinkSupervision.h"

#include <QTimerEvent>

namespace
{
void Tick(CMainDialog& dlg)
{
    QTimerEvent e(dlg.timer_id());
    QCoreApplication::sendEvent(&dlg, &e);
}

// The launcher with its device's list, as a looper shows it.
QImage LauncherWithDevice()
{
    CSimDevice dev("Render Looper");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010203, 10014, 0x7E000, 0);
    g_boMidiDevChanged = false;
    CMainDialog dlg;
    WaitFor([] { return g_boMidiDevChanged.load(); });
    Tick(dlg);
    return Grab(dlg);
}

// The launcher a moment after an editor closed the link to change the
// device's mode: no list, and it says it waits for the device.
QImage LauncherWhileTheDeviceChangesMode()
{
    CSimDevice dev("Render Looper");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010203, 10014, 0x7E000, 0);
    // The device misses the request and stays on the ports.
    SSimFault drop;
    drop.eKind = SSimFault::NO_REPLY;
    drop.nCmd = 0x50;
    dev.injectFault(drop);
    g_boMidiDevChanged = false;
    CMainDialog dlg;
    WaitFor([] { return g_boMidiDevChanged.load(); });
    Tick(dlg);
    ChangeModeAndClose(dlg.link(), SYSTEM_MODE_UPDATE);
    Tick(dlg);
    return Grab(dlg);
}
} // namespace

const CRenderScenes SCENES = {
    {"launcher-device", LauncherWithDevice},
    {"launcher-device-changing-mode", LauncherWhileTheDeviceChangesMode},
};
