// Any bytes as a firmware pack: opening must refuse or succeed without
// reading past the file, and every entry of a pack that opens must hand out
// its layout and data (or refuse them) safely.
#include "../FuzzInputFile.h"

#include "UI/Dialog/Update/PackFile/FlashConfig.h"
#include "UI/Dialog/Update/PackFile/PackFile.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.dat", data, size);
    if (path.isEmpty())
        return 0;
    CPackFile pack;
    if (!pack.open(path))
        return 0;
    pack.get_file_product_ID();
    for (UINT i = 0; i <= pack.get_file_count(); ++i)
    {
        UINT len = 0;
        if (const BYTE* text = pack.get_file_config(i, len))
        {
            CFlashConfig config;
            config.load_flash_config_text(QByteArray(reinterpret_cast<const char*>(text), int(len)));
            config.envaluate_sector_count_to_save_data(pack.get_file_code_len(i));
        }
        if (const BYTE* bytes = pack.get_file_data(i, len))
        {
            // Every unpacked byte must be readable.
            volatile BYTE sum = 0;
            for (UINT j = 0; j < len; ++j)
                sum = BYTE(sum + bytes[j]);
        }
    }
    return 0;
}
