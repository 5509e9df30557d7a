#include "ZERE/ImageFile.h"

#include "ZERE/GeneralFunctions.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

#include <cstring>
#include <vector>

namespace ZERE
{
EImageFileResult ReadImageFile(const QString& path, BYTE* buf, UINT len)
{
    QFile file;
    if (!OpenFile(&file, path, QIODevice::ReadOnly, 1))
        return IMAGE_FILE_OPEN_FAILED;
    // The size is taken from what can be read, not from the directory entry:
    // one byte more than an image tells a longer file apart, and a file that
    // shrinks while it is read still counts as short.
    const qint64 want = qint64(len) + 1;
    std::vector<char> data(size_t(want), '\0');
    qint64 got = 0;
    while (got < want)
    {
        const qint64 n = file.read(data.data() + got, want - got);
        if (n <= 0)
            break;
        got += n;
    }
    const qint64 size = file.size();
    file.close();
    if (got != qint64(len))
    {
        qDebug() << __FILE__ << __LINE__ << "image file" << path << "has" << size << "bytes, read" << got
                 << "of" << len;
        return (size == qint64(len) && got < qint64(len)) ? IMAGE_FILE_READ_FAILED : IMAGE_FILE_WRONG_SIZE;
    }
    if (len != 0)
        std::memcpy(buf, data.data(), len);
    return IMAGE_FILE_OK;
}

EImageFileResult WriteImageFile(const QString& path, const BYTE* data, UINT len)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        AfxMessageBox(QObject::tr("Open file '%1' failed, it may be occupied by other process")
                          .arg(QFileInfo(path).fileName()));
        return IMAGE_FILE_OPEN_FAILED;
    }
    if (file.write(reinterpret_cast<const char*>(data), qint64(len)) != qint64(len))
    {
        qDebug() << __FILE__ << __LINE__ << "short write of" << path << file.errorString();
        file.cancelWriting();
        return IMAGE_FILE_WRITE_FAILED;
    }
    if (!file.commit())
    {
        qDebug() << __FILE__ << __LINE__ << "commit of" << path << "failed:" << file.errorString();
        return IMAGE_FILE_WRITE_FAILED;
    }
    return IMAGE_FILE_OK;
}
} // namespace ZERE
