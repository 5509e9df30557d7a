#include "UI/Dialog/Tamblet/Tamblet.h"

// Three groups of 16 bytes; bytes 10-12 of each are the section switches.
const BYTE CTambletIREditDlg::SETTINGS_TABLE[48] = {
    // clang-format off
    7, 7, 9, 5, 52, 65,  20, 30, 7, 4, 1, 1, 1, 0, 0, 0,
    4, 2, 5, 5, 44, 70,  23, 30, 7, 5, 1, 1, 1, 0, 0, 0,
    1, 7, 7, 5, 52, 111, 20, 12, 5, 2, 1, 1, 1, 0, 0, 0,
    // clang-format on
};

const SIrSlotEditorConfig CTambletIREditDlg::CONFIG = {
    8,             // slots
    "bin/WUK.bin", // factory image: 32 KiB from offset 0x9000
    32768,
    0x9000,
    0x764, // live IR switch
    0x768, // live level and taps
    1,
    100,
    50, // dial
    1,  // style sheet version
    SETTINGS_TABLE,
    sizeof(SETTINGS_TABLE),
};

CTambletIREditDlg::CTambletIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CIrSlotEditor(pUSB, CONFIG, parent, f)
{
    m_ui.setupUi(this);
    init_slot_editor(SlotEditorWidgets(m_ui));
}
