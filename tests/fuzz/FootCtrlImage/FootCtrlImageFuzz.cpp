// Any bytes as the 4-switch controller's image read from the device: every
// view the editor builds from it indexes its tables and the image within
// bounds.
#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Lays the input over one image and takes each switch and each of its two banks through the
// lookups, line builders and edits. The aborts catch write ranges that leave the image and banks
// that list too many lines. The edits change the image in place, so whatever is read afterwards
// works on what they left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    SFootCtrlImage image;
    std::memset(&image, 0, sizeof(image));
    // A short input leaves the rest of the image zero; a long one is cut at the image's size.
    std::memcpy(&image, data, size < sizeof(image) ? size : sizeof(image));
    auto* bytes = reinterpret_cast<BYTE*>(&image);

    (void)FOOT_CTRL_MODE_HELP[FootCtrlModeIndex(image.mode)];
    (void)FootCtrlPanelsForMode(image.mode);

    for (int s = 0; s < FOOT_CTRL_SWITCHES; ++s)
    {
        (void)FOOT_SWITCH_MODE_HELP[FootSwitchModeIndex(image.footSwitch[s].switchMode)];
        for (EFootBank bank : {FOOT_BANK_A, FOOT_BANK_B})
        {
            const SFootBankPlace p = FootCtrlBankPlace(s, bank);
            for (int w = 0; w < p.writeCount; ++w)
                if (quint64(p.writes[w].offset) + p.writes[w].length > sizeof(image))
                    std::abort();
            BYTE* b = bytes + p.bankOffset;
            BYTE* slot = bytes + p.slotOffset;
            const QStringList lines = RefreshBankLines(b, slot);
            if (lines.size() > MIDI_BANK_ENTRIES)
                std::abort();
            for (int row = 0; row < lines.size(); ++row)
                (void)BankEntryDialogValues(b, slot, row);
            AddBankEntry(b, FOOT_BANK_MIDI);
            // Row 15 is asked for however few lines the bank lists, so deletion also meets rows
            // that may not be there.
            DeleteBankEntries(b, {0, 15}, true, FOOT_BANK_MIDI, FOOT_CTRL_BANK_RULES);
        }
    }
    const SFootBankPlace i = FootCtrlInterfacePlace();
    (void)RefreshInterfaceLines(bytes + i.bankOffset);
    return 0;
}
