#pragma once

// Controls that the keyboard, mini keyboard and control-surface editors show
// for the records they share: the same object names, kinds and ranges, at
// offsets within the record.

#include "UI/Dialog/BaseDialog/BindingTable.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

// The scale, chord, arpeggiator, tempo and port record (SArpScaleRecord).
extern const SBinding ARP_SCALE_ROWS[12];
// The keys' channel, octave, transpose and velocity range (SKeybedRecord).
extern const SBinding KEYBED_ROWS[5];
// A knob or encoder (SKnobRecord): type, speed, channel, controller, min, max.
extern const SBinding KNOB_ROWS[6];
// The pedal: type, channel, controller, up and down value, five bytes in
// that order on both keyboards.
extern const SBinding PEDAL_ROWS[5];

// The object names of the controls of one button record.
struct SButtonNames
{
    const char* mode;
    const char* channel;
    const char* value1;
    const char* value2;
    const char* value3;
};
// A button (SButtonRecord) edited by controls of these names: the mode and
// channel lists and three values of 0 to 127.
std::array<SBinding, 5> button_rows(const SButtonNames& names);

// Appends shared rows to rows, their offsets moved by offset (where the
// shared record lies in the editor's image).
template <class TRows> void append_rows(std::vector<SBinding>& rows, const TRows& shared, int offset)
{
    for (const SBinding& r : shared)
        rows.push_back(r.at(r.nOffset + offset));
}

// An editor's own rows followed by shared ones at offset.
template <size_t N, size_t M>
std::vector<SBinding> joined_rows(const SBinding (&own)[N], const SBinding (&shared)[M], int offset)
{
    std::vector<SBinding> rows(std::begin(own), std::end(own));
    append_rows(rows, shared, offset);
    return rows;
}
