#include "UI/Dialog/TambletCA/TambletCA.h"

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
    slider_spin("m_effect4",  "m_effectFine4").at(7).range(0, 31).enabled_by(SW_SPACE),  // SPACE
    slider_spin("m_effect5",  "m_effectFine5").at(4).range(0, 15).enabled_by(SW_SPACE),  // MOD
    slider_spin("m_effect6",  "m_effectFine6").at(6).range(0, 8).enabled_by(SW_TONE),    // ANTI FB
    slider_spin("m_effect7",  "m_effectFine7").at(8).range(0, 8).enabled_by(SW_TONE),    // COMP
    slider_spin("m_effect8",  "m_effectFine8").at(2).range(0, 127).enabled_by(SW_TONE),  // BASS
    slider_spin("m_effect9",  "m_effectFine9").at(1).range(0, 127).enabled_by(SW_TONE),  // MID
    slider_spin("m_effect10", "m_effectFine10").at(0).range(0, 127).enabled_by(SW_TONE), // TREB
    check("sw1").at(SW_TONE),
    check("sw2").at(SW_SPACE),
    check("sw3").at(SW_IR),
};
// clang-format on
} // namespace

const SEffectLayout CTambletCAIREditDlg::LAYOUT = ThreePresetLayout(ROWS);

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
};

CTambletCAIREditDlg::CTambletCAIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_ui.setupUi(this);
    init_effect_form(m_ui, m_ui.m_switchLoopback);
}

const BYTE* CTambletCAIREditDlg::default_block() const
{
    return reinterpret_cast<const BYTE*>(DEFAULT_PRESETS);
}
