#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"

#include "USBConnect/MidiNameTable.h"

#include <algorithm>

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

QStringList FootLongNamesA()
{
    return withTail(controllerNames(), LONG_TAIL_A);
}

QStringList FootShortNamesA()
{
    return withTail(controllerShortNames(), SHORT_TAIL_A);
}

QStringList FootLongNamesI()
{
    return withTail(controllerNames(), LONG_TAIL_I);
}

QStringList FootShortNamesI()
{
    return withTail(controllerShortNames(), SHORT_TAIL_I);
}

QStringList FootCustomModeItemsA()
{
    return joined(FootLongNamesA(), FootShortNamesA());
}

QStringList FootCustomModeItemsI()
{
    return joined(FootLongNamesI(), FootShortNamesI());
}

int FootComboIndexFromByte(int byte, int count)
{
    const int index = std::min(std::max(byte, 0), count);
    return index >= count ? -1 : index;
}

unsigned char FootByteFromComboIndex(int index)
{
    return index < 0 ? 255 : static_cast<unsigned char>(std::min(index, 255));
}
