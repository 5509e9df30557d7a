#pragma once

// The help texts the foot-controller editors show for each mode, written out
// here as the forms' texts stand (trailing blanks and odd spacing included)
// rather than taken from the editors' own tables, so a slip in a table shows.
// Each is indexed by the mode byte.

// clang-format off
// The 4-switch controller, modes 0 to 11 (m_txtModeExplain).
const char* const FOOT_MODE_HELP_TEXTS[] = {
    "A to D keys are used to send PC code,\nE and F keys are turned groups,\nA total of 8 groups of 32 timbre. \nThe PC number is displayed as an \nalphanumeric plus number.\n", // 0 MODE_PROGRAM_CHANGE_A
    "A to D keys are used to send PC code,\nE to F keys for the flip group, \nA total of 128 timbre. \nThe way to display PC number is a pure\nnumber.", // 1 MODE_PROGRAM_CHANGE_B
    "A---Swipe up     B---Swipe down  \n\nC----Swipe left     D---Swipe right", // 2 MODE_TOUCH_SCREEN
    "A---Up     B---Down\n\nC---Left     D---Right", // 3 MODE_KEYBOARD_A
    "A---Page up     B---Page down\n\nC---Space     D---Enter", // 4 MODE_KEYBOARD_B
    "A---Last song     B---Next song\n\nC---Volume -     D---Volume +", // 5 MODE_MULTIMEDIA_KEYBOARD
    "Control manufacturer's equipment. \nRefer to manufacturer's equipment\ninstructions for details.", // 6 MODE_MANUFACTURER_CONTROL
    "Set up custom MIDI CC and some common\nMIDI.\n", // 7 MODE_CUSTOM
    "A---Quick astern      B---Fast forward     \nC---Play/pause      D---Loop playback, \nneed to use Chrome browser and install \nthe extension, temporarily support \nYouTube, Bilibil.", // 8 MODE_VIDEO
    "You can customize the way you use your \npedals more flexibly", // 9 MODE_ADVANCED_CUSTOM
    "You can set common keyboard keys", // 10 MODE_CUSTOM_KEYBOARD
    "A to D keys are used to send CC code,\nE to F keys for the flip group, \nA total of 128 timbre. \nThe way to display CC number is a pure\nnumber.", // 11 MODE_PROGRAM_CHANGE_C
};
// The extended controller, modes 0 to 12 (m_txtModeExplain).
const char* const FOOT_PLUS_MODE_HELP_TEXTS[] = {
    "A to D keys are used to send PC code,E and F keys are \nturned groups, A total of 128 timbre.\nThe way to display PC number is a pure number.", // 0 MODE_PROGRAM_CHANGE_A
    "A to D keys are used to send CC code,E to F keys for \nthe flip group, A total of 128 timbre.\nThe way to display CC number is a pure number.", // 1 MODE_PROGRAM_CHANGE_B
    "Set up custom MIDI CC and some common MIDI.", // 2 MODE_CUSTOM
    "Allows you more freedom to define how the pedals are used,\nE and F keys are turned groups", // 3 MODE_ADVANCED_CUSTOM
    "Control manufacturer's equipment.\nRefer to manufacturer's equipment instructions for details.", // 4 MODE_MANUFACTURER_CONTROL
    "A---Swipe up     B---Swipe down\nC----Swipe left     D---Swipe right", // 5 MODE_TOUCH_SCREEN
    "A---Quick astern     B---Fast forward     C---Play/pause\nD---Loop playback,need to use the chrome browser\nand install extension plug-ins,temporarily support youtube", // 6 MODE_VIDEO
    "A---Up     B---Down     C---Left     D---Right", // 7 MODE_KEYBOARD_A
    "A---Page up     B---Page down     C---Space     D---Enter", // 8 MODE_KEYBOARD_B
    "A---Last song     B---Next song\nC---Volume -     D---Volume +", // 9 MODE_MULTIMEDIA_KEYBOARD
    "You can set common keyboard keys,\nE and F keys are turned groups", // 10 MODE_CUSTOM_KEYBOARD
    "Mix key,each pedal has three functions to choose from,\nCustom Midi,Custom Keyboard,Turner,\nE and F keys are turned groups", // 11 MODE_MIX_KEY
    "Speaker mode can control speaker", // 12 MODE_SPEAKER
};
// A foot switch's mode, 0 to 4, in both editors (m_txtFootSwitchModeExplain).
const char* const SWITCH_MODE_HELP_TEXTS[] = {
    "Send an identical MIDI message\nor set of MIDI messages each \ntime a foot pin is pressed and \nlifted. ", // 0 SWITCH_SINGLE_STEP
    "You can set two banks of MIDI \ninformation ,A and B. Each\n time you press the nail and\nlift it , the two banks of MIDI \ninformation will be sent in turn.  ", // 1 SWITCH_SINGLE_STEP_TWO_BANKS
    "You can set two banks of MIDI\ninformation, A and B. Each \ntime you press the foot pin \nto send the bank A message,\nlift the bank B message. ", // 2 SWITCH_PRESS_RELEASE
    "When you step on a foot pin,\nthe MIDI message or set of \nMIDI messages that you set\nwill be sent at regular intervals.\nYou can also press the pin \nonce to send the first of all \nMIDI messages. ", // 3 SWITCH_LONG_STEP
    "Send bank A message every\ntime you step on A foot spike\nand lift it.  Send bank B message\nwhen you step on a foot pin. ", // 4 SWITCH_SHORT_OR_LONG
};
// clang-format on
