#pragma once

#include <QString>
#include <QStringList>

// The name lists of both foot-controller editors. The custom-mode key lists
// are built from four MIDI name tables (a long and a short name per item);
// the image byte of a key is the index of its item.

constexpr int FOOT_KEY_ITEMS_A = 134;  // keys A..D: 128 controllers and six messages
constexpr int FOOT_KEY_ITEMS_I = 130;  // input I: 128 controllers and two messages
constexpr int FOOT_KEYBOARD_KEYS = 34; // letters, arrows and four named keys

// Item i reads long[i] + "(" + short[i] + ")", e.g. "Modulation Wheel MSB(MIDI CC1)".
QStringList FootCustomModeItemsA();
QStringList FootCustomModeItemsI();

// "A".."Z", the four arrows, "PAGE UP", "PAGE DOWN", "SPACE", "Enter": the
// keyboard keys of the 4-switch controller, and those of the extended one
// from its key code 1 on.
QStringList FootKeyboardKeyNames();
