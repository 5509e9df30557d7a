#include "render/RenderScenes.h"

#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Zell/Zell.h"

#include "support/PromptRecorder.h"

#include <QListWidget>
#include <QTimer>

namespace
{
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

// The acoustic IR editor caught while its effect panel's Save runs: greyed,
// its progress bar shown.
QImage EffectPanelSaving()
{
    SRenderDevice d(20430);
    CTambletCAIREditDlg dlg(&d.link);
    QImage image = Grab(dlg);
    QTimer::singleShot(0, &dlg, [&] { image = dlg.grab().toImage(); });
    dlg.OnSaveEffect();
    CPromptRecorder::instance().reset();
    return image;
}
} // namespace

const CRenderScenes SCENES = {
    {"ir-basic", [] { return IrEditorWithFiles<CTambletIREditDlg>(10030); }},
    {"ir-ten-slot", [] { return IrEditorWithFiles<CZellIREditDlg>(10031); }},
    {"ir-bank", [] { return IrEditorWithFiles<CFennicIREditDlg>(10014); }},
    {"ir-cab", [] { return IrEditorWithFiles<CabDlg>(10827); }},
    {"ir-acoustic", [] { return IrEditorWithFiles<CTambletCAIREditDlg>(20430); }},
    {"ir-acoustic-saving-preset", [] { return EffectPanelSaving(); }},
};
