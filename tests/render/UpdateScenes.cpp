#include "render/RenderScenes.h"

#include "support/HttpTestServer.h"
#include "support/TestPack.h"

#include "UI/Dialog/Update/UpdateDialog.h"
#include "ZERE/GeneralFunctions.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

namespace
{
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
    d.link.close();
    d.dev.setMode(true);
    d.link.open(PortOf(d.dev));
    CHttpTestServer server;
    server.route(
        "/resources/Update/Firmware/path.xml", 200,
        "<root><dir name='ProHN2'><file>ProHN2 10029_V1.2.3</file><file>ProHN2 10029_V1.3.0_beta</file>"
        "</dir></root>");
    ZERE::writeConfig(CUpdateEngine::FIRMWARE_SERVER_KEY,
                      scene == UPDATE_NO_SERVER ? QString() : server.baseUrl());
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

const CRenderScenes SCENES = {
    {"update-web", [] { return UpdateDialogScene(UPDATE_WEB); }},
    {"update-no-server", [] { return UpdateDialogScene(UPDATE_NO_SERVER); }},
    {"update-local", [] { return UpdateDialogScene(UPDATE_LOCAL); }},
    {"update-running", [] { return UpdateDialogScene(UPDATE_RUNNING); }},
    {"update-auto-done", [] { return UpdateDialogScene(UPDATE_AUTO_DONE); }},
};
