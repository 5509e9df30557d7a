// Custom MIDI codes as hexadecimal text, both ways, in the two controllers'
// variants: the 4-switch editor keeps 127 characters of text, the extended
// one every digit up to 127 bytes.
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks the conversion between custom MIDI codes and hexadecimal text, and the lookups that turn
// stored bytes into names and indexes. Text becomes a slot, a length byte with up to 127 code
// bytes behind it, and a slot becomes text of two digits and a space per byte. The parsing helper
// starts from a slot full of this non-zero value, so that bytes the parser fails to clear show up.
// Two digit generators supply long inputs and the bytes expected from them, and the character
// limit of each editor is taken from its bank rules.
constexpr BYTE STALE = 0xEE;

// Parses into a stale slot and returns only the code bytes. It also checks for every caller that
// the returned count equals the length byte and that the rest of the slot is zero.
std::vector<BYTE> parse(const QString& text, int maxChars)
{
    BYTE slot[CUSTOM_MIDI_CODE_LEN];
    std::fill(std::begin(slot), std::end(slot), STALE);
    const int n = strToX16MidiCode(text, slot, maxChars);
    EXPECT_EQ(n, slot[0]) << "the result is the length byte";
    for (int i = 1 + n; i < CUSTOM_MIDI_CODE_LEN; ++i)
        EXPECT_EQ(slot[i], 0) << "byte " << i << " behind the code is cleared";
    return std::vector<BYTE>(slot + 1, slot + 1 + n);
}

// n digits "0123456789ABCDEF0123...".
QString digits(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::number(i % 16, 16);
    return s;
}

// The bytes of digits(2n).
std::vector<BYTE> pairsOf(int n)
{
    std::vector<BYTE> v;
    // Byte i joins digits 2i and 2i + 1 of the repeating row: 0 gives 0x01, 1 gives 0x23, 7 gives
    // 0xEF, and 8 starts again at 0x01.
    for (int i = 0; i < n; ++i)
        v.push_back(BYTE(((2 * i) % 16) * 16 + (2 * i + 1) % 16));
    return v;
}
} // namespace

TEST(FootMidiHexText, ParsesTheSameTextPerVariant)
{
    const int FOOT = FOOT_CTRL_BANK_RULES.nHexMaxChars;
    const int PLUS = FOOT_CTRL_PLUS_BANK_RULES.nHexMaxChars;
    const struct
    {
        const char* name;
        // Literals with wide characters are split after the last escape, because a \x escape would
        // otherwise swallow the hex digits that follow it.
        QString text;
        // Whitespace is removed first, then the text is cut to 127 characters, then digits are
        // paired. So 130 digits give 63 bytes with or without spaces, the 127th digit being left
        // without a partner. Other characters use up the limit: after "ZZ" only 125 digits remain,
        // which make 62 pairs.
        std::vector<BYTE> foot; // 4-switch controller
        // Here the slot sets the bound: 128 bytes less the length byte leave 127, so 254 digits
        // fit exactly and the rest of 300 is ignored.
        std::vector<BYTE> plus; // extended controller
        // clang-format off
    } cases[] = {
        {"lower case over spaces and lines", "f0 7e\n7f 09\t01  f7", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"empty",                            "",                    {},                                  {}},
        {"only spaces",                      " \n\t ",              {},                                  {}},
        {"odd digit at the end is dropped",  "ABC",                 {0xAB},                              {0xAB}},
        {"single digit",                     "7",                   {},                                  {}},
        {"space inside a pair is removed",   "A B",                 {0xAB},                              {0xAB}},
        {"non-digit breaks a pair",          "A-B",                 {},                                  {}},
        {"non-digit drops a pending half",   "G123",                {0x12},                              {0x12}},
        {"letters beyond F are no digits",   "0G0H01",              {0x01},                              {0x01}},
        {"wide space is whitespace too",     QString::fromUtf8("F0\xE3\x80\x80" "F7"), {0xF0, 0xF7},    {0xF0, 0xF7}},
        {"wide digits are no digits",        QString::fromUtf8("\xEF\xBC\x91" "1 22"), {0x12},          {0x12}},
        {"127 digits",                       digits(127),           pairsOf(63),                         pairsOf(63)},
        {"128 digits",                       digits(128),           pairsOf(63),                         pairsOf(64)},
        {"130 digits",                       digits(130),           pairsOf(63),                         pairsOf(65)},
        {"130 digits in spaced pairs",       [] { QString s; for (int i = 0; i < 65; ++i) s += digits(130).mid(2 * i, 2) + " "; return s; }(),
                                                                    pairsOf(63),                         pairsOf(65)},
        {"254 digits fill the slot",         digits(254),           pairsOf(63),                         pairsOf(127)},
        {"300 digits stop at 127 bytes",     digits(300),           pairsOf(63),                         pairsOf(127)},
        {"non-digits count in the 127",      "ZZ" + digits(130),    pairsOf(62),                         pairsOf(65)},
        {"a line per pair, 64 pairs",        [] { QString s; for (int i = 0; i < 64; ++i) s += digits(128).mid(2 * i, 2) + "\r\n"; return s; }(),
                                                                    pairsOf(63),                         pairsOf(64)},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text, FOOT), c.foot);
        EXPECT_EQ(parse(c.text, PLUS), c.plus);
    }
}

TEST(FootMidiHexText, PrintsThreeCharactersPerByteUpTo127)
{
    const struct
    {
        // The length byte alone decides how much is printed: with 0 the text is empty although
        // data follows.
        BYTE length;
        std::vector<BYTE> data;
        QString text;
        // clang-format off
    } cases[] = {
        {0,   {0x12, 0x34},       ""},
        {3,   {0x05, 0xA0, 0xFF}, "05 A0 FF "},
        {1,   {0x00},             "00 "},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        BYTE slot[CUSTOM_MIDI_CODE_LEN] = {c.length};
        std::copy(c.data.begin(), c.data.end(), slot + 1);
        EXPECT_EQ(midiX16CodeToStr(slot), c.text);
    }

    // A length byte beyond the slot shows the 127 bytes that exist.
    BYTE slot[CUSTOM_MIDI_CODE_LEN];
    // Printing must stop at the slot's end, not at this length, or it would read past the array.
    slot[0] = 200;
    for (int i = 1; i < CUSTOM_MIDI_CODE_LEN; ++i)
        slot[i] = BYTE(i);
    const QString text = midiX16CodeToStr(slot);
    // The count includes the space after the last byte, 127 * 3 = 381 characters.
    EXPECT_EQ(text.size(), 127 * 3);
    EXPECT_TRUE(text.startsWith("01 02 03 "));
    EXPECT_TRUE(text.endsWith("7E 7F "));
}

TEST(FootMidiHexText, PrintedTextParsesBackToTheSameBytes)
{
    for (int n : {1, 42, 127})
    {
        SCOPED_TRACE(n);
        BYTE slot[CUSTOM_MIDI_CODE_LEN] = {BYTE(n)};
        // Runs down from 255 in steps of 2 and reaches 3 at the last index, 126, so no value
        // repeats and a lost or swapped byte is noticed.
        for (int i = 0; i < n; ++i)
            slot[1 + i] = BYTE(255 - 2 * i);
        const std::vector<BYTE> bytes(slot + 1, slot + 1 + n);
        // The extended limit is needed here: 127 bytes print as 254 digits, which the 4-switch
        // limit would cut to 63 bytes.
        EXPECT_EQ(parse(midiX16CodeToStr(slot), FOOT_CTRL_PLUS_BANK_RULES.nHexMaxChars), bytes);
    }
}

TEST(FootMidiHexText, NormaliserKeepsPairsUpToTheFirstZeroByte)
{
    const struct
    {
        // The case with a zero byte in the middle gives its size explicitly, since a QByteArray
        // made from a plain literal would end at that zero.
        QByteArray bytes;
        // The number of characters to read, which can be less than the text holds: "ABCD" with 2
        // gives only "AB ".
        int length;
        QString text;
        // clang-format off
    } cases[] = {
        {"f0 7e\n7",          7,  "F0 7E "},
        {QByteArray("AB\0CD", 5), 5, "AB "},
        {"ABCD",              2,  "AB "},
        {"A-B12",             5,  "B1 "}, // the half pair B finds its 1
        {"",                  0,  ""},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(midiCodeToStr(reinterpret_cast<const BYTE*>(c.bytes.constData()), c.length), c.text);
    }
}

TEST(FootMidiNames, TypeSwitchModeAndInterfaceLookupsStayInTheirTables)
{
    const struct
    {
        BYTE byte;
        // Any byte from 3 upwards gets the last standard name. That includes 4, the custom type,
        // whose own name is found only in the type name table checked below.
        const char* listName;
        int switchMode;
        // Decided by the stored byte, not by the index shown: 4 and 7 both show as mode 4, but
        // only 4 uses bank B.
        bool bankB;
        // clang-format off
    } cases[] = {
        {0,   "PC",       0, false},
        {1,   "CC",       1, true},
        {2,   "Note ON",  2, true},
        {3,   "Note OFF", 3, false},
        {4,   "Note OFF", 4, true},
        {7,   "Note OFF", 4, false},
        {255, "Note OFF", 4, false},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.byte));
        EXPECT_STREQ(FootMidiTypeListName(c.byte), c.listName);
        EXPECT_EQ(FootSwitchModeIndex(c.byte), c.switchMode);
        EXPECT_EQ(FootSwitchModeUsesBankB(c.byte), c.bankB);
    }
    EXPECT_STREQ(FOOT_MIDI_TYPE_NAMES[FOOT_MIDI_CUSTOM], "Custom MIDI Code");
    EXPECT_EQ(FootInterfaceIndex(0), 0);
    EXPECT_EQ(FootInterfaceIndex(1), 1);
    EXPECT_EQ(FootInterfaceIndex(9), 1) << "any other byte shows as TRS-MIDI";
}
