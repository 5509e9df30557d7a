/*
 * Builds the table of expected values for five preset editor dialogs, plus two helpers that supply
 * preset bytes. Each entry pairs a deferred constructor with rows tying a label and widget names
 * to a byte of the preset and its maximum, then switch bytes and a full block of default presets.
 * EditorCases() creates the table on first use and shares it from then on; VariantCase() picks one
 * entry by position. SampleBlock() goes the other way, deriving from an entry's rows and switches
 * a block whose values differ from the defaults.
 */
#include "UI/EffectEditors/EffectEditorCases.h"

#include "UI/Dialog/Speaker/Speaker.h"
#include "UI/Dialog/TambletBass/TambletBass.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/TambletVey/TambletVey.h"
#include "UI/Dialog/ZellVey/ZellVey.h"

namespace
{
// Wraps the construction of one dialog type so that the table can hold different dialogs under one
// signature. Building the table creates no widget; that happens when the stored function is
// called. T must derive from CEffectPresetEditor and accept a link, a parent and window flags.
template <class T> std::function<CEffectPresetEditor*(CUSBConnect*)> maker()
{
    // The parent is null, so no Qt parent will delete the dialog: whoever calls the function owns
    // the result. The explicit return type converts T* to the base pointer.
    return [](CUSBConnect* link) -> CEffectPresetEditor* { return new T(link, nullptr, Qt::WindowFlags()); };
}

// Joins the parts in the order given, so the defaults can be written one preset per line yet
// stored as one flat block. Lengths are not checked: a line one byte short would shift every later
// preset, because preset p is expected to start at p * nPresetSize.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Switch name and the preset byte that holds its state. The numbering runs backwards: sw1 is byte
// 12 and sw3 is byte 10. build() copies this list, so the first EditorCases() call must come after
// this file's globals are initialised.
const std::vector<SSwitchCase> SWITCHES_10_11_12 = {{"sw1", 12}, {"sw2", 11}, {"sw3", 10}};

// The initialisers are positional, so their order has to follow the members of SEditorCase. In a
// row, the first number is the byte offset within a preset and the second the maximum, which is
// inclusive: the defaults do reach it. The last item names the switch the row belongs to, or is
// null.
std::vector<SEditorCase> build()
{
    std::vector<SEditorCase> cases;

    // Rows follow the widget numbering, not the byte order: VOLUME is m_effect1 but sits in byte
    // 5, so the first default preset has volume 100. Bytes 10 to 12 are the switches, and no row
    // or switch uses 13 to 15.
    cases.push_back({"acoustic",
                     20430,
                     maker<CTambletCAIREditDlg>(),
                     "TambletCA",
                     QSize(1075, 635),
                     "IR cabinets simulation editor",
                     3,
                     3,
                     16,
                     {
                         {"VOLUME", "m_effect1", "m_effectFine1", 5, 127, nullptr},
                         {"IR CAB", "m_effect2", "m_effectFine2", 9, 8, "sw3"},
                         {"TIME", "m_effect3", "m_effectFine3", 3, 127, "sw2"},
                         {"SPACE", "m_effect4", "m_effectFine4", 7, 31, "sw2"},
                         {"MOD", "m_effect5", "m_effectFine5", 4, 15, "sw2"},
                         {"ANTI FB", "m_effect6", "m_effectFine6", 6, 8, "sw1"},
                         {"COMP", "m_effect7", "m_effectFine7", 8, 8, "sw1"},
                         {"BASS", "m_effect8", "m_effectFine8", 2, 127, "sw1"},
                         {"MID", "m_effect9", "m_effectFine9", 1, 127, "sw1"},
                         {"TREB", "m_effect10", "m_effectFine10", 0, 127, "sw1"},
                     },
                     SWITCHES_10_11_12,
                     cat({{9, 4, 50, 80, 7, 100, 4, 13, 0, 1, 1, 1, 1, 0, 0, 0},
                          {8, 6, 96, 0, 5, 100, 4, 14, 0, 2, 1, 1, 1, 0, 0, 0},
                          {29, 24, 63, 0, 7, 100, 4, 15, 0, 0, 1, 1, 1, 0, 0, 0}}),
                     true,
                     8,
                     0x180,
                     50,
                     "KRAL.bin",
                     0,
                     32768});

    // VariantCase() finds this entry by its index, so it must stay second in the table.
    cases.push_back({"variant",
                     20230,
                     maker<CTambletVeyIREditDlg>(),
                     "TambletVey",
                     QSize(1075, 635),
                     "IR cabinets simulation editor",
                     3,
                     3,
                     16,
                     {
                         {"VOLUME", "volume", "volumeFine", 5, 127, nullptr},
                         {"IR CAB", "irCab", "irCabFine", 9, 8, "sw3"},
                         {"REVERB", "reverb", "reverbFine", 3, 15, "sw3"},
                         {"MIX", "mix", "mixFine", 7, 118, "sw2"},
                         {"FB", "fb", "fbFine", 4, 127, "sw2"},
                         {"TIME", "time", "timeFine", 6, 31, "sw2"},
                         {"MOD", "mod", "modFine", 8, 15, "sw2"},
                         {"TONE", "tone", "toneFine", 2, 15, "sw1"},
                         {"GAIN", "gain", "gainFine", 1, 7, "sw1"},
                         {"TYPE", "type", "typeFine", 0, 8, "sw1"},
                     },
                     SWITCHES_10_11_12,
                     cat({{7, 7, 9, 5, 52, 65, 20, 30, 7, 4, 1, 1, 1, 0, 0, 0},
                          {4, 2, 5, 5, 44, 70, 23, 30, 7, 5, 1, 1, 1, 0, 0, 0},
                          {1, 7, 7, 5, 52, 111, 20, 12, 5, 2, 1, 1, 1, 0, 0, 0}}),
                     true,
                     8,
                     0x764,
                     50,
                     "WUK.bin",
                     0x9000,
                     32768});

    // Presets here are 10 bytes, ten of them, giving 100 bytes of defaults instead of 48. Row
    // order equals byte order, every byte has a row, and there are no switches, hence the null
    // names and the empty list.
    cases.push_back({"ten presets",
                     20031,
                     maker<CZellVeyIREditDlg>(),
                     "ZellVey",
                     QSize(1055, 549),
                     "IR cabinets simulation editor",
                     2,
                     10,
                     10,
                     {
                         {"Amp", "amp", "ampFine", 0, 10, nullptr},
                         {"Gain", "gain", "gainFine", 1, 10, nullptr},
                         {"Tone", "tone", "toneFine", 2, 10, nullptr},
                         {"Mod", "mod", "modFine", 3, 10, nullptr},
                         {"Time", "time", "timeFine", 4, 10, nullptr},
                         {"Fb", "fb", "fbFine", 5, 10, nullptr},
                         {"Mix", "mix", "mixFine", 6, 10, nullptr},
                         {"Reverb ", "reverb", "reverbFine", 7, 10, nullptr},
                         {"Ir cab", "irCab", "irCabFine", 8, 10, nullptr},
                         {"Vol", "vol", "volFine", 9, 10, nullptr},
                     },
                     {},
                     cat({{1, 2, 4, 4, 0, 0, 0, 2, 1, 10},
                          {2, 3, 8, 5, 7, 4, 2, 4, 10, 6},
                          {3, 2, 8, 6, 7, 3, 1, 3, 5, 8},
                          {4, 6, 7, 5, 8, 3, 2, 2, 3, 5},
                          {5, 7, 7, 2, 8, 5, 1, 3, 8, 8},
                          {6, 9, 7, 5, 8, 4, 1, 3, 4, 7},
                          {7, 10, 6, 5, 0, 0, 0, 3, 9, 6},
                          {8, 7, 5, 5, 9, 5, 2, 2, 4, 7},
                          {9, 9, 5, 5, 8, 5, 4, 5, 2, 8},
                          {10, 8, 8, 2, 8, 3, 1, 2, 7, 10}}),
                     false,
                     10,
                     0x774,
                     50,
                     "Zell.bin",
                     0xA000,
                     40960});

    // The switch list is written out because sw2 and sw3 trade places compared with the shared
    // one: sw2 is byte 10 and sw3 is byte 11. Three extra rows take bytes 13 to 15, so rows and
    // switches together cover the whole preset.
    cases.push_back({"speaker",
                     40030,
                     maker<CSpeakerIREditDlg>(),
                     "Speaker",
                     QSize(1085, 800),
                     "IR cabinets simulation editor",
                     3,
                     3,
                     16,
                     {
                         {"VOLUME", "volume", "volumeFine", 0, 127, nullptr},
                         {"IR CAB", "ircab", "ircabFine", 3, 8, "sw2"},
                         {"REVERB", "reverb", "reverbFine", 5, 15, "sw2"},
                         {"MIX", "mix", "mixFine", 9, 118, "sw3"},
                         {"FB", "fb", "fbFine", 7, 127, "sw3"},
                         {"TIME", "time", "timeFine", 8, 31, "sw3"},
                         {"MOD", "mod", "modFine", 2, 15, "sw3"},
                         {"TONE", "tone", "toneFine", 6, 15, "sw1"},
                         {"GAIN", "gain", "gainFine", 4, 7, "sw1"},
                         {"TYPE", "type", "typeFine", 1, 8, "sw1"},
                         {"VB LVL", "lv1", "lv1Fine", 13, 127, nullptr},
                         {"VB HZ", "hz", "hzFine", 14, 6, nullptr},
                         {"VB POS", "pos", "posFine", 15, 127, nullptr},
                     },
                     {{"sw1", 12}, {"sw2", 10}, {"sw3", 11}},
                     cat({{65, 7, 7, 4, 7, 5, 9, 52, 20, 30, 1, 1, 1, 0, 0, 0},
                          {70, 4, 7, 5, 2, 5, 5, 44, 23, 30, 1, 1, 1, 0, 0, 0},
                          {111, 1, 5, 2, 7, 5, 7, 52, 20, 12, 1, 1, 1, 0, 0, 0}}),
                     true,
                     8,
                     0x764,
                     50,
                     "ULM.bin",
                     0x9000,
                     32768});

    // Each m_effect widget keeps the byte it has in the acoustic case, but labels and limits
    // change from the fourth on. Byte 8, for example, is COMP up to 8 there and BASS up to 127
    // here.
    cases.push_back({"bass",
                     20530,
                     maker<TambletBassDlg>(),
                     "TambletBass",
                     QSize(1075, 635),
                     "Tamblet Bass",
                     3,
                     3,
                     16,
                     {
                         {"VOLUME", "m_effect1", "m_effectFine1", 5, 127, nullptr},
                         {"IR CAB", "m_effect2", "m_effectFine2", 9, 8, "sw3"},
                         {"TIME", "m_effect3", "m_effectFine3", 3, 127, "sw2"},
                         {"SPACE", "m_effect4", "m_effectFine4", 7, 30, "sw2"},
                         {"MOD", "m_effect5", "m_effectFine5", 4, 14, "sw2"},
                         {"COMP", "m_effect6", "m_effectFine6", 6, 8, "sw1"},
                         {"BASS", "m_effect7", "m_effectFine7", 8, 127, "sw1"},
                         {"MID", "m_effect8", "m_effectFine8", 2, 127, "sw1"},
                         {"TREB", "m_effect9", "m_effectFine9", 1, 127, "sw1"},
                         {"BOOST", "m_effect10", "m_effectFine10", 0, 127, "sw1"},
                     },
                     SWITCHES_10_11_12,
                     cat({{60, 101, 30, 0, 7, 50, 4, 15, 50, 1, 1, 1, 1, 0, 0, 0},
                          {60, 58, 85, 0, 7, 50, 2, 15, 69, 2, 1, 1, 1, 0, 0, 0},
                          {60, 31, 12, 0, 5, 50, 7, 15, 94, 8, 1, 1, 1, 0, 0, 0}}),
                     true,
                     8,
                     0x17C,
                     100,
                     "KROM.bin",
                     0,
                     32768});
    return cases;
}
} // namespace

// The local static is built once, on the first call, and lives until the program ends, so
// references into it stay valid.
const std::vector<SEditorCase>& EditorCases()
{
    static const std::vector<SEditorCase> s_cases = build();
    return s_cases;
}

const SEditorCase& VariantCase()
{
    return EditorCases()[1];
}

// A second set of defaults in the same layout as the variant case, three presets of 16 bytes. Read
// through that case's rows, the first preset has VOLUME 38 (byte 5) and IR CAB 8 (byte 9).
std::vector<uint8_t> VariantPellantoDefaults()
{
    return cat({{2, 4, 10, 4, 31, 38, 31, 19, 7, 8, 1, 1, 1, 0, 0, 0},
                {6, 3, 10, 0, 31, 12, 31, 16, 7, 8, 1, 1, 1, 0, 0, 0},
                {0, 5, 11, 0, 31, 32, 31, 19, 7, 8, 1, 1, 1, 0, 0, 0}});
}

// Fills a block in three passes, later ones overwriting earlier ones: filler, then row values,
// then switches. Each row's byte must be below nPresetSize, since the writes are not
// bounds-checked.
std::vector<uint8_t> SampleBlock(const SEditorCase& c)
{
    std::vector<uint8_t> block(size_t(c.nPresets * c.nPresetSize));
    for (int p = 0; p < c.nPresets; ++p)
    {
        uint8_t* preset = block.data() + p * c.nPresetSize;
        // Filler runs from 0xA0 to at most 0xC4 for the cases in the table, above the largest row
        // maximum of 127, so an untouched byte cannot pass for a control value.
        for (int i = 0; i < c.nPresetSize; ++i)
            preset[i] = uint8_t(0xA0 + p * 3 + i); // bytes without a control
        // The modulus keeps values between 0 and max - 2, and needs a max of at least 2 to avoid
        // dividing by zero. IR CAB in byte 9 with max 8 gets 9 % 7 = 2, then 12 % 7 = 5, then 15 %
        // 7 = 1. Small ranges can repeat: byte 1 with max 7 gives 1, 4, 1.
        for (const SRowCase& r : c.rows)
            preset[r.byte] = uint8_t((p * 3 + r.byte) % (r.max - 1));
        // Presets get 1, 2 and 3 here, so a switch is on in every preset while its raw byte still
        // differs between them.
        for (const SSwitchCase& s : c.switches)
            preset[s.byte] = uint8_t(1 + p); // any non-zero value is on
    }
    return block;
}
