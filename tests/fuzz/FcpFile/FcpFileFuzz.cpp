// Any bytes as a ".fcp" file and as the extended controller's image: the
// reader takes exactly one image or nothing, and every record, bank and name
// the editor reaches through the image's own group and index bytes lies
// inside the image and its tables.
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"
#include "UI/Dialog/FootCtrlPlus/Data/FcpFile.h"
#include "../FuzzInputFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Aborts when an index taken from the image misses its name table.
void inTable(const QStringList& table, int index)
{
    if (index < 0 || index >= table.size())
        std::abort();
}

void views(SFootCtrlPlusImage& image)
{
    static const QStringList keys = FootKeyNames();
    static const QStringList modifiers = FootModifierNames();
    static const QStringList turner = FootTurnerNames();
    auto* bytes = reinterpret_cast<BYTE*>(&image);
    (void)FOOT_CTRL_PLUS_MODE_HELP[FootCtrlPlusModeIndex(image.mode)];
    (void)FootCtrlPlusMaxGroupIndex(image);
    for (int k = 0; k < FOOT_CTRL_PLUS_PEDALS; ++k)
    {
        SCustomKeyRecord& key = CurrentCustomKeyRecord(image, k);
        inTable(modifiers, FootModifierIndex(key.modifier1));
        inTable(modifiers, FootModifierIndex(key.modifier2));
        inTable(keys, FootKeyIndex(key.key));
        SMixKeyRecord& mix = CurrentMixKeyRecord(image, k);
        inTable(turner, FootTurnerIndex(mix.turner));
        (void)MixKeyKindIndex(mix.kind);
        (void)FOOT_SWITCH_MODE_HELP[FootSwitchModeIndex(mix.switchMode)];
        (void)FOOT_SWITCH_MODE_HELP[FootSwitchModeIndex(CurrentAdvSwitchRecord(image, k).switchMode)];
        for (EFootBank bank : {FOOT_BANK_A, FOOT_BANK_B})
        {
            const SFootBankPlace p = FootCtrlPlusBankPlace(image, k, bank);
            if (quint64(p.slotOffset) + CUSTOM_MIDI_CODE_LEN > sizeof(image) ||
                quint64(p.writes[0].offset) + p.writes[0].length > sizeof(image))
                std::abort();
            BYTE* b = bytes + p.bankOffset;
            BYTE* slot = bytes + p.slotOffset;
            const QStringList lines = RefreshBankLines(b, slot);
            for (int row = 0; row < lines.size(); ++row)
                (void)BankEntryDialogValues(b, slot, row);
            SFootEntryValues v;
            v.nTypeIndex = FOOT_MIDI_CUSTOM;
            v.strCustomText = midiX16CodeToStr(slot);
            ApplyBankEntryEdit(b, slot, lines.size() % MIDI_BANK_ENTRIES, v, FOOT_CTRL_PLUS_BANK_RULES);
        }
    }
    (void)RefreshInterfaceLines(bytes + FootCtrlPlusInterfacePlace().bankOffset);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.fcp", data, size);
    if (path.isEmpty())
        return 0;
    std::unique_ptr<SFootCtrlPlusImage> image(new SFootCtrlPlusImage);
    std::memset(image.get(), 0x5A, sizeof(*image));
    const EImageFileResult r = read_image_file(path, *image);
    if ((r == IMAGE_FILE_OK) != (size == sizeof(*image)))
        std::abort();
    if (r == IMAGE_FILE_OK && std::memcmp(image.get(), data, size) != 0)
        std::abort();

    std::memset(image.get(), 0, sizeof(*image));
    if (size != 0)
        std::memcpy(image.get(), data, size < sizeof(*image) ? size : sizeof(*image));
    // The group bytes and the mode at the image's end are what a short input
    // cannot reach: take them from its first bytes too.
    if (size >= 4 && size < sizeof(*image))
    {
        image->mode = data[0];
        image->advGroup = data[1];
        image->customKeyGroup = data[2];
        image->mixKeyGroup = data[3];
    }
    views(*image);
    return 0;
}
