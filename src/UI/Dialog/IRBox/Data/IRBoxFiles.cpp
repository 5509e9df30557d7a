#include "UI/Dialog/IRBox/Data/IRBoxFiles.h"

#include "ZERE/GeneralFunctions.h"

#include <QFileInfo>

ZERE::EImageFileResult ReadIbxFile(const QString& path, SIRBoxPreset& preset)
{
    return ZERE::ReadImageFile(path, reinterpret_cast<BYTE*>(&preset), sizeof(preset));
}

ZERE::EImageFileResult WriteIbxFile(const QString& path, const SIRBoxPreset& preset)
{
    return ZERE::WriteImageFile(path, reinterpret_cast<const BYTE*>(&preset), sizeof(preset));
}

ZERE::EImageFileResult ReadIeqFile(const QString& path, SIRBoxEqBlock& eq)
{
    return ZERE::ReadImageFile(path, reinterpret_cast<BYTE*>(&eq), sizeof(eq));
}

ZERE::EImageFileResult WriteIeqFile(const QString& path, const SIRBoxEqBlock& eq)
{
    return ZERE::WriteImageFile(path, reinterpret_cast<const BYTE*>(&eq), sizeof(eq));
}

ZERE::EImageFileResult ReadAibxFile(const QString& path, BYTE* store)
{
    return ZERE::ReadImageFile(path, store, IRBOX_STORE_SIZE);
}

ZERE::EImageFileResult WriteAibxFile(const QString& path, const BYTE* store)
{
    return ZERE::WriteImageFile(path, store, IRBOX_STORE_SIZE);
}

QString IRBoxFactoryFilePath()
{
    return ZERE::GetAppDir() + QStringLiteral("bin/%1.bin").arg(IRBOX_FACTORY_STEM);
}

bool IRBoxFactoryFileHasStoreSize()
{
    const QFileInfo info(IRBoxFactoryFilePath());
    return info.isFile() && info.size() == qint64(IRBOX_STORE_SIZE);
}
