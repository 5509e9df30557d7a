/*
 * Converts a bank body to and from its stored image: a header of little-endian magic, checksum and
 * reserved word, then the raw body bytes. Reading ends in midi_bank_take_body, which copies the
 * body out only after magic and checksum both match. Writing goes through midi_bank_seal, which
 * computes the checksum afresh, so a body is edited first and sealed last. The remaining functions
 * choose an output path, tell which slots a page offers and which fields an entry type shows, and
 * handle the toggle bit.
 */
#include "UI/Dialog/MidiEdit/Data/MidiBankConfig.h"

#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "ZERE/GeneralFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>

// The position is the slot number: the constants 4 and 7 below depend on "Switch E" and
// "Expression Pedal" keeping their places.
const QString s_arrEntryName[MIDI_BANK_NAMED_SLOTS] = {
    "Switch A", "Switch B", "Switch C", "Switch D", "Switch E", "Bank +", "Bank -", "Expression Pedal",
};

const char* const MIDI_BANK_PAGE_NAMES[MIDI_BANK_PAGE_COUNT] = {"JUMP", "BIFX", "KMPA", "AXEF",
                                                                "ATOM", "U1",   "U2"};

namespace
{
// The two slots the first five pages offer.
constexpr int SLOT_SWITCH_E = 4;
constexpr int SLOT_EXPRESSION_PEDAL = 7;
} // namespace

UINT midi_bank_checksum(const TMidiBankBody& body)
{
    // The sum reads the bytes only; the helper's signature predates const.
    return ZERE::GetChecksumByByte(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(&body)),
                                   int(MIDI_BANK_BODY_SIZE));
}

bool midi_bank_image_is_valid(const BYTE* data, qint64 size)
{
    // Must come first, since the reads below reach into the header and the whole body. A longer
    // buffer passes and its extra bytes are ignored.
    if (data == nullptr || size < qint64(MIDI_BANK_CONFIG_SIZE))
        return false;
    if (qFromLittleEndian<quint32>(data + offsetof(SMidiBankConfig, magic)) != MIDI_BANK_MAGIC)
        return false;
    const auto& body = *reinterpret_cast<const TMidiBankBody*>(data + MIDI_BANK_HEADER_SIZE);
    return midi_bank_checksum(body) == qFromLittleEndian<quint32>(data + offsetof(SMidiBankConfig, checksum));
}

bool midi_bank_take_body(const BYTE* data, qint64 size, TMidiBankBody& body)
{
    // On failure body keeps its previous contents.
    if (!midi_bank_image_is_valid(data, size))
        return false;
    std::memcpy(&body, data + MIDI_BANK_HEADER_SIZE, MIDI_BANK_BODY_SIZE);
    return true;
}

SMidiBankConfig midi_bank_seal(const TMidiBankBody& body)
{
    SMidiBankConfig image;
    BYTE* raw = reinterpret_cast<BYTE*>(&image);
    qToLittleEndian<quint32>(MIDI_BANK_MAGIC, raw + offsetof(SMidiBankConfig, magic));
    qToLittleEndian<quint32>(midi_bank_checksum(body), raw + offsetof(SMidiBankConfig, checksum));
    // Neither the checksum nor the validity test covers this word.
    qToLittleEndian<quint32>(0, raw + offsetof(SMidiBankConfig, reserved));
    std::memcpy(raw + MIDI_BANK_HEADER_SIZE, &body, MIDI_BANK_BODY_SIZE);
    return image;
}

QByteArray midi_bank_sealed_bytes(const TMidiBankBody& body)
{
    const SMidiBankConfig image = midi_bank_seal(body);
    return QByteArray(reinterpret_cast<const char*>(&image), int(sizeof(image)));
}

EMidiBankFileResult read_midi_bank_file(const QString& path, TMidiBankBody& body)
{
    SMidiBankConfig image;
    // A file that cannot be opened is told apart; every other read failure counts as invalid, as
    // does a bad magic or checksum afterwards.
    switch (
        read_image_file(path, reinterpret_cast<BYTE*>(&image), qint64(sizeof(image)), IMAGE_SIZE_AT_LEAST))
    {
    case IMAGE_FILE_OK:
        break;
    case IMAGE_FILE_OPEN_FAILED:
        return MIDI_BANK_FILE_OPEN_FAILED;
    default:
        return MIDI_BANK_FILE_INVALID;
    }
    return midi_bank_take_body(reinterpret_cast<const BYTE*>(&image), qint64(sizeof(image)), body)
               ? MIDI_BANK_FILE_OK
               : MIDI_BANK_FILE_INVALID;
}

bool write_midi_bank_file(const QString& path, const TMidiBankBody& body)
{
    return write_image_file(path, midi_bank_seal(body));
}

QString midi_bank_output_path(const QString& fileName)
{
    const QString resources = ZERE::GetAppDir();
    const QFileInfo info(resources);
    // The application folder is preferred while it is writable; otherwise the per-user data folder
    // is used and created if missing.
    if (info.isDir() && info.isWritable())
        return resources + fileName;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return QDir(data).filePath(fileName);
}

std::vector<int> midi_bank_offered_slots(int page)
{
    if (page < 0 || page >= MIDI_BANK_PAGE_COUNT)
        return {};
    if (!midi_bank_page_has_bank_settings(page))
        return {SLOT_SWITCH_E, SLOT_EXPRESSION_PEDAL};
    std::vector<int> offered;
    for (int slot = 0; slot < MIDI_BANK_NAMED_SLOTS; ++slot)
        offered.push_back(slot);
    return offered;
}

bool midi_bank_page_has_bank_settings(int page)
{
    return page >= MIDI_BANK_FIRST_USER_PAGE && page < MIDI_BANK_PAGE_COUNT;
}

bool midi_bank_entry_toggled(const SMidiBankEntry& entry)
{
    return (entry.flags & MIDI_BANK_TOGGLE_BIT) != 0;
}

void midi_bank_set_toggle(SMidiBankEntry& entry, bool on)
{
    // Only the toggle bit changes and the other flags survive. The operators yield int, hence the
    // casts back to BYTE.
    entry.flags = on ? BYTE(entry.flags | MIDI_BANK_TOGGLE_BIT) : BYTE(entry.flags & ~MIDI_BANK_TOGGLE_BIT);
}

SMidiBankEntryView midi_bank_entry_view(int typeIndex, bool toggled)
{
    switch (typeIndex)
    {
    case BANK_ENTRY_PC:
        return {false, true, true, toggled};
    // The toggled argument is dropped here, so the view shows it off even when the entry's flag is
    // set; the entry itself is not changed.
    case BANK_ENTRY_BANK_STEP:
        return {false, false, false, false};
    default: // "CC#", or a combo without a selection
        return {true, true, true, toggled};
    }
}
