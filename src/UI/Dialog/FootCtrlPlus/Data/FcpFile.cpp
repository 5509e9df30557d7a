/*
 * Loads and saves the image as the struct's raw memory, so a changed layout of SFootCtrlPlusImage
 * also changes the file format.
 */
#include "UI/Dialog/FootCtrlPlus/Data/FcpFile.h"

ZERE::EImageFileResult ReadFcpFile(const QString& path, SFootCtrlPlusImage& image)
{
    return ZERE::ReadImageFile(path, reinterpret_cast<BYTE*>(&image), sizeof(image));
}

ZERE::EImageFileResult WriteFcpFile(const QString& path, const SFootCtrlPlusImage& image)
{
    return ZERE::WriteImageFile(path, reinterpret_cast<const BYTE*>(&image), sizeof(image));
}
