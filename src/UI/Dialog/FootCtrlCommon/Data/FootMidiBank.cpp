/*
 * Turns the raw bytes of a bank into list lines and dialog values, and applies additions,
 * deletions and edits to the same bytes. No state is kept between calls; the caller passes the
 * bank each time, and a false result means it was left unchanged. Deletes and edits may leave gaps
 * or a custom entry away from entry 0, and the next refresh puts that in order through compact.
 * List rows match entry numbers only because of that compaction, so a refresh belongs after each
 * change.
 */
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"

#include <QtGlobal>

#include <cstring>

// clang-format off
const SFootBankRules FOOT_CTRL_BANK_RULES = {
    CUSTOM_MIDI_CODE_MAX, // 127 characters of text, so at most 63 bytes
    true,                 // a custom bank refuses delete and remove-all too
    true,                 // right click deletes only on an item
    true,                 // the custom type goes to entry 0 at once
};

const SFootBankRules FOOT_CTRL_PLUS_BANK_RULES = {
    -1,    // every digit counts, up to 127 bytes
    false, // the lock guards add only
    false, // right click deletes the selection wherever it lands
    false, // the edited entry takes the custom type; the refresh moves it to entry 0
};
// clang-format on

namespace
{
bool validRow(int row)
{
    return row >= 0 && row < MIDI_BANK_ENTRIES;
}

int clampInt(int v, int lo, int hi)
{
    return qBound(lo, v, hi);
}

// Moves the used entries to the front; calls line(entry, position) for each
// in its new place, position counting from 1. Stops when line returns false.
template <class Line> void compact(midiCodeStruct* e, Line line)
{
    // Counts the entries already placed, so it never passes i and a move cannot overwrite an entry
    // still to be read. With entries 0 and 3 used, entry 3 moves to 1 and its old place is
    // cleared.
    int n = 0;
    for (int i = 0; i < MIDI_BANK_ENTRIES; ++i)
    {
        if (e[i].used == 0)
            continue;
        // An entry already in place must skip this, or the memset would erase it.
        if (i != n)
        {
            e[n] = e[i];
            std::memset(&e[i], 0, sizeof(midiCodeStruct));
        }
        ++n;
        if (!line(e[n - 1], n))
            return;
    }
}
} // namespace

bool isSysType(const BYTE* bank, EFootBankKind kind)
{
    // Entry 0 is enough to look at, because a refresh brings the custom type there. The kind
    // matters since an interface entry for controller 4 has the same type byte as a custom entry.
    const midiCodeStruct& first = BankEntries(bank)[0];
    return kind == FOOT_BANK_MIDI && first.used != 0 && first.type == FOOT_MIDI_CUSTOM;
}

QStringList RefreshBankLines(BYTE* bank, const BYTE* customSlot)
{
    midiCodeStruct* e = BankEntries(bank);
    QStringList lines;
    compact(e,
            [&](const midiCodeStruct& entry, int pos)
            {
                // The assignment below also drops lines collected for earlier entries. With PC in
                // entry 0 and custom in entry 1, entry 0 turns custom but keeps its channel and
                // data bytes, and entry 1 is marked empty.
                if (entry.type == FOOT_MIDI_CUSTOM)
                {
                    // The bank now stands for its custom slot alone, wherever the
                    // custom entry stood: one line, entry 0 the custom entry.
                    lines = QStringList{QStringLiteral("Send:") + midiX16CodeToStr(customSlot)};
                    e[0].used = 1;
                    e[0].type = FOOT_MIDI_CUSTOM;
                    for (int j = 1; j < MIDI_BANK_ENTRIES; ++j)
                        e[j].used = 0;
                    return false;
                }
                // The bytes 1, 0, 1, 7, 100 in entry 0 give "[1]  1  CC  7  100".
                lines << QString::asprintf("[%d]  %d  %s  %d  %d", pos, entry.channel + 1,
                                           FootMidiTypeListName(entry.type), entry.data1, entry.data2);
                return true;
            });
    return lines;
}

QStringList RefreshInterfaceLines(BYTE* bank)
{
    QStringList lines;
    compact(BankEntries(bank),
            [&](const midiCodeStruct& entry, int pos)
            {
                // The type byte is printed as a number here, being the controller: 1, 0, 11, 0,
                // 127 gives "[1]  1  11  0 ~ 127".
                lines << QString::asprintf("[%d]  %d  %d  %d ~ %d", pos, entry.channel + 1, entry.type,
                                           entry.data1, entry.data2);
                return true;
            });
    return lines;
}

bool AddBankEntry(BYTE* bank, EFootBankKind kind)
{
    if (isSysType(bank, kind))
        return false;
    midiCodeStruct* e = BankEntries(bank);
    for (int i = 0; i < MIDI_BANK_ENTRIES; ++i)
    {
        if (e[i].used == 0)
        {
            // Writes all five bytes, since an entry marked empty by a refresh may still hold old
            // channel, type and data values.
            e[i] = midiCodeStruct{1, 0, FOOT_MIDI_PC, 0, 0};
            return true;
        }
    }
    return false;
}

bool DeleteBankEntries(BYTE* bank, const QList<int>& rows, bool boHitItem, EFootBankKind kind,
                       const SFootBankRules& rules)
{
    if (rules.boLockGuardsRemoval && isSysType(bank, kind))
        return false;
    if (boHitItem || !rules.boDeleteNeedsHit)
    {
        // Entries are only cleared, not moved, so the remaining row numbers stay valid through the
        // loop; the gaps close at the next refresh.
        for (int row : rows)
            if (validRow(row))
                std::memset(&BankEntries(bank)[row], 0, sizeof(midiCodeStruct));
    }
    // Only the lock gives false; a click that missed under boDeleteNeedsHit also ends here, with
    // the bank unchanged.
    return true;
}

bool RemoveAllBankEntries(BYTE* bank, EFootBankKind kind, const SFootBankRules& rules)
{
    if (rules.boLockGuardsRemoval && isSysType(bank, kind))
        return false;
    // Where the rules let a custom bank through, this also ends its lock, as entry 0 is no longer
    // used.
    std::memset(bank, 0, MIDI_BANK_LEN);
    return true;
}

SFootEntryValues BankEntryDialogValues(const BYTE* bank, const BYTE* customSlot, int row)
{
    SFootEntryValues v;
    // Filled before the row check, so a row outside the bank still gets the slot's text along with
    // the default values.
    v.strCustomText = midiX16CodeToStr(customSlot);
    if (!validRow(row))
        return v;
    const midiCodeStruct& e = BankEntries(bank)[row];
    // The sum is an int and cannot wrap: a stored 200 becomes 201 and is shown as 16.
    v.nChannel = clampInt(e.channel + 1, 1, FOOT_MIDI_CHANNEL_COUNT);
    v.nTypeIndex = e.type > FOOT_MIDI_NOTE_OFF ? int(FOOT_MIDI_CUSTOM) : int(e.type);
    v.nData1 = clampInt(e.data1, 0, FOOT_MIDI_DATA_MAX);
    v.nData2 = clampInt(e.data2, 0, FOOT_MIDI_DATA_MAX);
    return v;
}

SFootEntryRows FootEntryRowsForType(int typeIndex)
{
    if (typeIndex == FOOT_MIDI_CUSTOM)
        return SFootEntryRows{false, false, false, true};
    // A program change message carries one data byte, so the second data row is hidden.
    if (typeIndex == FOOT_MIDI_PC)
        return SFootEntryRows{true, true, false, false};
    return SFootEntryRows{true, true, true, false};
}

bool ApplyBankEntryEdit(BYTE* bank, BYTE* customSlot, int row, const SFootEntryValues& values,
                        const SFootBankRules& rules)
{
    if (!validRow(row))
        return false;
    midiCodeStruct* e = BankEntries(bank);
    // Kept before the type is overwritten, because the custom rule below may have to give it back.
    const BYTE oldType = e[row].type;
    e[row].channel = BYTE(clampInt(values.nChannel, 1, FOOT_MIDI_CHANNEL_COUNT) - 1);
    e[row].used = 1;
    e[row].data1 = BYTE(clampInt(values.nData1, 0, FOOT_MIDI_DATA_MAX));
    e[row].data2 = BYTE(clampInt(values.nData2, 0, FOOT_MIDI_DATA_MAX));
    e[row].type = BYTE(clampInt(values.nTypeIndex, 0, FOOT_MIDI_TYPE_COUNT - 1));
    if (e[row].type == FOOT_MIDI_CUSTOM)
    {
        // Other types leave the slot alone, so its text is still there when custom is chosen
        // again.
        strToX16MidiCode(values.strCustomText, customSlot, rules.nHexMaxChars);
        // Changing entry 2 from CC to custom gives entry 0 the custom type and entry 2 its CC
        // back, while the new channel and data stay in entry 2. Without this rule entry 2 keeps
        // the custom type until the refresh finds it.
        if (rules.boCustomToEntry0 && row != 0)
        {
            e[0].type = FOOT_MIDI_CUSTOM;
            e[row].type = oldType;
        }
    }
    return true;
}

SFootInterfaceValues InterfaceEntryDialogValues(const BYTE* bank, int row)
{
    SFootInterfaceValues v;
    if (!validRow(row))
        return v;
    const midiCodeStruct& e = BankEntries(bank)[row];
    v.nChannel = clampInt(e.channel + 1, 1, FOOT_MIDI_CHANNEL_COUNT);
    // The interface bank reuses the entry layout: type holds the controller, data1 the loosen
    // value and data2 the step-on value.
    v.nData = clampInt(e.type, 0, FOOT_MIDI_DATA_MAX);
    v.nLoosen = clampInt(e.data1, 0, FOOT_MIDI_DATA_MAX);
    v.nStepOn = clampInt(e.data2, 0, FOOT_MIDI_DATA_MAX);
    return v;
}

bool ApplyInterfaceEntryEdit(BYTE* bank, int row, const SFootInterfaceValues& values)
{
    if (!validRow(row))
        return false;
    midiCodeStruct& e = BankEntries(bank)[row];
    e.used = 1;
    e.channel = BYTE(clampInt(values.nChannel, 1, FOOT_MIDI_CHANNEL_COUNT) - 1);
    e.type = BYTE(clampInt(values.nData, 0, FOOT_MIDI_DATA_MAX));
    e.data1 = BYTE(clampInt(values.nLoosen, 0, FOOT_MIDI_DATA_MAX));
    e.data2 = BYTE(clampInt(values.nStepOn, 0, FOOT_MIDI_DATA_MAX));
    return true;
}
