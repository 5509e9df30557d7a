#include "UI/Dialog/TambletBass/TambletBass.h"

#include <cstring>

namespace
{
constexpr int SW_IR = 10;    // byte 10, check box sw3
constexpr int SW_SPACE = 11; // byte 11, check box sw2
constexpr int SW_TONE = 12;  // byte 12, check box sw1

// Rows from the top of the form, then the section switches.
// clang-format off
const SBinding ROWS[] = {
    slider_spin("m_effect1",  "m_effectFine1").at(5).range(0, 127),                      // VOLUME
    slider_spin("m_effect2",  "m_effectFine2").at(9).range(0, 8).enabled_by(SW_IR),      // IR CAB
    slider_spin("m_effect3",  "m_effectFine3").at(3).range(0, 127).enabled_by(SW_SPACE), // TIME
    slider_spin("m_effect4",  "m_effectFine4").at(7).range(0, 30).enabled_by(SW_SPACE),  // SPACE
    slider_spin("m_effect5",  "m_effectFine5").at(4).range(0, 14).enabled_by(SW_SPACE),  // MOD
    slider_spin("m_effect6",  "m_effectFine6").at(6).range(0, 8).enabled_by(SW_TONE),    // COMP
    slider_spin("m_effect7",  "m_effectFine7").at(8).range(0, 127).enabled_by(SW_TONE),  // BASS
    slider_spin("m_effect8",  "m_effectFine8").at(2).range(0, 127).enabled_by(SW_TONE),  // MID
    slider_spin("m_effect9",  "m_effectFine9").at(1).range(0, 127).enabled_by(SW_TONE),  // TREB
    slider_spin("m_effect10", "m_effectFine10").at(0).range(0, 127).enabled_by(SW_TONE), // BOOST
    check("sw1").at(SW_TONE),
    check("sw2").at(SW_SPACE),
    check("sw3").at(SW_IR),
};
// clang-format on
} // namespace

const SEffectLayout TambletBassDlg::LAYOUT = ThreePresetLayout(ROWS);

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
};

static_assert(sizeof(TambletBassDlg::DEFAULT_PRESETS) == 48, "the bass default block is 48 bytes");

TambletBassDlg::TambletBassDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_sDefaultEffect.dwAddr = EFFECT_BLOCK_ADDR;
    std::memcpy(m_sDefaultEffect.arrData, DEFAULT_PRESETS, sizeof(m_sDefaultEffect.arrData));
    m_ui.setupUi(this);
    init_effect_form(m_ui, m_ui.m_switchLoopback);
}

const BYTE* TambletBassDlg::default_block() const
{
    return m_sDefaultEffect.arrData;
}

DWORD TambletBassDlg::default_address() const
{
    return m_sDefaultEffect.dwAddr;
}
