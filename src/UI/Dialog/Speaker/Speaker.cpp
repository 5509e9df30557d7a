#include "UI/Dialog/Speaker/Speaker.h"

#include <iterator>

namespace
{
constexpr int SW_IR = 10;  // byte 10, check box sw2: IR CAB, REVERB
constexpr int SW_MOD = 11; // byte 11, check box sw3: MIX, FB, TIME, MOD
constexpr int SW_AMP = 12; // byte 12, check box sw1: TONE, GAIN, TYPE
constexpr int ALWAYS = SEffectRowLayout::ALWAYS;

// Rows from the top of the form: slider, spin box, byte, maximum, switch byte.
// clang-format off
const SEffectRowLayout ROWS[] = {
    {"volume", "volumeFine", 0,  127, ALWAYS},
    {"ircab",  "ircabFine",  3,  8,   SW_IR},
    {"reverb", "reverbFine", 5,  15,  SW_IR},
    {"mix",    "mixFine",    9,  118, SW_MOD}, // the device takes no more than 118
    {"fb",     "fbFine",     7,  127, SW_MOD},
    {"time",   "timeFine",   8,  31,  SW_MOD},
    {"mod",    "modFine",    2,  15,  SW_MOD},
    {"tone",   "toneFine",   6,  15,  SW_AMP},
    {"gain",   "gainFine",   4,  7,   SW_AMP},
    {"type",   "typeFine",   1,  8,   SW_AMP},
    {"lv1",    "lv1Fine",    13, 127, ALWAYS}, // VB LVL
    {"hz",     "hzFine",     14, 6,   ALWAYS}, // VB HZ
    {"pos",    "posFine",    15, 127, ALWAYS}, // VB POS
};
// clang-format on

// clang-format off
const SEffectSwitchLayout SWITCHES[] = {
    {"sw1", SW_AMP},
    {"sw2", SW_IR},
    {"sw3", SW_MOD},
};
// clang-format on
} // namespace

const SEffectLayout CSpeakerIREditDlg::LAYOUT = {
    3, sizeof(SEffectPreset), true, ROWS, int(std::size(ROWS)), SWITCHES, int(std::size(SWITCHES)), false,
};

// Bytes 0-9: VOLUME, TYPE, MOD, IR CAB, GAIN, REVERB, TONE, FB, TIME, MIX;
// 13-15: VB LVL, VB HZ, VB POS.
// clang-format off
const SEffectPreset CSpeakerIREditDlg::DEFAULT_PRESETS[3] = {
    {{65,  7, 7, 4, 7, 5, 9, 52, 20, 30}, {1, 1, 1}, {0, 0, 0}},
    {{70,  4, 7, 5, 2, 5, 5, 44, 23, 30}, {1, 1, 1}, {0, 0, 0}},
    {{111, 1, 5, 2, 7, 5, 7, 52, 20, 12}, {1, 1, 1}, {0, 0, 0}},
};
// clang-format on

const SIrSlotEditorConfig CSpeakerIREditDlg::CONFIG = {
    8,             // slots
    "bin/ULM.bin", // factory image: 32 KiB from offset 0x9000
    32768,
    0x9000,
    0x764, // live IR switch
    0x768, // live level and taps
    1,
    100,
    50,      // dial
    3,       // style sheet version
    nullptr, // Factory Reset writes the effect defaults instead
    0,
    true, // loopback switch
};

CSpeakerIREditDlg::CSpeakerIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_ui.setupUi(this);
    SIrSlotEditorWidgets w = SlotEditorWidgets(m_ui);
    w.switchLoopback = m_ui.m_switchLoopback;
    init_effect_editor(w, m_ui.effectIndex, m_ui.btnSaveEffet);
}

const BYTE* CSpeakerIREditDlg::default_block() const
{
    return reinterpret_cast<const BYTE*>(DEFAULT_PRESETS);
}
