#include "render/RenderScenes.h"

#include "support/SimIRBox.h"

#include "support/PromptRecorder.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/InputAscii/InputAsciiDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

namespace
{
// A preset of the IR and EQ box with a few EQ sections on, so the curve has
// something to show.
std::vector<uint8_t> IRBoxPreset(int n)
{
    SIRBoxPreset p;
    std::memset(&p, 0, sizeof(p));
    const QByteArray name = QString("Preset %1").arg(n + 1).toLatin1();
    std::memcpy(p.name, name.constData(), size_t(name.size()));
    p.irSwitch = 1;
    p.eqSwitch = 1;
    InitCabHeader(p.cab, CAB_LENGTH_CODE_2048);
    p.cab.level = 96;
    ResetEqBlock(p.eq);
    const BYTE on[IRBOX_EQ_SECTIONS] = {1, 1, 1, 0, 1, 1, 0, 1, 0};
    std::memcpy(p.eq.enable, on, sizeof(on));
    const int8_t gain[IRBOX_EQ_PEAKS] = {45, -30, 60, 20, -80};
    const BYTE q[IRBOX_EQ_PEAKS] = {7, 12, 20, 10, 30};
    for (int k = 0; k < IRBOX_EQ_PEAKS; ++k)
    {
        p.eq.gain[k] = gain[k];
        p.eq.q[k] = q[k];
    }
    p.eq.lsGain = 35;
    p.eq.hsGain = -50;
    p.eq.hpFreq = 60;
    const BYTE* b = reinterpret_cast<const BYTE*>(&p);
    return std::vector<uint8_t>(b, b + sizeof(p));
}

enum EIRBoxScene
{
    IRBOX_IDLE,
    IRBOX_DISCONNECTED,
    IRBOX_EXPORTING, // "Export all preset" reads the preset store
    IRBOX_SAVING,    // "Save To" stores the live preset under a name
};

// The IR and EQ box editor on a tab: idle, behind its cover, caught between
// two chunks of its export, or caught as its store under a name reports.
QImage IRBoxEditor(int tab, EIRBoxScene scene = IRBOX_IDLE)
{
    IRBox::set_poll_period(3600 * 1000);
    CSimDevice dev("Render Box");
    dev.setName("ZENTRA-R");
    CSimIRBox box(dev);
    for (int n = 0; n < 32; ++n)
        box.setSlot(n, IRBoxPreset(n));
    box.changePreset(0);
    CUSBConnect link;
    link.open(PortOf(dev));
    IRBox dlg(&link);
    dlg.findChild<QTabWidget*>("m_tabEdit")->setCurrentIndex(tab);
    QListWidget* list = dlg.findChild<QListWidget*>("m_listCAB");
    list->addItem("/home/user/IR/Greenback 4x12.wav");
    list->addItem("/home/user/IR/Open back 1x12.wav");
    list->setCurrentRow(1);
    if (scene == IRBOX_DISCONNECTED)
        dlg.OnDeviceConnectStatusChanged(0);
    QImage image = Grab(dlg);
    if (scene == IRBOX_EXPORTING)
    {
        QTemporaryDir dir;
        CPromptRecorder::instance().answerFile(dir.filePath("all.aibx"));
        image = QImage();
        QTimer::singleShot(0, &dlg, [&] { image = dlg.grab().toImage(); });
        dlg.findChild<QPushButton*>("m_exportAllPreset")->click();
    }
    if (scene == IRBOX_SAVING)
    {
        image = QImage();
        // The name entry takes the proposed name for slot 3.
        QTimer::singleShot(0, &dlg,
                           []
                           {
                               auto* ask = qobject_cast<InputAsciiDialog*>(QApplication::activeModalWidget());
                               if (!ask)
                                   return;
                               ask->findChild<QComboBox*>("m_comboxBank_save")->setCurrentIndex(2);
                               if (QPushButton* confirm = ButtonWithText(ask, "confirm"))
                                   confirm->click();
                           });
        CPromptRecorder::instance().setCallback(
            [&](const ZERE::SPrompt&, ZERE::SPromptAnswer&)
            {
                image = dlg.grab().toImage();
                return false;
            });
        dlg.findChild<QPushButton*>("m_saveIrAndEq")->click();
        CPromptRecorder::instance().reset();
    }
    IRBox::set_poll_period(0);
    return image;
}
} // namespace

const CRenderScenes SCENES = {
    {"irbox-eq", [] { return IRBoxEditor(1); }},
    {"irbox-ir", [] { return IRBoxEditor(0); }},
    {"irbox-disconnected", [] { return IRBoxEditor(1, IRBOX_DISCONNECTED); }},
    {"irbox-exporting", [] { return IRBoxEditor(1, IRBOX_EXPORTING); }},
    {"irbox-saving-preset", [] { return IRBoxEditor(1, IRBOX_SAVING); }},
};
