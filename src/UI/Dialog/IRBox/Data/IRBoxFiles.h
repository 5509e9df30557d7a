#pragma once

#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"

#include <QString>

// Files of the IR and EQ box, each one device structure byte for byte: the
// live preset (".ibx", an SIRBoxPreset), its EQ block (".ieq", an
// SIRBoxEqBlock) and the whole preset store (".aibx", an SIRBoxStore, also the
// form of the factory file). They are read with read_image_file(path, record)
// and written with write_image_file(path, record): a file of any other size
// than its structure is refused and changes nothing, since a shorter one
// would mix its bytes with the old ones and a longer one is no such file.

// All 32 presets as the device's store holds them; the editor moves it as one
// opaque block.
struct SIRBoxStore
{
    BYTE presets[IRBOX_PRESET_COUNT][IRBOX_SLOT_SIZE];
};
static_assert(sizeof(SIRBoxStore) == IRBOX_STORE_SIZE, "the preset store is 262,144 bytes");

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

// The factory file's path, and a check for the restore's writer that the file
// holds exactly one preset store: the shared restore reads up to the store's
// size whatever the file's length, so a longer file would otherwise pass.
QString IRBoxFactoryFilePath();
bool IRBoxFactoryFileHasStoreSize();
