#include "UI/Dialog/TambletBass/TambletBass.h"

#include <cstring>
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
    {"m_effect4",  "m_effectFine4",  7, 30,  SW_SPACE}, // SPACE
    {"m_effect5",  "m_effectFine5",  4, 14,  SW_SPACE}, // MOD
    {"m_effect6",  "m_effectFine6",  6, 8,   SW_TONE},  // COMP
    {"m_effect7",  "m_effectFine7",  8, 127, SW_TONE},  // BASS
    {"m_effect8",  "m_effectFine8",  2, 127, SW_TONE},  // MID
    {"m_effect9",  "m_effectFine9",  1, 127, SW_TONE},  // TREB
    {"m_effect10", "m_effectFine10", 0, 127, SW_TONE},  // BOOST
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

const SEffectLayout TambletBassDlg::LAYOUT = {
    3, sizeof(SEffectPreset), true, ROWS, int(std::size(ROWS)), SWITCHES, int(std::size(SWITCHES)), false,
};

// Bytes 0-9: BOOST, TREB, MID, TIME, MOD, VOLUME, COMP, SPACE, BASS, IR CAB.
// clang-format off
const SEffectPreset TambletBassDlg::DEFAULT_PRESETS[3] = {
    {{60, 101, 30, 0, 7, 50, 4, 15, 50, 1}, {1, 1, 1}, {0, 0, 0}},
    {{60, 58,  85, 0, 7, 50, 2, 15, 69, 2}, {1, 1, 1}, {0, 0, 0}},
    {{60, 31,  12, 0, 5, 50, 7, 15, 94, 8}, {1, 1, 1}, {0, 0, 0}},
};
// clang-format on

const SIrSlotEditorConfig TambletBassDlg::CONFIG = {
    8,              // slots
    "bin/KROM.bin", // factory image: 32 KiB from the start of the file
    32768,
    0,
    0x17C, // live IR switch
    0x180, // live level and taps
    1,
    100,
    100,     // dial: a bass IR starts at full level
    3,       // style sheet version
    nullptr, // Factory reset writes the effect defaults instead
    0,
    true, // loopback switch
};

static_assert(sizeof(TambletBassDlg::DEFAULT_PRESETS) == 48, "the bass default block is 48 bytes");

TambletBassDlg::TambletBassDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_sDefaultEffect.dwAddr = EFFECT_BLOCK_ADDR;
    std::memcpy(m_sDefaultEffect.arrData, DEFAULT_PRESETS, sizeof(m_sDefaultEffect.arrData));
    m_ui.setupUi(this);
    SIrSlotEditorWidgets w = SlotEditorWidgets(m_ui);
    w.switchLoopback = m_ui.m_switchLoopback;
    init_effect_editor(w, m_ui.effectIndex, m_ui.btnSaveEffet);
}

const BYTE* TambletBassDlg::default_block() const
{
    return m_sDefaultEffect.arrData;
}

DWORD TambletBassDlg::default_address() const
{
    return m_sDefaultEffect.dwAddr;
}
