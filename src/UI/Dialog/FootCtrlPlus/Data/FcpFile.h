#pragma once

#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"

// ".fcp" preset files of the extended foot controller: the image byte for
// byte, no header. They are read with read_image_file(path, image), which
// takes a file of exactly one image and leaves the image as it was for any
// other size (a shorter file would mix its bytes with the old image, a longer
// one is no preset of this controller), and written with
// write_image_file(path, image), which replaces the file with exactly the
// image's bytes or leaves the old one.
constexpr const char* FCP_FILE_FILTER = "FCP File(*.fcp)";
constexpr const char* FCP_EXPORT_CAPTION = "Export preset";
constexpr const char* FCP_IMPORT_CAPTION = "Import preset";
