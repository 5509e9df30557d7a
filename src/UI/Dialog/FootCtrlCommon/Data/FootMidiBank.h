#pragma once

#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"
#include "ZERE/ImageRange.h"

#include <QList>
#include <QString>
#include <QStringList>

// The list model of one MIDI code bank (16 entries, 80 bytes) with its custom
// slot, as both foot-controller editors show and edit it. Every function works
// on the bytes of the editor's image: the editor changes the image through
// them, rebuilds its list from the lines they return and writes the ranges its
// image header names for the bank.

// What a bank holds: MIDI messages (banks A and B of a switch or pedal, with a
// custom slot and its lock) or the interface input's controller entries (no
// custom code, never locked).
enum EFootBankKind
{
    FOOT_BANK_MIDI = 0,
    FOOT_BANK_INTERFACE = 1,
};

// Where the two editors handle a bank differently.
struct SFootBankRules
{
    int nHexMaxChars;         // digits of custom text kept; -1 keeps all (then at most 127 bytes)
    bool boLockGuardsRemoval; // the custom-code lock also refuses delete and remove-all
    bool boDeleteNeedsHit;    // a right click deletes only when it lands on an item
    bool boCustomToEntry0;    // choosing custom for entry r > 0 gives entry 0 the custom type
};

extern const SFootBankRules FOOT_CTRL_BANK_RULES;      // the 4-switch controller
extern const SFootBankRules FOOT_CTRL_PLUS_BANK_RULES; // the extended controller

enum EFootBank
{
    FOOT_BANK_A = 0,
    FOOT_BANK_B = 1,
};

// Where a bank and its custom slot lie in an image, and what a change of the
// bank writes, in order.
struct SFootBankPlace
{
    UINT bankOffset;
    UINT slotOffset; // the interface bank has no slot; 0 then
    SImageRange writes[2];
    int writeCount;
};

inline midiCodeStruct* BankEntries(BYTE* bank)
{
    return reinterpret_cast<midiCodeStruct*>(bank);
}
inline const midiCodeStruct* BankEntries(const BYTE* bank)
{
    return reinterpret_cast<const midiCodeStruct*>(bank);
}

// The custom-code lock: entry 0 is used and has the custom type. Always false
// for the interface bank, whose third byte is a controller number.
bool isSysType(const BYTE* bank, EFootBankKind kind = FOOT_BANK_MIDI);

// Moves the used entries to the front in their order (a moved entry's old
// place becomes five zero bytes) and returns the list lines. A custom entry
// makes the bank stand for its custom slot alone: the one line "Send:" and the
// slot's text, entry 0 the used custom entry, entries 1..15 marked empty.
QStringList RefreshBankLines(BYTE* bank, const BYTE* customSlot);
// The same compaction for the interface bank; no custom line.
QStringList RefreshInterfaceLines(BYTE* bank);

// Add: the lowest empty entry becomes used, channel 0, PC, 0, 0. False (and no
// change) when the bank is locked or full; true means refresh and write.
bool AddBankEntry(BYTE* bank, EFootBankKind kind);
// Right-click delete of the selected rows (0..15; others are ignored). False
// when nothing is to be refreshed or written.
bool DeleteBankEntries(BYTE* bank, const QList<int>& rows, bool boHitItem, EFootBankKind kind,
                       const SFootBankRules& rules);
// Remove all: the 80 bytes become 0 (the custom slot stays). False when the
// lock refuses it; true means clear the list and write the bank.
bool RemoveAllBankEntries(BYTE* bank, EFootBankKind kind, const SFootBankRules& rules);

// What the entry dialog of a bank entry shows, already within its controls'
// ranges, and what it hands back on Ok.
struct SFootEntryValues
{
    int nChannel = 1;      // spin box 1..16
    int nTypeIndex = 0;    // combo box 0..4; a stored type above 3 selects 4
    int nData1 = 0;        // 0..127
    int nData2 = 0;        // 0..127
    QString strCustomText; // the custom slot's text, whatever the type
};
SFootEntryValues BankEntryDialogValues(const BYTE* bank, const BYTE* customSlot, int row);

// The rows of the entry dialog that a type index shows. The dialog calls it
// first with the stored type byte, so a stored 7 keeps the standard rows.
struct SFootEntryRows
{
    bool boChannel;
    bool boData1;
    bool boData2;
    bool boCustom;
};
SFootEntryRows FootEntryRowsForType(int typeIndex);

// Ok of the entry dialog for entry row (0..15): stores the values and, for the
// custom type, parses the text into the custom slot. False for a row outside
// the bank; true means refresh and write.
bool ApplyBankEntryEdit(BYTE* bank, BYTE* customSlot, int row, const SFootEntryValues& values,
                        const SFootBankRules& rules);

// The interface entry dialog: channel 1..16, controller, loosen and step-on
// values 0..127.
struct SFootInterfaceValues
{
    int nChannel = 1;
    int nData = 0;
    int nLoosen = 0;
    int nStepOn = 0;
};
SFootInterfaceValues InterfaceEntryDialogValues(const BYTE* bank, int row);
bool ApplyInterfaceEntryEdit(BYTE* bank, int row, const SFootInterfaceValues& values);
