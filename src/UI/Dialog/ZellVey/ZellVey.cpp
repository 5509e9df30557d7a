#include "UI/Dialog/ZellVey/ZellVey.h"

#include <iterator>

namespace
{
// Every parameter runs from 0 to 10.
constexpr int PARAM_MAX = 10;

// Rows from the top of the form, in byte order.
// clang-format off
const SBinding ROWS[] = {
    slider_spin("amp",    "ampFine").at(0).range(0, PARAM_MAX),
    slider_spin("gain",   "gainFine").at(1).range(0, PARAM_MAX),
    slider_spin("tone",   "toneFine").at(2).range(0, PARAM_MAX),
    slider_spin("mod",    "modFine").at(3).range(0, PARAM_MAX),
    slider_spin("time",   "timeFine").at(4).range(0, PARAM_MAX),
    slider_spin("fb",     "fbFine").at(5).range(0, PARAM_MAX),
    slider_spin("mix",    "mixFine").at(6).range(0, PARAM_MAX),
    slider_spin("reverb", "reverbFine").at(7).range(0, PARAM_MAX),
    slider_spin("irCab",  "irCabFine").at(8).range(0, PARAM_MAX),
    slider_spin("vol",    "volFine").at(9).range(0, PARAM_MAX),
};
// clang-format on
} // namespace

const SEffectLayout CZellVeyIREditDlg::LAYOUT = {
    PRESET_COUNT, PANEL_SIZE, false, ROWS, int(std::size(ROWS)), true,
};

// Amp, Gain, Tone, Mod, Time, Fb, Mix, Reverb, Ir cab, Vol.
// clang-format off
const BYTE CZellVeyIREditDlg::DEFAULT_PRESETS[PRESET_COUNT][PANEL_SIZE] = {
    {1,  2,  4, 4, 0, 0, 0, 2, 1,  10},
    {2,  3,  8, 5, 7, 4, 2, 4, 10, 6},
    {3,  2,  8, 6, 7, 3, 1, 3, 5,  8},
    {4,  6,  7, 5, 8, 3, 2, 2, 3,  5},
    {5,  7,  7, 2, 8, 5, 1, 3, 8,  8},
    {6,  9,  7, 5, 8, 4, 1, 3, 4,  7},
    {7,  10, 6, 5, 0, 0, 0, 3, 9,  6},
    {8,  7,  5, 5, 9, 5, 2, 2, 4,  7},
    {9,  9,  5, 5, 8, 5, 4, 5, 2,  8},
    {10, 8,  8, 2, 8, 3, 1, 2, 7,  10},
};
// clang-format on

const SIrSlotEditorConfig CZellVeyIREditDlg::CONFIG = {
    10,             // slots
    "bin/Zell.bin", // factory image: 40 KiB from offset 0xA000
    40960,
    0xA000,
    0x774, // live IR switch
    0x778, // live level and taps
    1,
    100,
    50,      // dial
    2,       // style sheet version
    nullptr, // Factory Reset writes the preset defaults instead
    0,
};

CZellVeyIREditDlg::CZellVeyIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CEffectPresetEditor(pUSB, CONFIG, LAYOUT, parent, f)
{
    m_ui.setupUi(this);
    init_effect_form(m_ui, nullptr); // no loopback switch
}

const BYTE* CZellVeyIREditDlg::default_block() const
{
    return &DEFAULT_PRESETS[0][0];
}
