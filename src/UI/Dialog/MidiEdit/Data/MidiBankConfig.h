#pragma once

// The bank controller's whole MIDI set-up: one image of 2427 bytes, the same
// in the device's bank area, in a ".mcfg" file and in the editor's copy.
// A 12-byte header (magic, byte-sum checksum of the body, a reserved word)
// precedes seven controller pages of twenty entry slots each.

#include "ZERE/BaseType.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

constexpr int MIDI_BANK_PAGE_COUNT = 7;       // JUMP, BIFX, KMPA, AXEF, ATOM, U1, U2
constexpr int MIDI_BANK_ENTRY_COUNT = 20;     // slots of one page; the editor offers at most 8
constexpr int MIDI_BANK_NAMED_SLOTS = 8;      // slots with a name in s_arrEntryName
constexpr int MIDI_BANK_FIRST_USER_PAGE = 5;  // U1 and U2 add bank stepping
constexpr DWORD MIDI_BANK_MAGIC = 0x4D444346; // "FCDM" in storage order
constexpr UINT MIDI_BANK_CONFIG_SIZE = 2427;
constexpr UINT MIDI_BANK_HEADER_SIZE = 12;
constexpr UINT MIDI_BANK_BODY_SIZE = MIDI_BANK_CONFIG_SIZE - MIDI_BANK_HEADER_SIZE;
constexpr UINT MIDI_BANK_DUMP_SIZE = 0x5A000; // F5 saves this much of the bank region, area end or not
constexpr BYTE MIDI_BANK_TOGGLE_BIT = 0x01;   // bit 0 of an entry's flags; bits 1 to 7 pass through

enum EMidiBankPage
{
    MIDI_BANK_PAGE_JUMP = 0,
    MIDI_BANK_PAGE_BIFX = 1,
    MIDI_BANK_PAGE_KMPA = 2,
    MIDI_BANK_PAGE_AXEF = 3,
    MIDI_BANK_PAGE_ATOM = 4,
    MIDI_BANK_PAGE_U1 = 5,
    MIDI_BANK_PAGE_U2 = 6,
};

// An entry's type byte. The image may hold any byte here; compare the byte
// with these values, never cast it to the enum unchecked.
enum EMidiBankEntryType
{
    BANK_ENTRY_CC = 0,        // "CC#"
    BANK_ENTRY_PC = 1,        // "PC#"
    BANK_ENTRY_BANK_STEP = 2, // "Bank +/-", offered on U1 and U2 only
};

#pragma pack(push, 1)
struct SMidiBankEntry
{
    BYTE type;   // EMidiBankEntryType
    BYTE id;     // controller number of a "CC#" entry
    BYTE value1; // value of "CC#", program of "PC#"
    BYTE value2; // second value, edited while the toggle bit is set
    BYTE flags;  // MIDI_BANK_TOGGLE_BIT
    BYTE reserved[11];
};

struct SMidiBankController
{
    SMidiBankEntry entries[MIDI_BANK_ENTRY_COUNT];
    BYTE channel;        // 0 to 15, shown as "1" to "16"
    BYTE bankMoveStep;   // index into "4", "5", "8", "10" (U1, U2)
    BYTE bankSwitchMode; // 0 "Wait", 1 "No Wait" (U1, U2)
    BYTE reserved[22];
};

struct SMidiBankConfig
{
    DWORD magic;
    DWORD checksum; // byte sum of the body
    DWORD reserved; // 0 when sealed, not examined when read
    SMidiBankController controllers[MIDI_BANK_PAGE_COUNT];
};
#pragma pack(pop)

static_assert(sizeof(SMidiBankEntry) == 16, "SMidiBankEntry is 16 bytes");
static_assert(offsetof(SMidiBankEntry, id) == 1 && offsetof(SMidiBankEntry, value1) == 2 &&
                  offsetof(SMidiBankEntry, value2) == 3 && offsetof(SMidiBankEntry, flags) == 4 &&
                  offsetof(SMidiBankEntry, reserved) == 5,
              "SMidiBankEntry layout");
static_assert(sizeof(SMidiBankController) == 345, "SMidiBankController is 345 bytes");
static_assert(offsetof(SMidiBankController, entries[19]) == 304, "slot n at 16 n");
static_assert(offsetof(SMidiBankController, channel) == 320 &&
                  offsetof(SMidiBankController, bankMoveStep) == 321 &&
                  offsetof(SMidiBankController, bankSwitchMode) == 322 &&
                  offsetof(SMidiBankController, reserved) == 323,
              "SMidiBankController tail");
static_assert(sizeof(SMidiBankConfig) == MIDI_BANK_CONFIG_SIZE, "SMidiBankConfig is 2427 bytes");
static_assert(offsetof(SMidiBankConfig, checksum) == 4 && offsetof(SMidiBankConfig, reserved) == 8 &&
                  offsetof(SMidiBankConfig, controllers) == MIDI_BANK_HEADER_SIZE,
              "SMidiBankConfig header");
// clang-format off
static_assert(offsetof(SMidiBankConfig, controllers[1]) == 357 &&
              offsetof(SMidiBankConfig, controllers[2]) == 702 &&
              offsetof(SMidiBankConfig, controllers[3]) == 1047 &&
              offsetof(SMidiBankConfig, controllers[4]) == 1392 &&
              offsetof(SMidiBankConfig, controllers[5]) == 1737 &&
              offsetof(SMidiBankConfig, controllers[6]) == 2082,
              "page records of the image");
// clang-format on

// The editor's working copy: the body of the image.
typedef SMidiBankController TMidiBankBody[MIDI_BANK_PAGE_COUNT];
static_assert(sizeof(TMidiBankBody) == MIDI_BANK_BODY_SIZE, "the body is 2415 bytes");

// Names of the slots 0 to 7: "Switch A" ... "Expression Pedal".
extern const QString s_arrEntryName[MIDI_BANK_NAMED_SLOTS];
// Tab names of the pages 0 to 6.
extern const char* const MIDI_BANK_PAGE_NAMES[MIDI_BANK_PAGE_COUNT];

// ---- Image -------------------------------------------------------------------

// The unsigned 32-bit byte sum of the 2415 body bytes.
UINT midi_bank_checksum(const TMidiBankBody& body);

// True when the size bytes at data start with a valid image: at least 2427
// bytes, the magic, and the checksum of the body; the reserved word and any
// bytes past the image are not examined.
bool midi_bank_image_is_valid(const BYTE* data, qint64 size);

// Takes the body of a valid image into body; an invalid image leaves body
// untouched (no byte of it is taken).
bool midi_bank_take_body(const BYTE* data, qint64 size, TMidiBankBody& body);

// The image of body: magic, checksum, a zero word, the body.
SMidiBankConfig midi_bank_seal(const TMidiBankBody& body);
QByteArray midi_bank_sealed_bytes(const TMidiBankBody& body);

// ---- Files -------------------------------------------------------------------

enum EMidiBankFileResult
{
    MIDI_BANK_FILE_OK,
    MIDI_BANK_FILE_OPEN_FAILED, // ZERE::OpenFile has shown its message
    MIDI_BANK_FILE_INVALID,     // short, wrong magic or checksum, or unreadable
};

// Reads a ".mcfg" file (or the factory image, which has the same rules) and
// takes its body; body is untouched unless the result is OK.
EMidiBankFileResult read_midi_bank_file(const QString& path, TMidiBankBody& body);

// Writes the sealed image of body to path through a temporary file, so a
// failed write leaves the old file; the message of ZERE::WriteFile when the
// file cannot be created.
bool write_midi_bank_file(const QString& path, const TMidiBankBody& body);

constexpr const char* MIDI_BANK_FILE_FILTER = "config Files(*.mcfg)";
constexpr const char* MIDI_BANK_FACTORY_FILE = "bin/Orbisk.bin"; // in the resource folder
constexpr const char* MIDI_BANK_COPY_FILE = "MidiConfig.bin";    // the copy each save leaves
constexpr const char* MIDI_BANK_DUMP_FILE = "MidiBankPack.bin";  // the F5 dump

// Where the editor leaves its fixed output files: the resource folder when it
// can write there, else the application's data folder (created on demand).
QString midi_bank_output_path(const QString& fileName);

// ---- Pages and entries -------------------------------------------------------

// The slots a page offers, in list order: "Switch E" and "Expression Pedal"
// on JUMP to ATOM, the eight named slots on U1 and U2; none for other pages.
std::vector<int> midi_bank_offered_slots(int page);

// U1 and U2 show the bank move step and the bank switch mode.
bool midi_bank_page_has_bank_settings(int page);

bool midi_bank_entry_toggled(const SMidiBankEntry& entry);
// Sets or clears the toggle bit, keeping bits 1 to 7.
void midi_bank_set_toggle(SMidiBankEntry& entry, bool on);

// Which entry controls an entry's type (the type combo's index) offers.
struct SMidiBankEntryView
{
    bool bId;
    bool bValue1;
    bool bToggle;
    bool bValue2;
};
SMidiBankEntryView midi_bank_entry_view(int typeIndex, bool toggled);
