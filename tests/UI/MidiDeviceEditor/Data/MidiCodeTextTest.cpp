/*
 * Checks the conversion between hex text and a t_sys, a length byte with a 64-byte data array, in
 * both directions. Typed text is reduced to at most 32 bytes, while a stored code is shown with up
 * to 64, so only codes of up to 32 bytes survive the round trip. Target records are filled with
 * 0xFF before a conversion, which reveals any byte the conversion fails to overwrite.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

t_sys code_of(const Bytes& bytes, BYTE len)
{
    t_sys code;
    std::memset(&code, 0, sizeof(code));
    // The length is set apart from the bytes, so a test can make the two disagree, such as three
    // bytes with length 0 or 200. The copy is capped at the array, and bytes not given stay zero.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), sizeof(code.data)), code.data);
    code.len = len;
    return code;
}

// 8 bytes given by "0123456789ABCDEF", repeated.
Bytes counting_pairs(int count)
{
    // The list restarts after eight bytes, so a count of 32 gives it four times, matching 64
    // digits of the repeated text.
    const Bytes cycle = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    Bytes out;
    for (int i = 0; i < count; ++i)
        out.push_back(cycle[size_t(i) % cycle.size()]);
    return out;
}

QString repeated(const QString& part, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}
} // namespace

TEST(MidiCodeTextTest, TypedTextBecomesTheCode)
{
    // Blanks are ignored and do not use up the limit: 40 times "F0 " still yields 32 bytes. A
    // digit counts only with another right after it, else it is skipped: in "F-07E" the F meets a
    // dash, 07 is a pair, and the last E is left over, which gives the single byte 07.
    struct SCase
    {
        const char* name;
        QString text;
        Bytes bytes;
    };
    // clang-format off
    const SCase cases[] = {
        {"lower case with blanks",     "f0 7e 7f 09 01 f7",                    {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"unpaired last digit",        "F0A",                                  {0xF0}},
        {"non-hex drops a first digit", "1X23",                                {0x23}},
        {"non-hex between pairs",      "F0-7E",                                {0xF0, 0x7E}},
        {"non-hex inside a pair",      "F-07E",                                {0x07}},
        {"line breaks and tabs",       "F0\r\n7E\t7F\n",                       {0xF0, 0x7E, 0x7F}},
        {"70 digits keep 64",          repeated("0123456789ABCDEF", 5).left(70), counting_pairs(32)},
        {"64 digits after blanks",     repeated("F0 ", 40),                    Bytes(32, 0xF0)},
        {"odd digits",                 "123",                                  {0x12}},
        {"empty",                      "",                                     {}},
        {"only blanks",                "   \n ",                               {}},
        {"full-width digits",          QString::fromUtf8("\xEF\xBC\x90\xEF\xBC\x91"), {}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        t_sys code;
        std::memset(&code, 0xFF, sizeof(code)); // what a previous field left
        qStringToMidiCode(c.text, &code);
        // This has to stop the case on a mismatch, since the length is used below to form pointers
        // into the data array.
        ASSERT_EQ(code.len, c.bytes.size());
        EXPECT_EQ(Bytes(code.data, code.data + code.len), c.bytes);
        // The bytes after the length must be zero, not the 0xFF put there before, so a shorter
        // code leaves no trace of a longer one.
        EXPECT_EQ(Bytes(code.data + code.len, code.data + SYSEX_DATA_SIZE),
                  Bytes(SYSEX_DATA_SIZE - code.len, 0));
    }
}

TEST(MidiCodeTextTest, CodeIsShownAsHexPairs)
{
    Bytes all(64);
    for (int i = 0; i < 64; ++i)
        all[size_t(i)] = BYTE(i);
    // Each byte is two upper-case digits and a blank, including after the last one: 10 becomes "0A
    // ".
    QString allText;
    for (int i = 0; i < 64; ++i)
        allText += QString("%1 ").arg(i, 2, 16, QChar('0')).toUpper();

    // The length decides what is shown: with length 2 the third byte stays hidden, and a length of
    // 200 is cut to the 64 bytes the array holds.
    struct SCase
    {
        const char* name;
        t_sys code;
        QString text;
    };
    // clang-format off
    const SCase cases[] = {
        {"three bytes",       code_of({0xF0, 0x0A, 0xF7}, 3),       "F0 0A F7 "},
        {"length 0",          code_of({0xF0, 0x0A, 0xF7}, 0),       ""},
        {"length 64",         code_of(all, 64),                     allText},
        {"length 200",        code_of(all, 200),                    allText},
        {"bytes past length", code_of({0x01, 0x02, 0x03}, 2),       "01 02 "},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(midiCodeToQString(c.code), c.text);
    }
}

TEST(MidiCodeTextTest, ShownTextConvertsBackToTheSameCode)
{
    // 32 is the most that typed text can fill; a longer code would come back shortened.
    for (int len : {0, 1, 6, 32})
    {
        SCOPED_TRACE(len);
        const t_sys code = code_of(counting_pairs(len), BYTE(len));
        t_sys back;
        std::memset(&back, 0xFF, sizeof(back));
        qStringToMidiCode(midiCodeToQString(code), &back);
        // Comparing the whole record works because both sides have zeros after the length.
        EXPECT_EQ(std::memcmp(&back, &code, sizeof(code)), 0);
    }
}
