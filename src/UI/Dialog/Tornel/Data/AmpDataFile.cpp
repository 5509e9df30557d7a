#include "UI/Dialog/Tornel/Data/AmpDataFile.h"

#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr char AMP_TAG[4] = {'A', 'M', 'P', '\0'};
constexpr char GATE_TAG[5] = {'G', 'A', 'T', 'E', '\0'};
constexpr UINT LOADER_SEND_BUFFER = AMP_IMAGE_SIZE;

static_assert(LOADER_SEND_BUFFER <= USB_CONNECT_BUFFER_SIZE, "an amp packet fits the link's send buffer");
static_assert(AMP_GATE_OFFSET + sizeof(SAmpDataFile::gate) <= AMP_IMAGE_SIZE, "the gate part fits the image");

const BYTE* partData(const SAmpDataFile& record, int k)
{
    return k == 0 ? record.main : record.parts[k - 1].data;
}

int32_t rawLength(const SAmpDataFile& record, int k)
{
    return k == 0 ? record.mainLength : record.parts[k - 1].length;
}

UINT room(int k)
{
    return k == 0 ? UINT(sizeof(SAmpDataFile::main)) : UINT(sizeof(SAmpDataPart::data));
}

// The header and the packed parts written at out, which has room for them.
void pack(const SAmpDataFile& record, BYTE* out)
{
    std::memcpy(out, record.header, AMP_HEADER_LEN);
    std::memcpy(out, AMP_TAG, sizeof(AMP_TAG));
    UINT p = AMP_HEADER_LEN;
    for (int k = 0; k <= AMP_PARTS; ++k)
    {
        const UINT n = AmpPartLength(record, k);
        std::memcpy(out + p, partData(record, k), n);
        p += n;
    }
}
} // namespace

UINT AmpPartLength(const SAmpDataFile& record, int k)
{
    if (k < 0 || k > AMP_PARTS)
        return 0;
    const int32_t n = rawLength(record, k);
    // A length beyond its room never gets this far (the reader refuses it);
    // the limit keeps a record built elsewhere inside its own bytes.
    return n <= 0 ? 0 : std::min(UINT(n), room(k));
}

UINT AmpPackedLength(const SAmpDataFile& record)
{
    UINT total = AMP_HEADER_LEN;
    for (int k = 0; k <= AMP_PARTS; ++k)
        total += AmpPartLength(record, k);
    return total;
}

EAmpFileResult AmpDataFromBytes(const QByteArray& bytes, SAmpDataFile& record)
{
    std::memset(&record, 0, sizeof(record));
    std::memcpy(&record, bytes.constData(), std::min<size_t>(size_t(bytes.size()), sizeof(record)));
    for (int k = 0; k <= AMP_PARTS; ++k)
    {
        const int64_t n = rawLength(record, k);
        if (n > int64_t(room(k)))
        {
            qCDebug(lcEditor) << __FILE__ << __LINE__ << "amp part" << k << "length" << n
                              << "exceeds its room" << room(k);
            return AMP_FILE_PART_TOO_LONG;
        }
    }
    return AMP_FILE_OK;
}

EAmpFileResult ReadAmpDataFile(const QString& path, SAmpDataFile& record)
{
    QFile file;
    if (!ZERE::OpenFile(&file, path, QIODevice::ReadOnly, 1))
        return AMP_FILE_OPEN_FAILED;
    // A file longer than the record is cut at the record's end.
    QByteArray bytes(int(sizeof(SAmpDataFile)), '\0');
    qint64 got = 0;
    while (got < bytes.size())
    {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0)
        {
            qCDebug(lcEditor) << __FILE__ << __LINE__ << "read of" << path << "failed:" << file.errorString();
            return AMP_FILE_READ_FAILED;
        }
        if (n == 0)
            break;
        got += n;
    }
    file.close();
    bytes.truncate(int(got));
    return AmpDataFromBytes(bytes, record);
}

EAmpFileResult BuildAmpImage(const SAmpDataFile& record, QByteArray& image)
{
    if (AmpPackedLength(record) > AMP_IMAGE_SIZE)
        return AMP_FILE_TOO_LARGE;
    // Built in a buffer of known size: the compiler cannot see the size of a
    // QByteArray's data and warns of writes past it that do not happen.
    std::vector<BYTE> buf(AMP_IMAGE_SIZE, 0);
    BYTE* out = buf.data();
    pack(record, out);
    std::memcpy(out + AMP_GATE_OFFSET, record.gate, sizeof(record.gate));
    std::memcpy(out + AMP_GATE_OFFSET, GATE_TAG, sizeof(GATE_TAG));
    image = QByteArray(reinterpret_cast<const char*>(out), int(buf.size()));
    return AMP_FILE_OK;
}

EAmpFileResult BuildAmpPacket(const SAmpDataFile& record, QByteArray& packet)
{
    const UINT n = AmpPackedLength(record);
    if (n > LOADER_SEND_BUFFER)
        return AMP_FILE_TOO_LARGE;
    packet = QByteArray(int(n), '\0');
    pack(record, reinterpret_cast<BYTE*>(packet.data()));
    return AMP_FILE_OK;
}
