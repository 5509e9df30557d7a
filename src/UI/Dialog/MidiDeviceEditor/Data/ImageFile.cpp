/*
 * Moves fixed-size byte images between files and memory. A read gathers the file in its own buffer
 * and copies to the caller only once the length has passed, so a refused file leaves the
 * destination as it was.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"

#include "ZERE/GeneralFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cstring>
#include <limits>
#include <vector>

EImageFileResult read_image_file(const QString& path, BYTE* dst, qint64 size, EImageFileSize rule)
{
    // The upper bound keeps size + 1 below from overflowing.
    if (dst == nullptr || size < 0 || size >= std::numeric_limits<qint64>::max())
        return IMAGE_FILE_READ_FAILED;
    QFile file;
    if (!ZERE::OpenFile(&file, path, QIODevice::ReadOnly, 1))
        return IMAGE_FILE_OPEN_FAILED;
    // One byte more than the image tells a longer file from an exact one
    // without trusting size(), which devices and pipes do not report.
    const qint64 wanted = rule == IMAGE_SIZE_EXACT ? size + 1 : size;
    // The spare element keeps data() non-null when size is 0.
    std::vector<BYTE> buffer(size_t(wanted) + 1);
    qint64 done = 0;
    // A read may return less than asked, so it repeats until 0 marks the end.
    while (done < wanted)
    {
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()) + done, wanted - done);
        if (got < 0)
            return IMAGE_FILE_READ_FAILED;
        if (got == 0)
            break;
        done += got;
    }
    // For an exact image of 100 bytes, 99 or 101 received are refused.
    if (done < size || (rule == IMAGE_SIZE_EXACT && done != size))
        return IMAGE_FILE_WRONG_SIZE;
    std::memcpy(dst, buffer.data(), size_t(size));
    return IMAGE_FILE_OK;
}

bool write_image_file(const QString& path, const BYTE* data, qint64 size)
{
    if (data == nullptr || size < 0 || size > qint64(std::numeric_limits<UINT>::max()))
        return false;
    return ZERE::WriteFile(path, reinterpret_cast<const char*>(data), UINT(size)) != FALSE;
}

QString image_file_size_text(const QString& path, qint64 size)
{
    return QObject::tr("The file '%1' is not a configuration of %2 bytes; nothing was changed.")
        .arg(QFileInfo(path).fileName())
        .arg(size);
}
