// Any bytes as a bank image or ".mcfg" file: validation must agree with the
// file reader, take the body whole or not at all, and a body it takes must
// seal to an image that validates again with the same body.
#include "UI/Dialog/MidiEdit/Data/MidiBankConfig.h"

#include "../FuzzInputFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool untouched(const TMidiBankBody& body)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&body);
    for (UINT i = 0; i < MIDI_BANK_BODY_SIZE; ++i)
        if (p[i] != 0xAB)
            return false;
    return true;
}

// Validation, taking and resealing of one image.
void check_image(const BYTE* data, size_t size)
{
    TMidiBankBody body;
    std::memset(&body, 0xAB, sizeof(body));
    const bool valid = midi_bank_image_is_valid(data, qint64(size));
    check(midi_bank_take_body(data, qint64(size), body) == valid);
    if (!valid)
    {
        check(untouched(body));
        return;
    }
    check(std::memcmp(&body, data + MIDI_BANK_HEADER_SIZE, MIDI_BANK_BODY_SIZE) == 0);
    const QByteArray sealed = midi_bank_sealed_bytes(body);
    check(sealed.size() == int(MIDI_BANK_CONFIG_SIZE));
    check(midi_bank_image_is_valid(reinterpret_cast<const BYTE*>(sealed.constData()), sealed.size()));
    // Only the reserved word may differ from what was read.
    check(std::memcmp(sealed.constData(), data, 8) == 0);
    check(std::memcmp(sealed.constData() + 12, data + 12, MIDI_BANK_BODY_SIZE) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_image(data, size);

    // The same bytes with magic and checksum made right reach the body paths
    // that random checksums almost never do.
    if (size >= MIDI_BANK_CONFIG_SIZE)
    {
        std::vector<BYTE> fixed(data, data + size);
        const TMidiBankBody& body =
            *reinterpret_cast<const TMidiBankBody*>(fixed.data() + MIDI_BANK_HEADER_SIZE);
        const SMidiBankConfig sealed = midi_bank_seal(body);
        std::memcpy(fixed.data(), &sealed, 8);
        check(midi_bank_image_is_valid(fixed.data(), qint64(fixed.size())));
        check_image(fixed.data(), fixed.size());
    }

    const QString path = WriteFuzzInput("input.mcfg", data, size);
    if (path.isEmpty())
        return 0;
    TMidiBankBody body;
    std::memset(&body, 0xAB, sizeof(body));
    const EMidiBankFileResult result = read_midi_bank_file(path, body);
    check(result != MIDI_BANK_FILE_OPEN_FAILED);
    check((result == MIDI_BANK_FILE_OK) == midi_bank_image_is_valid(data, qint64(size)));
    if (result != MIDI_BANK_FILE_OK)
        check(untouched(body));
    return 0;
}
