// Any bytes as an amp-model file: the reader never reads past its record, a
// part past its room is refused, and the image and packet built from what is
// accepted never pass their buffers.
#include "UI/Dialog/Tornel/Data/AmpDataFile.h"
#include "../FuzzInputFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
void build(const SAmpDataFile& record)
{
    QByteArray image, packet;
    const EAmpFileResult ri = BuildAmpImage(record, image);
    const EAmpFileResult rp = BuildAmpPacket(record, packet);
    const UINT packed = AmpPackedLength(record);
    if (ri != rp || (ri == AMP_FILE_OK) != (packed <= AMP_IMAGE_SIZE))
        std::abort();
    if (ri == AMP_FILE_OK && (image.size() != int(AMP_IMAGE_SIZE) || packet.size() != int(packed) ||
                              std::memcmp(image.constData() + AMP_GATE_OFFSET, "GATE", 5) != 0 ||
                              std::memcmp(packet.constData(), "AMP", 4) != 0))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.ampNGData", data, size);
    if (path.isEmpty())
        return 0;
    std::unique_ptr<SAmpDataFile> record(new SAmpDataFile);
    std::memset(record.get(), 0xEE, sizeof(*record));
    const EAmpFileResult r = ReadAmpDataFile(path, *record);
    if (r == AMP_FILE_OK)
        build(*record);
    else if (r != AMP_FILE_PART_TOO_LONG)
        std::abort();

    // Short inputs reach the part lengths too: as the six lengths, in order.
    if (size >= 24)
    {
        std::memset(record.get(), 0, sizeof(*record));
        std::memcpy(&record->mainLength, data, 4);
        for (int k = 0; k < AMP_PARTS; ++k)
            std::memcpy(&record->parts[k].length, data + 4 * (k + 1), 4);
        const QByteArray bytes(reinterpret_cast<const char*>(record.get()), int(sizeof(*record)));
        if (AmpDataFromBytes(bytes, *record) == AMP_FILE_OK)
            build(*record);
    }
    return 0;
}
