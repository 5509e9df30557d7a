#include "UI/Dialog/MidiDeviceEditor/KeyboardBindings.h"

#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

#define ARP_AT(field) int(offsetof(SArpScaleRecord, field))
#define KEYBED_AT(field) int(offsetof(SKeybedRecord, field))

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

const SBinding KEYBED_ROWS[5] = {
    combo("m_cbKeybedChan").at(KEYBED_AT(channel)),
    spin("m_sbKeybedOctave").at(KEYBED_AT(octave)).range(-3, 3).is_signed(),
    spin("m_sbKeybedTranspose").at(KEYBED_AT(transpose)).range(-12, 12).is_signed(),
    spin("m_sbKeybedMin").at(KEYBED_AT(minVel)).range(0, 127),
    spin("m_sbKeybedMax").at(KEYBED_AT(maxVel)).range(0, 127),
};
// clang-format on
