#include "render/RenderScenes.h"

#include "support/SimDevice.h"
#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QListWidget>
#include <QTemporaryDir>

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
} // namespace

const std::vector<SRenderScene>& RenderScenes()
{
    static const std::vector<SRenderScene> s_scenes = {
        {"ir-basic", [] { return IrEditorWithFiles<CTambletIREditDlg>(10030); }},
        {"ir-ten-slot", [] { return IrEditorWithFiles<CZellIREditDlg>(10031); }},
        {"ir-bank", [] { return IrEditorWithFiles<CFennicIREditDlg>(10014); }},
        {"ir-cab", [] { return IrEditorWithFiles<CabDlg>(10827); }},
        {"ir-acoustic", [] { return IrEditorWithFiles<CTambletCAIREditDlg>(20430); }},
    };
    return s_scenes;
}
