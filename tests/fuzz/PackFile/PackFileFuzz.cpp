// Any bytes as a firmware pack: opening must refuse or succeed without
// reading past the file, and every entry of a pack that opens must hand out
// its layout and data (or refuse them) safely.
#include "UI/Dialog/Update/PackFile/FlashConfig.h"
#include "UI/Dialog/Update/PackFile/PackFile.h"
#include "ZERE/GeneralFunctions.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace
{
QString& scratch_path()
{
    static std::unique_ptr<QTemporaryDir> s_dir(new QTemporaryDir());
    static QString s_path = s_dir->filePath("input.dat");
    return s_path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile out(scratch_path());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CPackFile pack;
    if (!pack.open(scratch_path()))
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
