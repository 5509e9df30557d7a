#pragma once

// The text of a custom SysEx field: hex pairs as the user types them, and the
// text an editor shows for a stored field.

#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

#include <QString>

// Converts typed text into code: white space and line breaks are dropped,
// case is ignored, only the first 64 remaining characters count, two hex
// digits make a byte, any other character drops a pending first digit, and
// an unpaired last digit is dropped. Sets len to the bytes made (0 to 32)
// and every data byte past them to 0.
void qStringToMidiCode(QString text, t_sys* code);

// The first min(len, 64) bytes of code as upper-case hex pairs, each followed
// by one blank; empty for len 0.
QString midiCodeToQString(const t_sys& code);
