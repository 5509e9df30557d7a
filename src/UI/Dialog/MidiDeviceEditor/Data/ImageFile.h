#pragma once

// Configuration images in files: raw copies of mirror bytes, without header
// or checksum, so the size is all a reader can check. A read takes the whole
// image or nothing: no byte that did not come from the file reaches a mirror
// and from there the device.

#include "ZERE/BaseType.h"

#include <QString>
#include <QtGlobal>

#include <type_traits>

// Folders remembered for exchanging preset images. The control surface, the
// IR and EQ preset box and the foot controller share them, so a folder chosen
// in one is offered in the others; the keyboard keeps folders of its own.
constexpr const char* PRESET_EXPORT_DIR_KEY = "/Config/DrxMixerExportDir";
constexpr const char* PRESET_IMPORT_DIR_KEY = "/Config/DrxMixerImportDir";

enum EImageFileResult
{
    IMAGE_FILE_OK,
    IMAGE_FILE_OPEN_FAILED, // the open's own message has been shown
    IMAGE_FILE_READ_FAILED, // the file could not be read to the end
    IMAGE_FILE_WRONG_SIZE,  // shorter than the image, or longer where the image must be all of it
};

enum EImageFileSize
{
    IMAGE_SIZE_EXACT,    // the file is the image
    IMAGE_SIZE_AT_LEAST, // the image is the start of the file; the rest plays no part
};

// Reads size bytes of path into dst when the file has the size the rule asks
// for; dst is untouched otherwise. A file that cannot be opened gets the
// message of ZERE::OpenFile.
EImageFileResult read_image_file(const QString& path, BYTE* dst, qint64 size,
                                 EImageFileSize rule = IMAGE_SIZE_EXACT);

// Replaces path with size bytes of data, all or nothing (a failed write
// leaves the old file); a file that cannot be created gets the message of
// ZERE::WriteFile.
bool write_image_file(const QString& path, const BYTE* data, qint64 size);

// The notice for a file whose size is not the image's.
QString image_file_size_text(const QString& path, qint64 size);

// The same for a whole mirror, a preset or an array of presets.
template <class TImage> EImageFileResult read_image_file(const QString& path, TImage& image)
{
    static_assert(std::is_trivially_copyable<TImage>::value, "an image is plain bytes");
    return read_image_file(path, reinterpret_cast<BYTE*>(&image), qint64(sizeof(TImage)), IMAGE_SIZE_EXACT);
}

template <class TImage> bool write_image_file(const QString& path, const TImage& image)
{
    static_assert(std::is_trivially_copyable<TImage>::value, "an image is plain bytes");
    return write_image_file(path, reinterpret_cast<const BYTE*>(&image), qint64(sizeof(TImage)));
}
