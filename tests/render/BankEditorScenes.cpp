#include "render/RenderScenes.h"

#include "UI/Dialog/MidiEdit/MidiEdit.h"

#include <QListWidget>
#include <QTabWidget>

#include <cstring>

namespace
{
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

// The bank editor with no device: nothing was read, Save is disabled.
QImage BankEditorWithoutDevice()
{
    CUSBConnect link;
    COrbiskMidiEditDlg dlg(&link);
    return Grab(dlg);
}
} // namespace

const CRenderScenes SCENES = {
    {"bank-atom", [] { return BankEditorPage(MIDI_BANK_PAGE_ATOM); }},
    {"bank-u1", [] { return BankEditorPage(MIDI_BANK_PAGE_U1); }},
    {"bank-no-device", BankEditorWithoutDevice},
};
