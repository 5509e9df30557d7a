/*
 * Turns raw numbers into table names or indexes, with a fallback for those out of range.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

#include "USBConnect/MidiNameTable.h"

const char* const MIDI_NAME_PLACEHOLDER = "--";

QString midi_controller_name(int cc)
{
    if (cc < 0 || cc >= MIDI_NUMBER_COUNT)
        return QString::fromLatin1(MIDI_NAME_PLACEHOLDER);
    return s_arrMidiCcName[cc];
}

QString midi_note_name(int note)
{
    if (note < 0 || note >= MIDI_NUMBER_COUNT)
        return QString::fromLatin1(MIDI_NAME_PLACEHOLDER);
    return s_arrMidiNoteName[note];
}

int clamp_table_index(int value, int count)
{
    // An empty table also gives 0, so check count before indexing with the result.
    if (count <= 0 || value < 0)
        return 0;
    return value >= count ? count - 1 : value;
}
