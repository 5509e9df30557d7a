#pragma once

#include "Eq/eq_para.h"
#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/IRBox/Data/DataAreaCommands.h"
#include "ZERE/BaseType.h"
#include "ZERE/ImageRange.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// The IR and EQ box: 32 presets of a cab IR, a 9-section EQ, two switches and
// a name. The device edits a live preset (the edit buffer) and stores it into
// a slot on command. The 16-bit fields are little-endian on the device and
// are read in place, which holds on the little-endian hosts we build for.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "device images are read in place");

// EQ sections, in the order of enable flags, curve handles and control rows.
enum EIRBoxEqSection
{
    EQ_SECTION_HP = 0,
    EQ_SECTION_LS = 1,
    EQ_SECTION_PEAK1 = 2, // peaking bands 1..5 are sections 2..6
    EQ_SECTION_HS = 7,
    EQ_SECTION_LP = 8,
};

// The refresh code written to REFRESH_CMD_ADDR after new data in the edit
// buffer.
enum EIRBoxRefresh
{
    IRBOX_REFRESH_SWITCH_OR_CAB = 1, // switches, cab record, whole-image import
    IRBOX_REFRESH_EQ = 2,            // anything inside the EQ block
    IRBOX_REFRESH_LEVEL = 3,         // the cab level
};

#pragma pack(push, 1)
struct SIRBoxEqBlock
{
    BYTE enable[9]; // section order; non-zero = on
    BYTE q[5];      // peaking bands, tenths: 1..160
    int8_t gain[5]; // peaking bands, tenths of a dB: -120..120
    int8_t lsGain;
    int8_t hsGain;
    BYTE reserved;    // carried, never set
    WORD peakFreq[5]; // Hz, 30..18,000
    WORD lsFreq;
    WORD hsFreq;
    WORD lpFreq;
    WORD hpFreq;
};

struct SIRBoxPreset
{
    char name[17]; // up to 16 printable characters and NUL
    BYTE irSwitch; // 0 off, 1 on
    BYTE eqSwitch;
    char marker[5]; // "patch", no terminator; written before every store
    SCabHeader cab; // length code 2
    BYTE cabSamples[2048 * CAB_SAMPLE_BYTES];
    BYTE reserved[980]; // carried unchanged
    SIRBoxEqBlock eq;
};
#pragma pack(pop)

constexpr UINT IRBOX_EQ_BLOCK_SIZE = 40;
constexpr UINT IRBOX_PRESET_SIZE = 7208;
constexpr int IRBOX_EQ_SECTIONS = 9;
constexpr int IRBOX_EQ_PEAKS = 5;

static_assert(sizeof(SIRBoxEqBlock) == IRBOX_EQ_BLOCK_SIZE, "the EQ block is 40 bytes");
static_assert(offsetof(SIRBoxEqBlock, q) == 9 && offsetof(SIRBoxEqBlock, gain) == 14 &&
                  offsetof(SIRBoxEqBlock, lsGain) == 19 && offsetof(SIRBoxEqBlock, hsGain) == 20 &&
                  offsetof(SIRBoxEqBlock, reserved) == 21 && offsetof(SIRBoxEqBlock, peakFreq) == 22 &&
                  offsetof(SIRBoxEqBlock, lsFreq) == 32 && offsetof(SIRBoxEqBlock, hsFreq) == 34 &&
                  offsetof(SIRBoxEqBlock, lpFreq) == 36 && offsetof(SIRBoxEqBlock, hpFreq) == 38,
              "EQ block layout");
static_assert(sizeof(SIRBoxPreset) == IRBOX_PRESET_SIZE, "the preset image is 7,208 bytes");
static_assert(offsetof(SIRBoxPreset, irSwitch) == 17 && offsetof(SIRBoxPreset, eqSwitch) == 18 &&
                  offsetof(SIRBoxPreset, marker) == 19 && offsetof(SIRBoxPreset, cab) == 24 &&
                  offsetof(SIRBoxPreset, cabSamples) == 44 && offsetof(SIRBoxPreset, reserved) == 6188 &&
                  offsetof(SIRBoxPreset, eq) == 7168,
              "preset image layout");

// Area 5 (FLASH_TYPE_DATA).
constexpr DWORD IRBOX_STORE_ADDR = 0x70000000; // all 32 presets, moved as one block
constexpr DWORD IRBOX_NAMES_ADDR = 0x80000000; // 32 names of 17 bytes
constexpr UINT IRBOX_PRESET_COUNT = 32;
constexpr UINT IRBOX_NAME_LEN = 17;
constexpr UINT IRBOX_NAMES_SIZE = IRBOX_PRESET_COUNT * IRBOX_NAME_LEN;
constexpr UINT IRBOX_SLOT_SIZE = 8192;
constexpr UINT IRBOX_STORE_SIZE = IRBOX_PRESET_COUNT * IRBOX_SLOT_SIZE; // 0x40000
constexpr UINT IRBOX_STORE_SECTOR = 4096;                               // the erase unit
constexpr UINT IRBOX_STORE_SECTORS = IRBOX_STORE_SIZE / IRBOX_STORE_SECTOR;
constexpr UINT IRBOX_STORE_HEADER_LEN = offsetof(SIRBoxPreset, cab); // name, switches, "patch"
// Area 4 (FLASH_TYPE_CTRL_PANEL).
constexpr DWORD IRBOX_CURRENT_PRESET_ADDR = 0x20000000; // read: number of the current preset
constexpr DWORD IRBOX_SELECT_CMD_BASE = 0xE0000000;     // + n, write n: select preset n

constexpr UINT IRBOX_SELECT_WAIT_MS = 200; // the device loads the chosen preset into its edit buffer
constexpr UINT IRBOX_IMPORT_WAIT_MS = 100; // around the refresh after a whole-image write
constexpr int IRBOX_POLL_MS = 1000;        // poll of the current preset
constexpr int IRBOX_CAB_SAMPLES = 2048;

// EQ ranges the editor keeps to.
constexpr int IRBOX_Q_MIN = 1, IRBOX_Q_MAX = 160;
constexpr int IRBOX_GAIN_MIN = -120, IRBOX_GAIN_MAX = 120;
constexpr int IRBOX_FREQ_MIN = 30, IRBOX_FREQ_MAX = 18000;

static_assert(IRBOX_STORE_SIZE == 0x40000 && IRBOX_STORE_SECTORS == 64, "64 sectors of the preset store");

// Command addresses; n must be in range (IRBoxPresetValid).
bool IRBoxPresetValid(int n);
DWORD IRBoxSelectCmdAddr(int n); // 0xE0000000 + n, written with the value n
DWORD IRBoxStoreCmdAddr(int n);  // 0xF0000100 + n, written with 0

// Names: an entry's bytes up to the first NUL (all 17 without one), as UTF-8;
// the list entry "(n + 1) - name"; the name proposed for a store, the entry's
// text behind its prefix.
QString IRBoxPresetName(const char* entry);
QString IRBoxPresetEntryText(int n, const QString& name);
QString IRBoxProposedName(const QString& entryText, int index);
// Up to 16 characters of name and a NUL into bytes 0..16 (the rest zero), and
// "patch" into the marker: the 24 bytes written before a store command.
void PrepareIRBoxPresetStore(SIRBoxPreset& preset, const char* name);

// The EQ as the editor shows it: non-zero enable flags become 1, Q, gains and
// frequencies are limited to their ranges. The reserved byte is kept.
void ClampEqBlock(SIRBoxEqBlock& eq);
// The defaults of "Reset EQ": all sections off; peaks at 100, 400, 1,000,
// 2,000 and 4,000 Hz, gain 0, Q 0.5; shelves at 80 and 12,000 Hz, gain 0;
// low-pass 18,000 Hz, high-pass 30 Hz. The reserved byte is kept.
void ResetEqBlock(SIRBoxEqBlock& eq);

// The arrays that the curve widget keeps by reference: the editor owns one
// set for as long as the widget lives.
struct SIRBoxEqArrays
{
    uint8_t enable[IRBOX_EQ_SECTIONS];
    uint8_t q[IRBOX_EQ_PEAKS];
    int8_t gain[IRBOX_EQ_PEAKS];
    uint16_t freq[IRBOX_EQ_PEAKS];
};
// Copies the block into the arrays and returns the record that points at them.
t_eq_para FillEqPara(const SIRBoxEqBlock& eq, SIRBoxEqArrays& arrays);

// Values of a section (0..8) in the block; Q and gain in tenths; 0 where the
// section has no such value.
int IRBoxEqFreq(const SIRBoxEqBlock& eq, int section);
int IRBoxEqGain(const SIRBoxEqBlock& eq, int section);
int IRBoxEqQ(const SIRBoxEqBlock& eq, int section);

// Edits of one EQ control: each stores its value into the preset and returns
// the image range to write (length 0 when the section has no such value);
// a write of the EQ block is followed by IRBOX_REFRESH_EQ. Values from boxes
// are stored as (int)(10 × value), truncated, within the ranges.
SImageRange SetIRBoxEqEnable(SIRBoxPreset& preset, int section, bool on);
SImageRange SetIRBoxEqQ(SIRBoxPreset& preset, int section, double value);
SImageRange SetIRBoxEqGain(SIRBoxPreset& preset, int section, double value);
SImageRange SetIRBoxEqFreq(SIRBoxPreset& preset, int section, int hz);
// A handle of the curve released: the frequency, then (shelves and peaks) the
// gain in tenths of a dB; returns how many ranges it put into writes.
int ApplyIRBoxEqPeakChange(SIRBoxPreset& preset, int section, uint16_t hz, int8_t db, SImageRange writes[2]);

// A WAV loaded in ir becomes the preset's cab record: tag, length code 2, the
// given level, 2,048 samples; the cab name keeps its bytes. Returns the range
// of the record (24, 6,164), written with IRBOX_REFRESH_SWITCH_OR_CAB.
SImageRange SetIRBoxCab(SIRBoxPreset& preset, IRUtils& ir, BYTE level);
