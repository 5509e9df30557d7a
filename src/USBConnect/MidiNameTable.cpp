/*
 * Holds two lookup tables of display text, each indexed directly by a MIDI data value from 0 to
 * 127: one gives controller names, the other note names. The controller names are written out by
 * hand, while each note name is computed by a small helper from its number. Both tables hold
 * QString objects that are constructed during static initialization, so a static initializer in
 * another source file cannot count on finding them filled. After that they are constant and are
 * only read. Neither table checks its index, so a caller has to keep it within 0 to 127.
 */
#include "USBConnect/MidiNameTable.h"

// The position in the list is the controller number; the trailing numbers are only comments and
// nothing checks them. An inserted or removed row therefore shifts every name after it, and a row
// too few would still compile, leaving an empty string at the end. Entries 0 to 31 are the coarse
// halves of the controllers whose fine halves stand 32 places later: 7 is the volume MSB and 39
// its LSB. "Undefined" fills many places, so a name cannot be turned back into a number by
// searching for its text.
const QString s_arrMidiCcName[128] = {
    "Bank Select MSB",       // 0
    "Modulation Wheel MSB",  // 1
    "Breath Control MSB",    // 2
    "Undefined",             // 3
    "Foot Control MSB",      // 4
    "Portamento Time MSB",   // 5
    "Data Entry MSB",        // 6
    "Channel Volume MSB",    // 7
    "Balance MSB",           // 8
    "Undefined",             // 9
    "Pan MSB",               // 10
    "Expression MSB",        // 11
    "Effect Control 1MSB",   // 12
    "Effect Control 2 MSB",  // 13
    "Undefined",             // 14
    "Undefined",             // 15
    "General Purpose 1 MSB", // 16
    "General Purpose 2 MSB", // 17
    "General Purpose 3 MSB", // 18
    "General Purpose 4 MSB", // 19
    "Undefined",             // 20
    "Undefined",             // 21
    "Undefined",             // 22
    "Undefined",             // 23
    "Undefined",             // 24
    "Undefined",             // 25
    "Undefined",             // 26
    "Undefined",             // 27
    "Undefined",             // 28
    "Undefined",             // 29
    "Undefined",             // 30
    "Undefined",             // 31
    "Bank Select LSB",       // 32
    "Modulation Wheel LSB",  // 33
    "Breath Control LSB",    // 34
    "Undefined",             // 35
    "Foot Control LSB",      // 36
    "Portamento Time LSB",   // 37
    "Data Entry LSB",        // 38
    "Channel Volume LSB",    // 39
    "Balance LSB",           // 40
    "Undefined",             // 41
    "Pan LSB",               // 42
    "Expression LSB",        // 43
    "Effect Control 1 LSB",  // 44
    "Effect Control 2 LSB",  // 45
    "Undefined",             // 46
    "Undefined",             // 47
    "General Purpose 1 LSB", // 48
    "General Purpose 2 LSB", // 49
    "General Purpose 3 LSB", // 50
    "General Purpose 4 LSB", // 51
    "Undefined",             // 52
    "Undefined",             // 53
    "Undefined",             // 54
    "Undefined",             // 55
    "Undefined",             // 56
    "Undefined",             // 57
    "Undefined",             // 58
    "Undefined",             // 59
    "Undefined",             // 60
    "Undefined",             // 61
    "Undefined",             // 62
    "Undefined",             // 63
    "Sustain Pedal On/Off",  // 64
    "Portamento On/Off",     // 65
    "Sostenuto On/Off",      // 66
    "Soft Pedal On/Off",     // 67
    "Legato Footswitch",     // 68
    "Hold 2",                // 69
    "Sound Variation",       // 70
    "Timbre",                // 71
    "Release Time",          // 72
    "Attack Time",           // 73
    "Brightness",            // 74
    "Decay Time",            // 75
    "Vibrato Rate",          // 76
    "Vibrato Depth",         // 77
    "Vibrato Delay",         // 78
    "Undefined",             // 79
    "General Purpose 5",     // 80
    "General Purpose 6",     // 81
    "General Purpose 7",     // 82
    "General Purpose 8",     // 83
    "Portamento Control",    // 84
    "Undefined",             // 85
    "Undefined",             // 86
    "Undefined",             // 87
    "High Res. Velocity",    // 88
    "Undefined",             // 89
    "Undefined",             // 90
    "Effect 1 Depth",        // 91
    "Effect 2 Depth",        // 92
    "Effect 3 Depth",        // 93
    "Effect 4 Depth",        // 94
    "Effect 5 Depth",        // 95
    "Data Increment",        // 96
    "Data Decrement",        // 97
    "NRPN LSB",              // 98
    "NRPN MSB",              // 99
    "RPN LSB",               // 100
    "RPN MSB",               // 101
    "Undefined",             // 102
    "Undefined",             // 103
    "Undefined",             // 104
    "Undefined",             // 105
    "Undefined",             // 106
    "Undefined",             // 107
    "Undefined",             // 108
    "Undefined",             // 109
    "Undefined",             // 110
    "Undefined",             // 111
    "Undefined",             // 112
    "Undefined",             // 113
    "Undefined",             // 114
    "Undefined",             // 115
    "Undefined",             // 116
    "Undefined",             // 117
    "Undefined",             // 118
    "Undefined",             // 119
    "All Sound Off",         // 120
    "Reset All Controllers", // 121
    "Local Control On/Off",  // 122
    "All Notes Off",         // 123
    "Omni Mode Off",         // 124
    "Omni Mode On",          // 125
    "Mono Mode On",          // 126
    "Poly Mode On",          // 127
};

namespace
{
// Ordered by semitones above C, because the remainder of a note number divided by 12 is used as
// the index. The black keys are spelled as sharps only, so note 61 reads C# and never D flat.
// These plain pointers to literals need no run-time construction, so they are ready when the note
// table is built.
const char* const NOTE_CLASS[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Expects n from 0 upwards: in C++ the remainder of a negative number is negative too, so -1 would
// index before the start of NOTE_CLASS. There is no upper check, and the table below passes just 0
// to 127, which gives names from "C (-1)" to "G (9)".
QString note_name(int n)
{
    // Note 60 has remainder 0 and 60 / 12 - 1 = 4, giving "C (4)"; note 69 has remainder 9 and the
    // same octave, giving "A (4)". The division drops the fraction, so the octave changes at C: 59
    // is "B (3)". The first arg fills %1 and the second %2, so the order of the two calls matters.
    return QString("%1 (%2)").arg(NOTE_CLASS[n % 12]).arg(n / 12 - 1);
}
} // namespace

// Built by rule: pitch class of n mod 12, octave n div 12 - 1.
const QString s_arrMidiNoteName[128] = {
    note_name(0),   note_name(1),   note_name(2),   note_name(3),   note_name(4),   note_name(5),
    note_name(6),   note_name(7),   note_name(8),   note_name(9),   note_name(10),  note_name(11),
    note_name(12),  note_name(13),  note_name(14),  note_name(15),  note_name(16),  note_name(17),
    note_name(18),  note_name(19),  note_name(20),  note_name(21),  note_name(22),  note_name(23),
    note_name(24),  note_name(25),  note_name(26),  note_name(27),  note_name(28),  note_name(29),
    note_name(30),  note_name(31),  note_name(32),  note_name(33),  note_name(34),  note_name(35),
    note_name(36),  note_name(37),  note_name(38),  note_name(39),  note_name(40),  note_name(41),
    note_name(42),  note_name(43),  note_name(44),  note_name(45),  note_name(46),  note_name(47),
    note_name(48),  note_name(49),  note_name(50),  note_name(51),  note_name(52),  note_name(53),
    note_name(54),  note_name(55),  note_name(56),  note_name(57),  note_name(58),  note_name(59),
    note_name(60),  note_name(61),  note_name(62),  note_name(63),  note_name(64),  note_name(65),
    note_name(66),  note_name(67),  note_name(68),  note_name(69),  note_name(70),  note_name(71),
    note_name(72),  note_name(73),  note_name(74),  note_name(75),  note_name(76),  note_name(77),
    note_name(78),  note_name(79),  note_name(80),  note_name(81),  note_name(82),  note_name(83),
    note_name(84),  note_name(85),  note_name(86),  note_name(87),  note_name(88),  note_name(89),
    note_name(90),  note_name(91),  note_name(92),  note_name(93),  note_name(94),  note_name(95),
    note_name(96),  note_name(97),  note_name(98),  note_name(99),  note_name(100), note_name(101),
    note_name(102), note_name(103), note_name(104), note_name(105), note_name(106), note_name(107),
    note_name(108), note_name(109), note_name(110), note_name(111), note_name(112), note_name(113),
    note_name(114), note_name(115), note_name(116), note_name(117), note_name(118), note_name(119),
    note_name(120), note_name(121), note_name(122), note_name(123), note_name(124), note_name(125),
    note_name(126), note_name(127),
};
