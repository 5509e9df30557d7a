#include "UI/Dialog/Zell/Zell.h"

// Ten groups of ten bytes, one per preset; byte 0 of group k is k.
const BYTE CZellIREditDlg::SETTINGS_TABLE[100] = {
    // clang-format off
    1,  2,  4, 4, 0, 0, 0, 2, 1,  10,
    2,  3,  8, 5, 7, 4, 2, 4, 10, 6,
    3,  2,  8, 6, 7, 3, 1, 3, 5,  8,
    4,  6,  7, 5, 8, 3, 2, 2, 3,  5,
    5,  7,  7, 2, 8, 5, 1, 3, 8,  8,
    6,  9,  7, 5, 8, 4, 1, 3, 4,  7,
    7,  10, 6, 5, 0, 0, 0, 3, 9,  6,
    8,  7,  5, 5, 9, 5, 2, 2, 4,  7,
    9,  9,  5, 5, 8, 5, 4, 5, 2,  8,
    10, 8,  8, 2, 8, 3, 1, 2, 7,  10,
    // clang-format on
};

const SIrSlotEditorConfig CZellIREditDlg::CONFIG = {
    10,             // slots
    "bin/Zell.bin", // factory image: the ten slots, 40 KiB from offset 0xA000
    40960,
    0xA000,
    0x774, // live IR switch
    0x778, // live level and taps
    1,
    100,
    50, // dial
    2,  // style sheet version
    SETTINGS_TABLE,
    sizeof(SETTINGS_TABLE),
};

CZellIREditDlg::CZellIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CIrSlotEditor(pUSB, CONFIG, parent, f)
{
    m_ui.setupUi(this);
    init_slot_editor(SlotEditorWidgets(m_ui));
}
