/*
 * Builds the item texts for lists in which an item's index is the value stored in the image. The
 * order of the names is therefore part of the data format: inserting or moving one would change
 * what stored bytes mean.
 */
#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"

#include "USBConnect/MidiNameTable.h"

namespace
{
constexpr int CONTROLLERS = 128;

// clang-format off
const char* const LONG_TAIL_A[] = {
    "Mono Afertouch",
    "Start current sequence",
    "Stop current sequence",
    "Continue where stopped",
    "Pin Receiver",
    "Restore power-up state",
};
// Pairs by index with LONG_TAIL_A, so both need the same length and order; 128 controllers and
// these 6 make the 134 items.
const char* const SHORT_TAIL_A[] = {
    "Channel Pressure",
    "Start",
    "Stop",
    "Continue",
    "Active Sensing",
    "Reset All Receivers",
};
const char* const LONG_TAIL_I[] = {
    "Select Preset",
    "Mono Aftertouch",
};
// Pairs with LONG_TAIL_I in the same way, giving 130 items.
const char* const SHORT_TAIL_I[] = {
    "Program Change",
    "Channel Pressure",
};
// clang-format on

QStringList controllerNames()
{
    QStringList names;
    for (int i = 0; i < CONTROLLERS; ++i)
        names << s_arrMidiCcName[i];
    return names;
}

// Controller 0 is named like every other controller: the number after "MIDI CC".
QStringList controllerShortNames()
{
    QStringList names;
    for (int i = 0; i < CONTROLLERS; ++i)
        names << QStringLiteral("MIDI CC%1").arg(i);
    return names;
}

template <size_t N> QStringList withTail(QStringList names, const char* const (&tail)[N])
{
    for (const char* t : tail)
        names << QString::fromLatin1(t);
    return names;
}

QStringList joined(const QStringList& longNames, const QStringList& shortNames)
{
    QStringList items;
    for (int i = 0; i < longNames.size(); ++i)
        items << longNames[i] + "(" + shortNames[i] + ")";
    return items;
}
} // namespace

QStringList FootCustomModeItemsA()
{
    return joined(withTail(controllerNames(), LONG_TAIL_A), withTail(controllerShortNames(), SHORT_TAIL_A));
}

QStringList FootCustomModeItemsI()
{
    return joined(withTail(controllerNames(), LONG_TAIL_I), withTail(controllerShortNames(), SHORT_TAIL_I));
}

QStringList FootKeyboardKeyNames()
{
    QStringList names;
    for (char c = 'A'; c <= 'Z'; ++c)
        names << QString(QChar(c));
    // These follow the letters at 26 to 33. The arrows lie outside Latin-1, hence fromUtf8.
    for (const char* name :
         {"\u2191", "\u2193", "\u2190", "\u2192", "PAGE UP", "PAGE DOWN", "SPACE", "Enter"})
        names << QString::fromUtf8(name);
    return names;
}
