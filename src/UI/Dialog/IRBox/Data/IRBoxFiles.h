#pragma once

#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "ZERE/ImageFile.h"

#include <QString>

// Files of the IR and EQ box, each one device structure byte for byte: the
// live preset (".ibx"), its EQ block (".ieq") and the whole preset store
// (".aibx", also the form of the factory file). A file of any other size than
// its structure is refused and changes nothing: a shorter one would mix its
// bytes with the old ones, a longer one is not such a file.

// Dialog captions and filters, shown as they stand.
constexpr const char* IBX_IMPORT_CAPTION = "Import preset";
constexpr const char* IBX_EXPORT_CAPTION = "Export preset";
constexpr const char* IBX_FILTER = "IBX File(*.ibx)";
constexpr const char* IEQ_IMPORT_CAPTION = "Import EQ";
constexpr const char* IEQ_EXPORT_CAPTION = "Export EQ";
constexpr const char* IEQ_FILTER = "IEQ File(*.ieq)";
constexpr const char* AIBX_IMPORT_CAPTION = "Import all Preset";
constexpr const char* AIBX_EXPORT_CAPTION = "Export all preset";
constexpr const char* AIBX_FILTER = "AIBX File(*.aibx)";
// The factory preset store: "bin/GWE.bin" of the resource folder.
constexpr const char* IRBOX_FACTORY_STEM = "GWE";

ZERE::EImageFileResult ReadIbxFile(const QString& path, SIRBoxPreset& preset);
ZERE::EImageFileResult WriteIbxFile(const QString& path, const SIRBoxPreset& preset);
ZERE::EImageFileResult ReadIeqFile(const QString& path, SIRBoxEqBlock& eq);
ZERE::EImageFileResult WriteIeqFile(const QString& path, const SIRBoxEqBlock& eq);
// store holds IRBOX_STORE_SIZE bytes.
ZERE::EImageFileResult ReadAibxFile(const QString& path, BYTE* store);
ZERE::EImageFileResult WriteAibxFile(const QString& path, const BYTE* store);

// The factory file's path, and a check for the restore's writer that the file
// holds exactly one preset store: the shared restore reads up to the store's
// size whatever the file's length, so a longer file would otherwise pass.
QString IRBoxFactoryFilePath();
bool IRBoxFactoryFileHasStoreSize();
