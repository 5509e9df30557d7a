/*
 * Works on a preset image that the caller owns and turns each edit into the byte range to send.
 * The helpers freqOf, gainOf and qOf map a section number to its field, and the getters, the
 * setters and ClampEqBlock all go through them. Their null pointer ends as the value 0 or as a
 * range of length 0. Setters change the image before they return the range, so the caller can take
 * the bytes to send from the image itself.
 */
#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace
{
constexpr char PRESET_MARKER[5] = {'p', 'a', 't', 'c', 'h'};
constexpr int NAME_CHARS = 16;
// "(n) - " is six characters for n < 10, seven from 10 on.
constexpr int SHORT_PREFIX = 6;
constexpr int LONG_PREFIX = 7;
// Index 9 is shown as "(10) - ", the first prefix with two digits.
constexpr int FIRST_TWO_DIGIT_INDEX = 9;

// clang-format off
constexpr WORD DEFAULT_PEAK_FREQ[IRBOX_EQ_PEAKS] = {100, 400, 1000, 2000, 4000};
constexpr BYTE DEFAULT_Q = 5;
constexpr WORD DEFAULT_LS_FREQ = 80;
constexpr WORD DEFAULT_HS_FREQ = 12000;
constexpr WORD DEFAULT_LP_FREQ = 18000;
constexpr WORD DEFAULT_HP_FREQ = 30;
// clang-format on

bool isPeak(int section)
{
    return section >= EQ_SECTION_PEAK1 && section < EQ_SECTION_PEAK1 + IRBOX_EQ_PEAKS;
}

// The field of a section, through a const or a mutable block; null where
// the section has no such value.
template <class Eq> auto freqOf(Eq& eq, int section) -> decltype(&eq.hpFreq)
{
    // Section 4 is the third peak: 4 - 2 = 2 picks peakFreq[2].
    if (isPeak(section))
        return &eq.peakFreq[section - EQ_SECTION_PEAK1];
    switch (section)
    {
    case EQ_SECTION_HP:
        return &eq.hpFreq;
    case EQ_SECTION_LS:
        return &eq.lsFreq;
    case EQ_SECTION_HS:
        return &eq.hsFreq;
    case EQ_SECTION_LP:
        return &eq.lpFreq;
    default:
        return nullptr;
    }
}

// The high-pass and low-pass sections have no gain, so they end at the null return like a section
// out of range.
template <class Eq> auto gainOf(Eq& eq, int section) -> decltype(&eq.lsGain)
{
    if (isPeak(section))
        return &eq.gain[section - EQ_SECTION_PEAK1];
    if (section == EQ_SECTION_LS)
        return &eq.lsGain;
    if (section == EQ_SECTION_HS)
        return &eq.hsGain;
    return nullptr;
}

template <class Eq> auto qOf(Eq& eq, int section) -> decltype(&eq.q[0])
{
    return isPeak(section) ? &eq.q[section - EQ_SECTION_PEAK1] : nullptr;
}

// A value of a box in tenths: truncated toward zero, then within the range.
int tenths(double value, int lo, int hi)
{
    // Limited while still a double, so a huge value cannot overflow the int conversion. A gain of
    // -3.27 becomes -32.7, then -32; a Q of 20.0 becomes 200, then 160.
    const double scaled = qBound(double(lo), value * 10.0, double(hi));
    return int(scaled);
}

// The field must lie inside this very preset, because the range is its place in the image:
// peakFreq[0] sits at 7,168 + 22 = 7,190 and is 2 bytes long.
template <class Field> SImageRange rangeOf(const SIRBoxPreset& preset, const Field* field)
{
    return field ? ImageRangeOf(preset, *field) : SImageRange{0, 0};
}
} // namespace

bool IRBoxPresetValid(int n)
{
    return n >= 0 && n < int(IRBOX_PRESET_COUNT);
}

DWORD IRBoxSelectCmdAddr(int n)
{
    // The assertion is gone in builds with QT_NO_DEBUG, so keeping n in range is the caller's
    // duty.
    Q_ASSERT_X(IRBoxPresetValid(n), __FILE__, "preset out of range");
    return IRBOX_SELECT_CMD_BASE + DWORD(n);
}

DWORD IRBoxStoreCmdAddr(int n)
{
    Q_ASSERT_X(IRBoxPresetValid(n), __FILE__, "preset out of range");
    return CabSlotStoreAddr(n);
}

QString IRBoxPresetName(const char* entry)
{
    return QString::fromUtf8(entry, int(strnlen(entry, IRBOX_NAME_LEN)));
}

QString IRBoxPresetEntryText(int n, const QString& name)
{
    // The name goes in last; put in first, a "%1" inside it would be taken for a place marker.
    return QStringLiteral("(%1) - %2").arg(n + 1).arg(name);
}

QString IRBoxProposedName(const QString& entryText, int index)
{
    // Relies on the format of IRBoxPresetEntryText, so both must change together: "(3) - Lead" at
    // index 2 loses six characters and leaves "Lead".
    return entryText.mid(index >= FIRST_TWO_DIGIT_INDEX ? LONG_PREFIX : SHORT_PREFIX);
}

void PrepareIRBoxPresetStore(SIRBoxPreset& preset, const char* name)
{
    // The name must not point into preset.name, which is wiped here before the copy. At most 16 of
    // the 17 bytes are filled afterwards, so the last one stays zero.
    std::memset(preset.name, 0, sizeof(preset.name));
    if (name)
        std::memcpy(preset.name, name, strnlen(name, NAME_CHARS));
    std::memcpy(preset.marker, PRESET_MARKER, sizeof(preset.marker));
}

void ClampEqBlock(SIRBoxEqBlock& eq)
{
    for (BYTE& e : eq.enable)
        e = e != 0 ? 1 : 0;
    // Visits all nine sections and lets the null results skip the missing fields. A stored Q of 0
    // becomes 1, and a gain of -128 becomes -120.
    for (int s = 0; s < IRBOX_EQ_SECTIONS; ++s)
    {
        if (BYTE* q = qOf(eq, s))
            *q = BYTE(qBound(IRBOX_Q_MIN, int(*q), IRBOX_Q_MAX));
        if (int8_t* g = gainOf(eq, s))
            *g = int8_t(qBound(IRBOX_GAIN_MIN, int(*g), IRBOX_GAIN_MAX));
        if (WORD* f = freqOf(eq, s))
            *f = WORD(qBound(IRBOX_FREQ_MIN, int(*f), IRBOX_FREQ_MAX));
    }
}

void ResetEqBlock(SIRBoxEqBlock& eq)
{
    std::fill(std::begin(eq.enable), std::end(eq.enable), BYTE(0));
    for (int k = 0; k < IRBOX_EQ_PEAKS; ++k)
    {
        eq.peakFreq[k] = DEFAULT_PEAK_FREQ[k];
        eq.gain[k] = 0;
        eq.q[k] = DEFAULT_Q;
    }
    eq.lsFreq = DEFAULT_LS_FREQ;
    eq.lsGain = 0;
    eq.hsFreq = DEFAULT_HS_FREQ;
    eq.hsGain = 0;
    eq.lpFreq = DEFAULT_LP_FREQ;
    eq.hpFreq = DEFAULT_HP_FREQ;
}

// Only the peak values and enable flags are reached through pointers; shelf and pass values are
// copied into the record. After an edit the block must therefore go through here again, and the
// arrays must outlive the returned record.
t_eq_para FillEqPara(const SIRBoxEqBlock& eq, SIRBoxEqArrays& arrays)
{
    std::copy(std::begin(eq.enable), std::end(eq.enable), arrays.enable);
    std::copy(std::begin(eq.q), std::end(eq.q), arrays.q);
    std::copy(std::begin(eq.gain), std::end(eq.gain), arrays.gain);
    std::copy(std::begin(eq.peakFreq), std::end(eq.peakFreq), arrays.freq);
    t_eq_para para;
    para.enable = arrays.enable;
    para.q = arrays.q;
    para.gain = arrays.gain;
    para.freq = arrays.freq;
    para.ls_gain = eq.lsGain;
    para.hs_gain = eq.hsGain;
    para.ls_freq = eq.lsFreq;
    para.hs_freq = eq.hsFreq;
    para.lp_freq = eq.lpFreq;
    para.hp_freq = eq.hpFreq;
    return para;
}

int IRBoxEqFreq(const SIRBoxEqBlock& eq, int section)
{
    const WORD* f = freqOf(eq, section);
    return f ? int(*f) : 0;
}

int IRBoxEqGain(const SIRBoxEqBlock& eq, int section)
{
    const int8_t* g = gainOf(eq, section);
    return g ? int(*g) : 0;
}

int IRBoxEqQ(const SIRBoxEqBlock& eq, int section)
{
    const BYTE* q = qOf(eq, section);
    return q ? int(*q) : 0;
}

SImageRange SetIRBoxEqEnable(SIRBoxPreset& preset, int section, bool on)
{
    // Flags are indexed directly, with no null pointer to catch a bad section: section 9 would
    // overwrite q[0].
    if (section < 0 || section >= IRBOX_EQ_SECTIONS)
        return SImageRange{0, 0};
    preset.eq.enable[section] = on ? 1 : 0;
    return ImageRangeOf(preset, preset.eq.enable[section]);
}

SImageRange SetIRBoxEqQ(SIRBoxPreset& preset, int section, double value)
{
    BYTE* q = qOf(preset.eq, section);
    if (q)
        *q = BYTE(tenths(value, IRBOX_Q_MIN, IRBOX_Q_MAX));
    return rangeOf(preset, q);
}

SImageRange SetIRBoxEqGain(SIRBoxPreset& preset, int section, double value)
{
    int8_t* g = gainOf(preset.eq, section);
    if (g)
        *g = int8_t(tenths(value, IRBOX_GAIN_MIN, IRBOX_GAIN_MAX));
    return rangeOf(preset, g);
}

SImageRange SetIRBoxEqFreq(SIRBoxPreset& preset, int section, int hz)
{
    WORD* f = freqOf(preset.eq, section);
    if (f)
        *f = WORD(qBound(IRBOX_FREQ_MIN, hz, IRBOX_FREQ_MAX));
    return rangeOf(preset, f);
}

int ApplyIRBoxEqPeakChange(SIRBoxPreset& preset, int section, uint16_t hz, int8_t db, SImageRange writes[2])
{
    int n = 0;
    const SImageRange f = SetIRBoxEqFreq(preset, section, hz);
    if (f.length != 0)
        writes[n++] = f;
    // The gain arrives in tenths already, so SetIRBoxEqGain would scale it twice: 35, meaning 3.5
    // dB, would become 350 and be cut to 120. A high-pass or low-pass handle skips this and yields
    // one range.
    if (int8_t* g = gainOf(preset.eq, section))
    {
        *g = int8_t(qBound(IRBOX_GAIN_MIN, int(db), IRBOX_GAIN_MAX));
        writes[n++] = ImageRangeOf(preset, *g);
    }
    return n;
}

SImageRange SetIRBoxCab(SIRBoxPreset& preset, IRUtils& ir, BYTE level)
{
    InitCabHeader(preset.cab, CAB_LENGTH_CODE_2048);
    preset.cab.level = level;
    PackCabSamples(ir, IRBOX_CAB_SAMPLES, preset.cabSamples);
    // One range covers header and samples because cabSamples follows cab without a gap: 20 + 2,048
    // × 3 = 6,164 bytes from offset 24.
    return SImageRange{UINT(offsetof(SIRBoxPreset, cab)), CabRecordLength(CAB_LENGTH_CODE_2048)};
}
