/*
 * Joins the factory file's path to GetAppDir() without adding a separator; the check reads no file
 * content.
 */
#include "UI/Dialog/IRBox/Data/IRBoxFiles.h"

#include "ZERE/GeneralFunctions.h"

#include <QFileInfo>

QString IRBoxFactoryFilePath()
{
    return ZERE::GetAppDir() + QStringLiteral("bin/%1.bin").arg(IRBOX_FACTORY_STEM);
}

bool IRBoxFactoryFileHasStoreSize()
{
    const QFileInfo info(IRBoxFactoryFilePath());
    return info.isFile() && info.size() == qint64(IRBOX_STORE_SIZE);
}
