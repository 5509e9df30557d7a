/*
 * Describes, as tables of rows, which control edits which byte of the records several editors
 * share. Each row names a control and gives its offset from the start of its record; append_rows
 * shifts copies of the rows to where the record lies in an editor's image. Button rows are built
 * on request because the control names differ from button to button.
 */
#include "UI/Dialog/MidiDeviceEditor/KeyboardBindings.h"

#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

// Offsets come from the structs, so a row follows its field if the layout changes. Tempo is at 11
// in its record, which makes it byte 16 on the keyboard, where the record starts at byte 5.
#define ARP_AT(field) int(offsetof(SArpScaleRecord, field))
#define KEYBED_AT(field) int(offsetof(SKeybedRecord, field))
#define KNOB_AT(field) int(offsetof(SKnobRecord, field))
#define BUTTON_AT(field) int(offsetof(SButtonRecord, field))

namespace
{
constexpr int MIDI_VALUE_MAX = MIDI_NUMBER_COUNT - 1; // controller numbers and values are 7-bit
} // namespace

// clang-format off
const SBinding ARP_SCALE_ROWS[12] = {
    combo("m_cbMajor").at(ARP_AT(scaleType)),
    combo("m_cbScale").at(ARP_AT(scaleRoot)).none_item(OFF_BYTE),
    combo("m_cbChord").at(ARP_AT(chord)).none_item(OFF_BYTE),
    combo("m_cbMode").at(ARP_AT(arpMode)),
    combo("m_cbOct").at(ARP_AT(arpOctave)),
    spin("m_sbGate").at(ARP_AT(gate)).range(20, 100),
    spin("m_sbSwing").at(ARP_AT(swing)).range(50, 75),
    toggle("m_scLatch").at(ARP_AT(latch)),
    combo("m_cbTime").at(ARP_AT(timeDiv)),
    toggle("m_scSync").at(ARP_AT(sync)),
    spin("m_sbTempo").at(ARP_AT(tempo)).bytes(2).range(30, 300),
    combo("m_cbInputmode").at(ARP_AT(imputMode)),
};

// Octave and transpose are two's complement: -3 is stored as 0xFD, which would read as 253 without
// is_signed.
const SBinding KEYBED_ROWS[5] = {
    combo("m_cbKeybedChan").at(KEYBED_AT(channel)),
    spin("m_sbKeybedOctave").at(KEYBED_AT(octave)).range(-3, 3).is_signed(),
    spin("m_sbKeybedTranspose").at(KEYBED_AT(transpose)).range(-12, 12).is_signed(),
    spin("m_sbKeybedMin").at(KEYBED_AT(minVel)).range(0, MIDI_VALUE_MAX),
    spin("m_sbKeybedMax").at(KEYBED_AT(maxVel)).range(0, MIDI_VALUE_MAX),
};

// The array size is repeated in the header's extern declaration, so a new row means changing both.
const SBinding KNOB_ROWS[6] = {
    combo("cb_knob1").at(KNOB_AT(type)),
    combo("cb_knob2").at(KNOB_AT(speed)),
    combo("cb_knob3").at(KNOB_AT(channel)),
    spin("sp_knob4").at(KNOB_AT(cc)).range(0, MIDI_VALUE_MAX),
    spin("sp_knob5").at(KNOB_AT(min)).range(0, MIDI_VALUE_MAX),
    spin("sp_knob6").at(KNOB_AT(max)).range(0, MIDI_VALUE_MAX),
};

// These offsets are plain numbers, not taken from a struct, so they must be kept in step with the
// device's byte order by hand.
const SBinding PEDAL_ROWS[5] = {
    combo("m_cbSustainType").at(0),
    combo("m_cbSustainChan").at(1),
    spin("m_sbSustainCc").at(2).range(0, MIDI_VALUE_MAX),
    spin("m_sbSustainUp").at(3).range(0, MIDI_VALUE_MAX),
    spin("m_sbSustainDown").at(4).range(0, MIDI_VALUE_MAX),
};
// clang-format on

std::array<SBinding, 5> button_rows(const SButtonNames& n)
{
    // The record's sysex field gets no row here, so an editor has to handle that text itself.
    return {combo(n.mode).at(BUTTON_AT(mode)), combo(n.channel).at(BUTTON_AT(channel)),
            spin(n.value1).at(BUTTON_AT(value1)).range(0, MIDI_VALUE_MAX),
            spin(n.value2).at(BUTTON_AT(value2)).range(0, MIDI_VALUE_MAX),
            spin(n.value3).at(BUTTON_AT(value3)).range(0, MIDI_VALUE_MAX)};
}
