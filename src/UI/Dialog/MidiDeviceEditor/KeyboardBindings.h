#pragma once

// Controls that both keyboard editors show for the records they share: the
// same object names, kinds and ranges, at offsets within the record.

#include "UI/Dialog/BaseDialog/BindingTable.h"

#include <cstddef>
#include <iterator>
#include <vector>

// The scale, chord, arpeggiator, tempo and port record (SArpScaleRecord).
extern const SBinding ARP_SCALE_ROWS[12];
// The keys' channel, octave, transpose and velocity range (SKeybedRecord).
extern const SBinding KEYBED_ROWS[5];

// An editor's own rows followed by shared ones, whose offsets are moved by
// offset (where the shared record lies in the editor's image).
template <size_t N, size_t M>
std::vector<SBinding> joined_rows(const SBinding (&own)[N], const SBinding (&shared)[M], int offset)
{
    std::vector<SBinding> rows(std::begin(own), std::end(own));
    for (const SBinding& r : shared)
        rows.push_back(r.at(r.nOffset + offset));
    return rows;
}
