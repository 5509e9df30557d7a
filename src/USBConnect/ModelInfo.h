#pragma once

// The model records of the catalogue: NAND geometry, IR area and launcher
// functions of each chip. Kept apart from the device link, so that code that
// only needs a model's geometry (the audio and looper code) does not depend
// on the link.

#include "ZERE/BaseType.h"

#include <QString>
#include <QStringList>

// The chip id of erased flash, where no hardware block was read: the id of
// the catalogue's "Unknown Device" row.
constexpr DWORD CHIP_ID_NONE = 0xFFFFFFFF;

enum ELooperSongFormat
{
    SONG_FORMAT_OLD = 0,
    SONG_FORMAT_FILE = 1,
    SONG_FORMAT_MORVATH1 = 2,
};

// NAND geometry and audio format of a looper model.
struct SNandFlashConfig
{
    DWORD start;          // first block of the layout
    DWORD dataBlocks;     // N; the information block of song file i is block N + i
    DWORD maxChainBlocks; // the most blocks one song may chain
    DWORD blockSize;      // bytes per block
    DWORD pageSize;       // bytes from one page to the next
    DWORD pagesPerBlock;
    DWORD pageDataLen; // audio bytes carried by one page
    DWORD sampleRate;
    DWORD channels;
    DWORD bitsPerSample;
    DWORD unit; // granularity of a song's audio length in bytes
};
static_assert(sizeof(SNandFlashConfig) == 44, "SNandFlashConfig is eleven words");

// The erasable flash area holding a model's IR slots and bank configuration.
struct SFxBankFlash
{
    DWORD dwFlashType;
    DWORD dwSectorSize; // the erase unit
    DWORD dwStartAddr;
    DWORD dwAreaSize;

    DWORD get_end_addr() const { return dwStartAddr + dwAreaSize; }
};

struct SModelInfo
{
    DWORD dwChipId;
    char szName[52];
    DWORD dwFuncMask; // bit i: launcher function i of g_arrMainFuncInfo
    DWORD dwSongCount;
    ELooperSongFormat eSongFormat;
    const SNandFlashConfig* pNand;
    SFxBankFlash* pFxBank;
    const char* pszPicture;
    DWORD boExitUpdateOnClose; // closing the launcher returns the device to application mode
};

constexpr int MAIN_FUNC_COUNT = 21;
constexpr int MODEL_COUNT = 42;

extern const SNandFlashConfig g_sNand_256K_1970_BLOCKS;
extern const SNandFlashConfig g_sNand_128K_1980_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_128K_1980_STEREO_BLOCKS;
extern const SNandFlashConfig g_sNand_256K_480_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_128K_960_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_128K_980_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_256K_2000_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_256K_2000_46875_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_256K_1900_46875_MONO_BLOCKS;
extern const SNandFlashConfig cyclet_pro_2021_7_7;
extern const SNandFlashConfig cyclet_pro_2022_06_08;
extern const SNandFlashConfig cyclet_new_2024_07_24;
extern const SNandFlashConfig cyclet_auto_x_2023_8_24;
extern const SNandFlashConfig cyclet_auto;
extern const SNandFlashConfig g_sNand_256K_2000_330_46875_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_256K_2000_200_46875_MONO_BLOCKS;
extern const SNandFlashConfig g_sNandZOLT_128K_4000_46875_MONO_BLOCKS;
extern const SNandFlashConfig g_sNand_2021_04_25_MONO_BLOCKS;
extern const SNandFlashConfig g_sNandZOLT_128K_4000_46875_MONO_BLOCKS_FENNIC;
extern const SNandFlashConfig looperDrum;
extern const SNandFlashConfig IRBOX;

extern SFxBankFlash g_sFxBankFlash;
extern SModelInfo g_arrModelInfo[MODEL_COUNT];
extern const QString g_arrMainFuncInfo[MAIN_FUNC_COUNT];

// The model record of a chip id: the first row with that id, row 0 ("Unknown
// Device") when none has it. Never null.
SModelInfo* get_model_info(UINT chipId);

// The launcher texts of a model's functions: the entries of the set bits of
// its mask, in ascending bit order.
QStringList model_function_texts(const SModelInfo& model);
