/*
 * Holds the fixed facts about the supported devices and finds them by chip id or by name. A model
 * row joins a chip id to a function mask, a NAND layout, an area and a picture; the layouts come
 * first because the rows point to them. A raw name leads through a pattern to a chip id or a block
 * address, and a chip id leads to a model row and a packet size. The searches run from the top and
 * take the first match. A chip id always gets a result, if need be a fallback, while an unmatched
 * name gets null.
 */
#include "USBConnect/DeviceCatalog.h"

// clang-format off
// ---- NAND layouts ----------------------------------------------------------
//                                                             start dataBlk chain  blockSize pageSz pgs pageData  rate   ch bits unit
const SNandFlashConfig g_sNand_256K_1970_BLOCKS                       = {0, 1970, 160, 262144, 4096,  64, 4032, 46875, 1, 24, 192};
// The columns depend on each other in every row of this table: blockSize is pageSz times pgs, here
// 2048 * 64 = 131072, and pageData is a whole number of units, here 11 * 186 = 2046. A change to
// one column has to keep both relations.
const SNandFlashConfig g_sNand_128K_1980_MONO_BLOCKS                  = {0, 1980, 650, 131072, 2048,  64, 2046, 46875, 1, 24, 186};
// Two channels double the unit, 372 against 186, so page data of 4092 holds 11 units, as many as
// the 2046 of the mono row above.
const SNandFlashConfig g_sNand_128K_1980_STEREO_BLOCKS                = {0, 1980, 650, 262144, 4096,  64, 4092, 46875, 2, 24, 372};
// Twice the pages per block make up for the smaller page: 2048 * 128 = 262144.
const SNandFlashConfig g_sNand_256K_480_MONO_BLOCKS                   = {0,  480, 156, 262144, 2048, 128, 2046, 46875, 1, 24, 186};
const SNandFlashConfig g_sNand_128K_960_MONO_BLOCKS                   = {0,  960, 312, 131072, 2048,  64, 2046, 46875, 1, 24, 186};
const SNandFlashConfig g_sNand_128K_980_MONO_BLOCKS                   = {0,  980, 320, 131072, 2048,  64, 2046, 46875, 1, 24, 186};
// Taken as bytes, a unit of 192 is 64 samples of 24 bits, where a mono unit of 186 is 62; 21 units
// of 192 fill the 4032 of page data.
const SNandFlashConfig g_sNand_256K_2000_MONO_BLOCKS                  = {0, 2000, 332, 262144, 4096,  64, 4032, 44100, 1, 24, 192};
// Three layouts differ in the chain column alone: 300 here, 330 and 200 in the _2000_330_ and
// _2000_200_ rows below. A model row that points to the wrong one shows it in no other value.
const SNandFlashConfig g_sNand_256K_2000_46875_MONO_BLOCKS            = {0, 2000, 300, 262144, 4096,  64, 4092, 46875, 1, 24, 186};
const SNandFlashConfig g_sNand_256K_1900_46875_MONO_BLOCKS            = {0, 1900, 300, 262144, 4096,  64, 4092, 46875, 1, 24, 186};
const SNandFlashConfig cyclet_pro_2021_7_7                            = {0, 2000, 330, 262144, 4096,  64, 4092, 44100, 1, 24, 186};
// Half the block size and twice the blocks of the row above, so the data area has the same size,
// 4000 * 131072 = 2000 * 262144 = 524288000. The chain value doubles along with the block count,
// from 330 to 660.
const SNandFlashConfig cyclet_pro_2022_06_08                          = {0, 4000, 660, 131072, 2048,  64, 2046, 44100, 1, 24, 186};
const SNandFlashConfig cyclet_new_2024_07_24                          = {0,  990, 306, 131072, 2048,  64, 2046, 44100, 1, 24, 186};
const SNandFlashConfig cyclet_auto_x_2023_8_24                        = {0, 4000, 400, 131072, 2048,  64, 2046, 44100, 1, 24, 186};
const SNandFlashConfig cyclet_auto                                    = {0, 2000, 200, 262144, 4096,  64, 4092, 48000, 1, 24, 186};
const SNandFlashConfig g_sNand_256K_2000_330_46875_MONO_BLOCKS        = {0, 2000, 330, 262144, 4096,  64, 4092, 46875, 1, 24, 186};
const SNandFlashConfig g_sNand_256K_2000_200_46875_MONO_BLOCKS        = {0, 2000, 200, 262144, 4096,  64, 4092, 46875, 1, 24, 186};
const SNandFlashConfig g_sNandZOLT_128K_4000_46875_MONO_BLOCKS        = {0, 4000, 600, 131072, 2048,  64, 2046, 46875, 1, 24, 186};
const SNandFlashConfig g_sNand_2021_04_25_MONO_BLOCKS                 = {0,  990, 320, 131072, 2048,  64, 2046, 48000, 1, 24, 186};
// The unit is 192 on a page of 2048: ten units take 1920, and the 128 left over are too few for
// another one.
const SNandFlashConfig g_sNandZOLT_128K_4000_46875_MONO_BLOCKS_FENNIC = {0, 4000, 664, 131072, 2048,  64, 1920, 44100, 1, 24, 192};
const SNandFlashConfig looperDrum                                     = {0,  990, 305, 131072, 2048,  64, 2046, 44100, 1, 24, 186};
// Equal to cyclet_auto except for the rate, 88200 in place of 48000.
const SNandFlashConfig IRBOX                                          = {0, 2000, 200, 262144, 4096,  64, 4092, 88200, 1, 24, 186};
// clang-format on

// The one IR and bank area; every model with an area points here.
SFxBankFlash g_sFxBankFlash = {FLASH_TYPE_SYSTEM, 4096, 0, 0x80000};

namespace
{
// The prefix :/ makes these Qt resource paths, read from the program's resources and not from the
// disk. Models share pictures: PIC_PRO also serves the Looper and Drum rows, so a new picture
// under one path changes every model that uses it.
const char* const PIC_NONE = ":/Orvandel/toneNone";
const char* const PIC_TAMBLET = ":/Orvandel/Tamblet";
const char* const PIC_FENNIC = ":/Product/Resources/Pictures/fennic.png";
const char* const PIC_ORBISK = ":/Product/Resources/Pictures/Orbisk.png";
const char* const PIC_PRO = ":/Product/Resources/Pictures/CycletPro.png";
const char* const PIC_MINI = ":/Product/Resources/Pictures/Mini.png";
// Only the pointer is const, not the area behind it: a change made to the area is seen by each
// model row that holds AREA. Rows without an area hold nullptr, so test before use.
SFxBankFlash* const AREA = &g_sFxBankFlash;
// Every model row uses this except row 0, which has the bare value 3 cast to the type.
const ELooperSongFormat FMT = SONG_FORMAT_MORVATH1;
} // namespace

// ---- Model table -----------------------------------------------------------
SModelInfo g_arrModelInfo[MODEL_COUNT] = {
    // clang-format off
    //  chip       name                  mask      songs format                    NAND layout                                      area     picture      exit
    {CHIP_ID_NONE, "Unknown Device",     0x8,      0, ELooperSongFormat(3), nullptr,                                       nullptr, PIC_NONE,    0},
    {10014,      "Fennic",             0xB,      9, FMT, &g_sNand_256K_2000_MONO_BLOCKS,                          AREA,    PIC_FENNIC,  1},
    {10015,      "Fennic",             0xB,      9, FMT, &g_sNand_256K_2000_MONO_BLOCKS,                          AREA,    PIC_FENNIC,  1},
    {10019,      "Orbisk",             0xC,      0, FMT, &g_sNand_256K_2000_MONO_BLOCKS,                          AREA,    PIC_ORBISK,  1},
    {10021,      "Cyclet ProH",        0x9,      9, FMT, &g_sNand_256K_1900_46875_MONO_BLOCKS,                    nullptr, PIC_PRO,     0},
    {10022,      "Cyclet ProA",        0x9,      9, FMT, &g_sNandZOLT_128K_4000_46875_MONO_BLOCKS,                nullptr, PIC_PRO,     0},
    {10023,      "Cyclet ProAN",       0x9,      9, FMT, &g_sNandZOLT_128K_4000_46875_MONO_BLOCKS,                nullptr, PIC_PRO,     0},
    {10024,      "Cyclet ProHN",       0x9,      9, FMT, &g_sNand_256K_1900_46875_MONO_BLOCKS,                    nullptr, PIC_PRO,     0},
    {10025,      "Fennic A",           0xB,      9, FMT, &g_sNandZOLT_128K_4000_46875_MONO_BLOCKS_FENNIC,         AREA,    PIC_FENNIC,  1},
    {10002,      "Cyclet Mini",        0x9,      1, FMT, &g_sNand_256K_480_MONO_BLOCKS,                           AREA,    PIC_MINI,    0},
    {10026,      "Cyclet Mini MTP",    0x9,      1, FMT, &g_sNand_256K_480_MONO_BLOCKS,                           AREA,    PIC_MINI,    0},
    {10027,      "Cyclet Mini MTP64",  0x9,      1, FMT, &g_sNand_128K_960_MONO_BLOCKS,                           AREA,    PIC_MINI,    0},
    {10045,      "Cyclet Mini MTP64",  0x9,      1, FMT, &g_sNand_128K_980_MONO_BLOCKS,                           AREA,    PIC_MINI,    0},
    {10028,      "Cyclet Mini MTP128", 0x9,      1, FMT, &g_sNand_256K_480_MONO_BLOCKS,                           AREA,    PIC_MINI,    0},
    {10029,      "Cyclet ProHN2",      0x9,      9, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                nullptr, PIC_PRO,     0},
    {10030,      "Tamblet",            0x100010, 0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {10130,      "Tamblet",            0x10,     0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {20130,      "Tamblet",            0x80,     0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {20030,      "Tamblet",            0x80,     0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {20230,      "Tamblet",            0x80,     0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {20233,      "Tamblet",            0x80,     0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {30030,      "VELLORY mini FX",    0x20000,  0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {10031,      "Zell",               0x20,     0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_NONE,    0},
    {20031,      "Zell",               0x100,    0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_NONE,    0},
    {30031,      "Kestrin Valo",       0x40000,  0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_NONE,    0},
    {10035,      "IR CAB",             0x40,     0, FMT, &g_sNand_256K_1900_46875_MONO_BLOCKS,                    AREA,    PIC_PRO,     0},
    {10033,      "Cyclet NEW",         0x9,      3, FMT, &g_sNand_256K_2000_200_46875_MONO_BLOCKS,                nullptr, PIC_PRO,     0},
    {10033,      "Cyclet NEW",         0x9,      3, FMT, &g_sNand_256K_2000_200_46875_MONO_BLOCKS,                nullptr, PIC_PRO,     0},
    {10425,      "Looper",             0x1,      1, FMT, &g_sNand_2021_04_25_MONO_BLOCKS,                         nullptr, PIC_PRO,     0},
    {10525,      "Cyclet Pro",         0x1,      9, FMT, &cyclet_pro_2021_7_7,                                    nullptr, PIC_PRO,     0},
    {10526,      "Cyclet Pro",         0x1,      9, FMT, &cyclet_pro_2022_06_08,                                  nullptr, PIC_PRO,     0},
    {10529,      "Cyclet New",         0x1,      3, FMT, &cyclet_new_2024_07_24,                                  nullptr, PIC_PRO,     0},
    {10527,      "Cyclet Auto",        0x1,      3, FMT, &cyclet_auto_x_2023_8_24,                                nullptr, PIC_PRO,     0},
    {10625,      "Cyclet Auto",        0x1,      3, FMT, &cyclet_auto,                                            nullptr, PIC_PRO,     0},
    {131056,     "Cyclet Mini MTPm",   0x9,      1, FMT, &g_sNand_256K_480_MONO_BLOCKS,                           AREA,    PIC_MINI,    0},
    {10626,      "Drum",               0x400,    4, FMT, &looperDrum,                                             nullptr, PIC_PRO,     0},
    {10725,      "IR Box",             0x1000,   0, FMT, &IRBOX,                                                  nullptr, PIC_PRO,     0},
    {20430,      "Tamblet AC",         0x2000,   0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {20530,      "Tamblet Bass",       0x4000,   0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {30431,      "Tamblet Bass",       0x4000,   0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    {10827,      "IR CAB",             0x10000,  0, FMT, &cyclet_auto,                                            AREA,    PIC_TAMBLET, 0},
    {40030,      "Speaker",            0x8000,   0, FMT, &g_sNand_256K_2000_330_46875_MONO_BLOCKS,                AREA,    PIC_TAMBLET, 0},
    // clang-format on
};

// The index of a text is its bit number in a model's function mask, so the order is fixed: an
// insertion in the middle would shift the meaning of the masks above. Fennic's 0xB sets bits 0, 1
// and 3: Looper Edit, IR Edit and Firmware Update. Some texts are nearly alike, such as "IRBox" at
// 9 and "IR Box" at 12, so compare them exactly.
const QString g_arrMainFuncInfo[MAIN_FUNC_COUNT] = {
    "Looper Edit",        // 0
    "IR Edit",            // 1
    "MIDI Bank Edit",     // 2
    "Firmware Update",    // 3
    "Tamblet",            // 4
    "Zell",               // 5
    "CAB",                // 6
    "Tamblet*",           // 7
    "Zell*",              // 8
    "IRBox",              // 9
    "Drum",               // 10
    "Edit Drum",          // 11
    "IR Box",             // 12
    "Tamblet AC",         // 13
    "Tamblet Bass",       // 14
    "Speaker",            // 15
    "IR CAB",             // 16
    "VELLORY mini FX",    // 17
    "Kestrin Valo",       // 18
    "FootCtrlPlus",       // 19
    "Write the firmware", // 20
};

// Never returns null: an id without a row gets row 0, the unknown device. The first row with the
// id wins, so a second row with the same id is not reached. The result points into the shared,
// writable table, and a change made through it stays for later callers.
SModelInfo* get_model_info(UINT chipId)
{
    // Iterates by reference because the row's address is returned; the address of a loop copy
    // would dangle.
    for (SModelInfo& row : g_arrModelInfo)
        if (row.dwChipId == chipId)
            return &row;
    // This is why the unknown device has to stay the first row. Its mask 0x8 offers Firmware
    // Update and nothing else.
    return &g_arrModelInfo[0];
}

// Turns the set bits of the mask into their texts, lowest bit first; a mask of 0 gives an empty
// list. A position in the result is not a bit number: Orbisk's 0xC gives MIDI Bank Edit at 0 and
// Firmware Update at 1, which are bits 2 and 3. Bits from MAIN_FUNC_COUNT up are ignored.
QStringList model_function_texts(const SModelInfo& model)
{
    QStringList texts;
    for (int bit = 0; bit < MAIN_FUNC_COUNT; ++bit)
        if (model.dwFuncMask & (1u << bit))
            texts << g_arrMainFuncInfo[bit];
    return texts;
}

// ---- Identification tables -------------------------------------------------

// clang-format off
const SNameDeviceInfo NAME_DEVICE[NAME_DEVICE_COUNT] = {
    {"FootCtrl",     "", "Foot Ctrl",     1024},
    {"VRK25Mini",    "", "Vrk25 Mini",    1024},
    {"VRK25",        "", "Midi Keyboard", 1024},
    {"VRK25v2",      "", "Midi Keyboard", 1024},
    {"TORNEL",       "", "TORNEL",        1024},
    {"TORNEL-FX",    "", "TORNEL-FX",     1024},
    {"VRK25II",      "", "Vrk25 II",      1024},
    {"DRX-Mixer",    "", "Drx Mixer",     1024},
    {"KT40",         "", "KT-40",         1024},
    {"Murra",        "", "Murra",         1024},
    {"KT40-BASS",    "", "KT40 - BASS",   1024},
    {"QUILLO",       "", "QUILLO",        1024},
    {"FootCtrlPlus", "", "FootCtrlPlus",  1024},
    {"ZENTRA-R",     "", "ZENTRA-R",      1024},
    {"WIR-30",       "", "WIR-30",        1024},
    {"SKYLET",       "", "SKYLET",        1024},
};
// clang-format on

namespace
{
// The rows come in two kinds: the first two carry a block address with chip and packet 0, the
// others a chip and a packet size with address 0, so a user of a row has to see which kind it got.
// The closing underscore keeps related names apart: "CycletDrum_" is not found in a name that has
// "CycletDrumX_".
const SNamePattern NAME_PATTERNS[] = {
    // clang-format off
    // pattern        block addr  chip   packet
    {"cycletpro1",    0x4180,     0,     0},
    {"Morvath-IR",    0x180,      0,     0},
    {"CycletMini_",   0,          10425, 1024},
    {"TOVKE_",        0,          10425, 1024},
    {"CycletPro_",    0,          10525, 1024},
    {"CycletPlus_",   0,          10529, 1024},
    {"CycletProX_",   0,          10526, 4111},
    {"CycletAutoX_",  0,          10527, 4111},
    {"CycletAuto_",   0,          10625, 1024},
    {"CycletDrum_",   0,          10626, 1024},
    {"CycletDrumX2_", 0,          10626, 1024},
    {"CycletDrumX_",  0,          10626, 1024},
    {"Tappet_",       0,          10626, 1024},
    {"CycletDrumV2_", 0,          10626, 1024},
    {"TappetV2_",     0,          10626, 1024},
    {"KVR-1",         0,          10626, 1024},
    {"IR-BOX",        0,          10725, 1024},
    {"Micphone",      0,          10829, 1024},
    {"IRCAB_",        0,          10827, 1024},
    // clang-format on
};

// Covers the chips of the Tamblet, Tamblet AC, Tamblet Bass and Zell rows. The model table has no
// packet size, so a further chip that uses 128 has to be entered here as well.
const DWORD CHIPS_PACKET_128[] = {30431, 20230, 10030, 20530, 20430, 10130,
                                  20030, 20130, 20233, 10031, 20031};
// The packet sizes in NAME_PATTERNS are kept separately: chip 10725 has 512 here and 1024 there,
// so a change in one place does not reach the other.
const DWORD CHIPS_PACKET_512[] = {10035, 10725, 10825};
} // namespace

// Finds a pattern anywhere in the name, with upper and lower case told apart, so text before or
// after it does no harm. If a name contains two patterns, the one higher in the table wins.
// Returns null when none is found; otherwise the pointer refers to a static row that the caller
// must not free.
const SNamePattern* find_name_pattern(const std::string& rawName)
{
    for (const SNamePattern& p : NAME_PATTERNS)
        if (rawName.find(p.pszPattern) != std::string::npos)
            return &p;
    return nullptr;
}

// Compares the whole text and ignores case, unlike the pattern search: "tornel-fx" passes over the
// TORNEL row and finds TORNEL-FX. A text with anything added, even a trailing space, matches no
// row and gives null.
const SNameDeviceInfo* find_name_device(const QString& text)
{
    for (const SNameDeviceInfo& row : NAME_DEVICE)
        if (text.compare(row.strName, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

// The two lists hold only the exceptions, and no chip is in both, so their order does not matter.
// For example, 10130 gives 128, 10035 gives 512 and 10014, which is in neither, gives 1024.
UINT packet_size_of_chip(DWORD chipId)
{
    for (DWORD c : CHIPS_PACKET_128)
        if (c == chipId)
            return 128;
    for (DWORD c : CHIPS_PACKET_512)
        if (c == chipId)
            return 512;
    // An unknown chip id ends here too, so the result is never 0 and does not tell whether the
    // chip is known.
    return 1024;
}
