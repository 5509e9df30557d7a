/*
 * Pins the constant tables behind device lookup and MIDI naming: which row a chip number leads to,
 * which functions and flash areas a row offers, and the names of controllers and notes. Rows are
 * checked by index, so inserting or reordering models means updating the expected numbers here.
 */
#include "USBConnect/DeviceCatalog.h"
#include "USBConnect/MidiNameTable.h"

#include <gtest/gtest.h>

TEST(Catalog, LookupFallsBackToRowZero)
{
    EXPECT_EQ(get_model_info(10033), &g_arrModelInfo[26]);
    // An unknown chip yields a pointer to row 0, not null, so callers can use the result directly
    // and still get a firmware update entry.
    for (UINT chip : {10829u, 0u, 12345u, 0xFFFFFFFFu})
    {
        const SModelInfo* row = get_model_info(chip);
        EXPECT_EQ(row, &g_arrModelInfo[0]) << chip;
        EXPECT_STREQ(row->szName, "Unknown Device");
        EXPECT_EQ(model_function_texts(*row), QStringList{"Firmware Update"});
    }
    EXPECT_EQ(get_model_info(40030), &g_arrModelInfo[41]);
    EXPECT_STREQ(get_model_info(131056)->szName, "Cyclet Mini MTPm");
}

// The lists are compared whole and in order. The firmware entry is not common to all: chip 10626
// offers only "Drum".
TEST(Catalog, FunctionListsOfModels)
{
    struct
    {
        UINT chip;
        QStringList texts;
        // clang-format off
    } cases[] = {
        {10030, {"Tamblet", "Write the firmware"}},
        {10014, {"Looper Edit", "IR Edit", "Firmware Update"}},
        {10019, {"MIDI Bank Edit", "Firmware Update"}},
        {10626, {"Drum"}},
        {30031, {"Kestrin Valo"}},
        {10827, {"IR CAB"}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(model_function_texts(*get_model_info(c.chip)), c.texts) << c.chip;
}

TEST(Catalog, RowShapeAndAreas)
{
    // The row contains pointers, so this size depends on the pointer width of the build.
    EXPECT_EQ(sizeof(SModelInfo), 104u);
    EXPECT_EQ(g_sFxBankFlash.get_end_addr(), 0x80000u);
    // 0x79000 + 0x8000 is 0x81000, so a block of that size starting there overruns the area by
    // 0x1000.
    EXPECT_GT(0x79000u + 0x8000u, g_sFxBankFlash.get_end_addr());
    for (int row : {0, 4, 5, 6, 7, 14, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36})
        EXPECT_EQ(g_arrModelInfo[row].pFxBank, nullptr) << row;
    int withArea = 0;
    for (const SModelInfo& m : g_arrModelInfo)
        if (m.pFxBank)
        {
            EXPECT_EQ(m.pFxBank, &g_sFxBankFlash);
            ++withArea;
        }
    // With 42 rows, the 16 listed above must be the only ones without an area, and the other 26
    // share one object.
    EXPECT_EQ(withArea, 42 - 16);
    EXPECT_EQ(g_arrModelInfo[0].pNand, nullptr);
    EXPECT_EQ(g_arrModelInfo[8].pNand->pageDataLen, 1920u);
    EXPECT_EQ(g_arrModelInfo[36].pNand->sampleRate, 88200u);
    for (int row : {1, 2, 3, 8})
        EXPECT_EQ(g_arrModelInfo[row].boExitUpdateOnClose, 1u) << row;
    EXPECT_EQ(g_arrModelInfo[9].boExitUpdateOnClose, 0u);
}

TEST(MidiNames, ControllerTable)
{
    EXPECT_EQ(s_arrMidiCcName[0], "Bank Select MSB");
    EXPECT_EQ(s_arrMidiCcName[12], "Effect Control 1MSB");
    EXPECT_EQ(s_arrMidiCcName[13], "Effect Control 2 MSB");
    EXPECT_EQ(s_arrMidiCcName[64], "Sustain Pedal On/Off");
    EXPECT_EQ(s_arrMidiCcName[127], "Poly Mode On");
    // Samples the undefined controllers, mostly at the ends of their runs, such as 20 and 31.
    const int undefined[] = {3, 9, 14, 15, 20, 31, 35, 41, 46, 47, 52, 63, 79, 85, 87, 89, 90, 102, 119};
    for (int n : undefined)
        EXPECT_EQ(s_arrMidiCcName[n], "Undefined") << n;
    int count = 0;
    for (const QString& s : s_arrMidiCcName)
        count += (s == "Undefined");
    // The terms are the run lengths in table order: 3, 9, 14-15, 20-31, 35, 41, 46-47, 52-63, 79,
    // 85-87, 89-90 and 102-119. They add up to 56.
    EXPECT_EQ(count, 1 + 1 + 2 + 12 + 1 + 1 + 2 + 12 + 1 + 3 + 2 + 18);
}

// The octave is n / 12 - 1 and the remainder picks the note: 115 = 9 x 12 + 7 gives G in octave 8.
// The pair 119 and 120 checks the step to the next octave.
TEST(MidiNames, NoteTable)
{
    struct
    {
        int n;
        const char* name;
    } cases[] = {{0, "C (-1)"},   {60, "C (4)"},  {69, "A (4)"},  {115, "G (8)"},
                 {116, "G# (8)"}, {119, "B (8)"}, {120, "C (9)"}, {127, "G (9)"}};
    for (const auto& c : cases)
        EXPECT_EQ(s_arrMidiNoteName[c.n], c.name) << c.n;
}
