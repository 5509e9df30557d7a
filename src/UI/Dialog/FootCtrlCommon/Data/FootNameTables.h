#pragma once

#include <QString>
#include <QStringList>

// The four MIDI name tables of both foot-controller editors, from which the
// custom-mode key lists are built. The image byte of a key is the index of
// its item.

constexpr int FOOT_KEY_ITEMS_A = 134; // keys A..D: 128 controllers and six messages
constexpr int FOOT_KEY_ITEMS_I = 130; // input I: 128 controllers and two messages

QStringList FootLongNamesA();
QStringList FootShortNamesA();
QStringList FootLongNamesI();
QStringList FootShortNamesI();

// Item i reads long[i] + "(" + short[i] + ")", e.g. "Modulation Wheel MSB(MIDI CC1)".
QStringList FootCustomModeItemsA();
QStringList FootCustomModeItemsI();

// The combo index a stored key byte selects: min(byte, count), and an index
// equal to the count selects no item (-1).
int FootComboIndexFromByte(int byte, int count);
// The byte a combo index stores: its value, 255 for no item (-1).
unsigned char FootByteFromComboIndex(int index);
