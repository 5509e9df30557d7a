#pragma once

#include "ZERE/BaseType.h"

#include <QString>
#include <QtGlobal>

// A byte range of a device image; its offset is also the device address where
// the image lies at address 0.
struct SImageRange
{
    UINT offset;
    UINT length;
};

// Offset of a field (any byte inside image) from the image's start.
template <class Image> UINT ImageOffsetOf(const Image& image, const void* field)
{
    const auto* base = reinterpret_cast<const BYTE*>(&image);
    const auto* p = static_cast<const BYTE*>(field);
    Q_ASSERT_X(p >= base && p < base + sizeof(Image), "ZERE/ImageFile.h", "field outside the image");
    return UINT(p - base);
}
// The range of one field of an image.
template <class Image, class Field> SImageRange ImageRangeOf(const Image& image, const Field& field)
{
    return SImageRange{ImageOffsetOf(image, &field), UINT(sizeof(Field))};
}

namespace ZERE
{
// Outcome of reading or writing a raw image file (a device structure byte for
// byte, without header): the caller picks the message to show.
enum EImageFileResult
{
    IMAGE_FILE_OK = 0,
    IMAGE_FILE_OPEN_FAILED = 1, // the "Open file ..." box has been shown
    IMAGE_FILE_WRONG_SIZE = 2,  // the file is not exactly one image long
    IMAGE_FILE_READ_FAILED = 3, // fewer bytes came than the file claimed
    IMAGE_FILE_WRITE_FAILED = 4 // not every byte reached the disk; the old file stays
};

// Folders remembered for exchanging preset images; the editors that export
// and import presets share them, so a folder chosen in one is offered in all.
constexpr const char* PRESET_EXPORT_DIR_KEY = "/Config/DrxMixerExportDir";
constexpr const char* PRESET_IMPORT_DIR_KEY = "/Config/DrxMixerImportDir";

// Reads a file that must hold exactly len bytes into buf. A file of any other
// size is not an image of this structure and is refused; buf changes only
// when every byte arrived. Opening goes through OpenFile with its error box.
EImageFileResult ReadImageFile(const QString& path, BYTE* buf, UINT len);

// Replaces the file with exactly len bytes through QSaveFile, so a failed or
// short write leaves the previous file intact. An open failure shows the same
// box as OpenFile.
EImageFileResult WriteImageFile(const QString& path, const BYTE* data, UINT len);
} // namespace ZERE
