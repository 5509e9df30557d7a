#pragma once

#include <QString>

// Display names of the 128 MIDI controller numbers and the 128 note numbers;
// readers index them with the stored number.
extern const QString s_arrMidiCcName[128];
extern const QString s_arrMidiNoteName[128];
