// Any text as a custom MIDI code: parsing stays inside the slot in both
// variants, and what is printed parses back to the same bytes.
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Parses the text under each rule set, then prints the slot and parses that again. A slot holds
// its byte count, then the codes, then zeros to the end.
void check(const QString& text)
{
    for (const SFootBankRules* rules : {&FOOT_CTRL_BANK_RULES, &FOOT_CTRL_PLUS_BANK_RULES})
    {
        BYTE slot[CUSTOM_MIDI_CODE_LEN];
        // The non-zero fill lets the tail check below notice bytes the parser left unwritten.
        std::memset(slot, 0xEE, sizeof(slot));
        const int n = strToX16MidiCode(text, slot, rules->nHexMaxChars);
        if (n < 0 || n > CUSTOM_MIDI_CODE_MAX || slot[0] != n)
            std::abort();
        // The limit counts hex digits, two to a byte, so 8 allows at most 4 bytes; a negative
        // limit skips this check.
        if (rules->nHexMaxChars >= 0 && n > rules->nHexMaxChars / 2)
            std::abort();
        for (int i = 1 + n; i < CUSTOM_MIDI_CODE_LEN; ++i)
            if (slot[i] != 0)
                std::abort();
        const QString printed = midiX16CodeToStr(slot);
        if (printed.size() != 3 * n)
            std::abort();
        BYTE again[CUSTOM_MIDI_CODE_LEN];
        if (strToX16MidiCode(printed, again, FOOT_CTRL_PLUS_BANK_RULES.nHexMaxChars) != n ||
            std::memcmp(again, slot, size_t(1 + n)) != 0)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const int n = int(size > 1 << 16 ? 1 << 16 : size);
    check(QString::fromUtf8(text, n));
    // Latin-1 turns each byte into one character, so bytes that are invalid UTF-8 reach the parser
    // distinct too.
    check(QString::fromLatin1(text, n));
    const QString normal = midiCodeToStr(data, n);
    if (normal.size() % 3 != 0)
        std::abort();
    return 0;
}
