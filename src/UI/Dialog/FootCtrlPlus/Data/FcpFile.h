#pragma once

#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"
#include "ZERE/ImageFile.h"

#include <QString>

// ".fcp" preset files of the extended foot controller: the image byte for
// byte, no header.
constexpr const char* FCP_FILE_FILTER = "FCP File(*.fcp)";
constexpr const char* FCP_EXPORT_CAPTION = "Export preset";
constexpr const char* FCP_IMPORT_CAPTION = "Import preset";

// A file of exactly one image replaces the image; anything else leaves it as
// it was (a shorter file would mix its bytes with the old image, a longer one
// is no preset of this controller).
ZERE::EImageFileResult ReadFcpFile(const QString& path, SFootCtrlPlusImage& image);
// Replaces the file with exactly the image's bytes.
ZERE::EImageFileResult WriteFcpFile(const QString& path, const SFootCtrlPlusImage& image);
