#include "UI/Dialog/Speaker/Speaker.h"

namespace
{
constexpr int SW_IR = 10;  // byte 10, check box sw2: IR CAB, REVERB
constexpr int SW_MOD = 11; // byte 11, check box sw3: MIX, FB, TIME, MOD
constexpr int SW_AMP = 12; // byte 12, check box sw1: TONE, GAIN, TYPE

// Rows from the top of the form, then the section switches.
// clang-format off
const SBinding ROWS[] = {
    slider_spin("volume", "volumeFine").at(0).range(0, 127),
    slider_spin("ircab",  "ircabFine").at(3).range(0, 8).enabled_by(SW_IR),
    slider_spin("reverb", "reverbFine").at(5).range(0, 15).enabled_by(SW_IR),
    slider_spin("mix",    "mixFine").at(9).range(0, 118).enabled_by(SW_MOD),  // the device takes no more than 118
    slider_spin("fb",     "fbFine").at(7).range(0, 127).enabled_by(SW_MOD),
    slider_spin("time",   "timeFine").at(8).range(0, 31).enabled_by(SW_MOD),
    slider_spin("mod",    "modFine").at(2).range(0, 15).enabled_by(SW_MOD),
    slider_spin("tone",   "toneFine").at(6).range(0, 15).enabled_by(SW_AMP),
    slider_spin("gain",   "gainFine").at(4).range(0, 7).enabled_by(SW_AMP),
    slider_spin("type",   "typeFine").at(1).range(0, 8).enabled_by(SW_AMP),
    slider_spin("lv1",    "lv1Fine").at(13).range(0, 127),                    // VB LVL
    slider_spin("hz",     "hzFine").at(14).range(0, 6),                       // VB HZ
    slider_spin("pos",    "posFine").at(15).range(0, 127),                    // VB POS
    check("sw1").at(SW_AMP),
    check("sw2").at(SW_IR),
    check("sw3").at(SW_MOD),
};
// clang-format on
} // namespace

const SEffectLayout CSpeakerIREditDlg::LAYOUT = ThreePresetLayout(ROWS);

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
};

CSpeakerIREditDlg::CSpeakerIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_ui.setupUi(this);
    init_effect_form(m_ui, m_ui.m_switchLoopback);
}

const BYTE* CSpeakerIREditDlg::default_block() const
{
    return reinterpret_cast<const BYTE*>(DEFAULT_PRESETS);
}
