#include "UI/Dialog/TambletVey/TambletVey.h"

namespace
{
constexpr int SW_IR = 10;  // byte 10, check box sw3: IR CAB, REVERB
constexpr int SW_MOD = 11; // byte 11, check box sw2: MIX, FB, TIME, MOD
constexpr int SW_AMP = 12; // byte 12, check box sw1: TONE, GAIN, TYPE

// Rows from the top of the form, then the section switches.
// clang-format off
const SBinding ROWS[] = {
    slider_spin("volume", "volumeFine").at(5).range(0, 127),
    slider_spin("irCab",  "irCabFine").at(9).range(0, 8).enabled_by(SW_IR),
    slider_spin("reverb", "reverbFine").at(3).range(0, 15).enabled_by(SW_IR),
    slider_spin("mix",    "mixFine").at(7).range(0, 118).enabled_by(SW_MOD),  // the device takes no more than 118
    slider_spin("fb",     "fbFine").at(4).range(0, 127).enabled_by(SW_MOD),
    slider_spin("time",   "timeFine").at(6).range(0, 31).enabled_by(SW_MOD),
    slider_spin("mod",    "modFine").at(8).range(0, 15).enabled_by(SW_MOD),
    slider_spin("tone",   "toneFine").at(2).range(0, 15).enabled_by(SW_AMP),
    slider_spin("gain",   "gainFine").at(1).range(0, 7).enabled_by(SW_AMP),
    slider_spin("type",   "typeFine").at(0).range(0, 8).enabled_by(SW_AMP),
    check("sw1").at(SW_AMP),
    check("sw2").at(SW_MOD),
    check("sw3").at(SW_IR),
};
// clang-format on

const char* const FACTORY_FILE_PELLANTO = "bin/PELLANTO.bin";
const char* const FACTORY_FILE_OTHER = "bin/WUK.bin";
} // namespace

const SEffectLayout CTambletVeyIREditDlg::LAYOUT = ThreePresetLayout(ROWS);

// Bytes 0-9: TYPE, GAIN, TONE, REVERB, FB, VOLUME, TIME, MIX, MOD, IR CAB.
// clang-format off
const SEffectPreset CTambletVeyIREditDlg::DEFAULT_PRESETS_PELLANTO[3] = {
    {{2, 4, 10, 4, 31, 38, 31, 19, 7, 8}, {1, 1, 1}, {0, 0, 0}},
    {{6, 3, 10, 0, 31, 12, 31, 16, 7, 8}, {1, 1, 1}, {0, 0, 0}},
    {{0, 5, 11, 0, 31, 32, 31, 19, 7, 8}, {1, 1, 1}, {0, 0, 0}},
};
// clang-format on

// clang-format off
const SEffectPreset CTambletVeyIREditDlg::DEFAULT_PRESETS_OTHER[3] = {
    {{7, 7, 9, 5, 52, 65,  20, 30, 7, 4}, {1, 1, 1}, {0, 0, 0}},
    {{4, 2, 5, 5, 44, 70,  23, 30, 7, 5}, {1, 1, 1}, {0, 0, 0}},
    {{1, 7, 7, 5, 52, 111, 20, 12, 5, 2}, {1, 1, 1}, {0, 0, 0}},
};
// clang-format on

const SIrSlotEditorConfig CTambletVeyIREditDlg::CONFIG = {
    8,                  // slots
    FACTORY_FILE_OTHER, // factory image: 32 KiB from offset 0x9000; the chip id chooses the file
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

CTambletVeyIREditDlg::CTambletVeyIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_ui.setupUi(this);
    m_ui.m_connectMask->hide();
    init_effect_form(m_ui, m_ui.m_switchLoopback);
}

void CTambletVeyIREditDlg::OnDeviceConnectStatusChanged(int status)
{
    // The mask lies over the controls, which keep their state under it and
    // take no input meanwhile.
    set_disconnection_mask(m_ui.m_connectMask, status == 0);
    if (status == 1 && is_own_device())
        run_operation(
            0, [this]() { initEffectList(); }, "reconnect");
}

bool CTambletVeyIREditDlg::is_pellanto() const
{
    return m_pUSB->getDeviceInfo().dwChipId == CHIP_PELLANTO;
}

const BYTE* CTambletVeyIREditDlg::default_block() const
{
    return reinterpret_cast<const BYTE*>(is_pellanto() ? DEFAULT_PRESETS_PELLANTO : DEFAULT_PRESETS_OTHER);
}

QString CTambletVeyIREditDlg::factory_file() const
{
    return QString::fromLatin1(is_pellanto() ? FACTORY_FILE_PELLANTO : FACTORY_FILE_OTHER);
}
