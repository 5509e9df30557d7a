#pragma once

#include "ZERE/BaseType.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// An amp-model file (".ampNGData", ".ampData"): a header, a main part and five
// further parts, each behind its length, and a short gate part. The amp units
// receive the parts packed one behind the other; the lengths stay behind.
#pragma pack(push, 1)
struct SAmpDataPart
{
    int32_t length; // zero or less: empty
    BYTE data[5000];
};

struct SAmpDataFile
{
    BYTE header[60]; // bytes 0..3 become "AMP\0" on the device
    int32_t mainLength;
    BYTE main[20000];
    SAmpDataPart parts[5];
    BYTE gate[20]; // first five bytes become "GATE\0" on the device
};
#pragma pack(pop)

constexpr UINT AMP_DATA_FILE_SIZE = 45104;
constexpr UINT AMP_HEADER_LEN = 60;
constexpr int AMP_PARTS = 5;
constexpr UINT AMP_IMAGE_SIZE = 0x4000; // the amp unit's edit buffer, written whole
constexpr UINT AMP_GATE_OFFSET = 0x3C00;
constexpr BYTE AMP_REFRESH_VALUE = 1;

static_assert(sizeof(SAmpDataPart) == 5004, "a part is its length and 5,000 bytes of room");
static_assert(sizeof(SAmpDataFile) == AMP_DATA_FILE_SIZE, "the amp-model record is 45,104 bytes");
static_assert(offsetof(SAmpDataFile, mainLength) == 60 && offsetof(SAmpDataFile, main) == 64 &&
                  offsetof(SAmpDataFile, parts) == 20064 && offsetof(SAmpDataFile, gate) == 45084,
              "amp-model record layout");

// Dialog filters of the importer and of the amp-and-cab loaders.
constexpr const char* AMP_FILE_FILTER_TORNEL = "File(*.ampNGData)";
constexpr const char* AMP_FILE_FILTER_LOADER = "File(*.ampData *.ampNGData)";
constexpr const char* AMP_FILE_CAPTION = "Open Amp Data File";
constexpr const char* AMP_FILE_DIR_KEY = "/Config/OpenTornelFileDir";

enum EAmpFileResult
{
    AMP_FILE_OK = 0,
    AMP_FILE_OPEN_FAILED = 1,   // the "Open file ..." box has been shown
    AMP_FILE_READ_FAILED = 2,   // the file could not be read to its end
    AMP_FILE_PART_TOO_LONG = 3, // a length beyond its part's room
    AMP_FILE_TOO_LARGE = 4      // the packed parts do not fit where they go
};

// Reads a file into a zeroed record: a shorter file leaves zeros behind it (an
// earlier file never shows through), a longer one is cut at the record's end.
// A part whose length exceeds its room is refused.
EAmpFileResult ReadAmpDataFile(const QString& path, SAmpDataFile& record);
// The same checks for bytes already in memory (the reader's second half).
EAmpFileResult AmpDataFromBytes(const QByteArray& bytes, SAmpDataFile& record);

// The effective length of the main part (k = 0) or part k (1..5): zero for a
// length of zero or less.
UINT AmpPartLength(const SAmpDataFile& record, int k);
// The header and the parts packed behind it: 60 + L0 + ... + L5 bytes.
UINT AmpPackedLength(const SAmpDataFile& record);

// The importer's image: AMP_IMAGE_SIZE bytes, zeroed, the header with "AMP\0",
// the parts packed from byte 60, then the gate part with "GATE\0" at 0x3C00
// (over any packed bytes that reach there). AMP_FILE_TOO_LARGE when the packed
// parts pass the image's end.
EAmpFileResult BuildAmpImage(const SAmpDataFile& record, QByteArray& image);
// The amp-and-cab loaders' packet: exactly the header with "AMP\0" and the
// packed parts, no gate; AMP_FILE_TOO_LARGE when it passes the loader's
// 16,384-byte send buffer.
EAmpFileResult BuildAmpPacket(const SAmpDataFile& record, QByteArray& packet);
