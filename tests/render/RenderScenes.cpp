#include "render/RenderScenes.h"

#include "support/SimDevice.h"
#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/MidiEdit/MidiEdit.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QListWidget>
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

// The bank editor on one of its pages, showing an image read from a device in
// update mode: a "PC#" entry with its second value on U1, "CC#" elsewhere.
QImage BankEditorPage(int page)
{
    constexpr DWORD BANK_ADDR = 0x7E000;
    TMidiBankBody body;
    std::memset(&body, 0, sizeof(body));
    for (int p = 0; p < MIDI_BANK_PAGE_COUNT; ++p)
    {
        body[p].channel = BYTE(p);
        for (int slot = 0; slot < MIDI_BANK_NAMED_SLOTS; ++slot)
        {
            SMidiBankEntry& e = body[p].entries[slot];
            e.id = BYTE(10 + slot);
            e.value1 = BYTE(64 + slot);
            e.value2 = 127;
        }
    }
    body[MIDI_BANK_PAGE_U1].entries[0].type = BANK_ENTRY_PC;
    body[MIDI_BANK_PAGE_U1].entries[0].flags = MIDI_BANK_TOGGLE_BIT;
    body[MIDI_BANK_PAGE_U1].bankMoveStep = 2;
    body[MIDI_BANK_PAGE_U1].bankSwitchMode = 1;
    const QByteArray image = midi_bank_sealed_bytes(body);

    CSimDevice dev("Render Bank Device");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010203, 10019, BANK_ADDR, 0x40000);
    dev.setMode(true);
    dev.setMemory(FLASH_TYPE_SYSTEM, BANK_ADDR, std::vector<uint8_t>(image.begin(), image.end()));
    CUSBConnect link;
    link.open(PortOf(dev));
    COrbiskMidiEditDlg dlg(&link);
    dlg.form().tabWidget->setCurrentIndex(page);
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
        {"bank-atom", [] { return BankEditorPage(MIDI_BANK_PAGE_ATOM); }},
        {"bank-u1", [] { return BankEditorPage(MIDI_BANK_PAGE_U1); }},
    };
    return s_scenes;
}
