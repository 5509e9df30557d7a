#include "UI/Dialog/TambletCA/TambletCA.h"

#include <iterator>

namespace
{
constexpr int SW_IR = 10;    // byte 10, check box sw3
constexpr int SW_SPACE = 11; // byte 11, check box sw2
constexpr int SW_TONE = 12;  // byte 12, check box sw1
constexpr int ALWAYS = SEffectRowLayout::ALWAYS;

// Rows from the top of the form: slider, spin box, byte, maximum, switch byte.
// clang-format off
const SEffectRowLayout ROWS[] = {
    {"m_effect1",  "m_effectFine1",  5, 127, ALWAYS},   // VOLUME
    {"m_effect2",  "m_effectFine2",  9, 8,   SW_IR},    // IR CAB
    {"m_effect3",  "m_effectFine3",  3, 127, SW_SPACE}, // TIME
    {"m_effect4",  "m_effectFine4",  7, 31,  SW_SPACE}, // SPACE
    {"m_effect5",  "m_effectFine5",  4, 15,  SW_SPACE}, // MOD
    {"m_effect6",  "m_effectFine6",  6, 8,   SW_TONE},  // ANTI FB
    {"m_effect7",  "m_effectFine7",  8, 8,   SW_TONE},  // COMP
    {"m_effect8",  "m_effectFine8",  2, 127, SW_TONE},  // BASS
    {"m_effect9",  "m_effectFine9",  1, 127, SW_TONE},  // MID
    {"m_effect10", "m_effectFine10", 0, 127, SW_TONE},  // TREB
};
// clang-format on

// clang-format off
const SEffectSwitchLayout SWITCHES[] = {
    {"sw1", SW_TONE},
    {"sw2", SW_SPACE},
    {"sw3", SW_IR},
};
// clang-format on
} // namespace

const SEffectLayout CTambletCAIREditDlg::LAYOUT = {
    3, sizeof(SEffectPreset), true, ROWS, int(std::size(ROWS)), SWITCHES, int(std::size(SWITCHES)), false,
};

// Bytes 0-9: TREB, MID, BASS, TIME, MOD, VOLUME, ANTI FB, SPACE, COMP, IR CAB.
// clang-format off
const SEffectPreset CTambletCAIREditDlg::DEFAULT_PRESETS[3] = {
    {{9,  4,  50, 80, 7, 100, 4, 13, 0, 1}, {1, 1, 1}, {0, 0, 0}},
    {{8,  6,  96, 0,  5, 100, 4, 14, 0, 2}, {1, 1, 1}, {0, 0, 0}},
    {{29, 24, 63, 0,  7, 100, 4, 15, 0, 0}, {1, 1, 1}, {0, 0, 0}},
};
// clang-format on

const SIrSlotEditorConfig CTambletCAIREditDlg::CONFIG = {
    8,              // slots
    "bin/KRAL.bin", // factory image: 32 KiB from the start of the file
    32768,
    0,
    0x180, // live IR switch
    0x184, // live level and taps
    1,
    100,
    50,      // dial
    3,       // style sheet version
    nullptr, // Factory Reset writes the effect defaults instead
    0,
    true, // loopback switch
};

CTambletCAIREditDlg::CTambletCAIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_ui.setupUi(this);
    SIrSlotEditorWidgets w = SlotEditorWidgets(m_ui);
    w.switchLoopback = m_ui.m_switchLoopback;
    init_effect_editor(w, m_ui.effectIndex, m_ui.btnSaveEffet);
}

const BYTE* CTambletCAIREditDlg::default_block() const
{
    return reinterpret_cast<const BYTE*>(DEFAULT_PRESETS);
}
