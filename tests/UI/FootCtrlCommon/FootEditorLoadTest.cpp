// Loading the image: a combo box whose index the load changes writes its
// byte back, nothing else writes; out-of-range bytes stay inside the tables;
// a read that fails leaves nothing to edit, write or export.
#include "UI/FootCtrlCommon/FootEditorFixture.h"
#include "UI/FootCtrlCommon/FootHelpTexts.h"

#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"
#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"

#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <random>

class FootEditorLoad : public CFootEditorTest
{
  protected:
    bool checked(const char* name) const { return widget<QAbstractButton>(name)->isChecked(); }
    QString text(const char* name) const { return widget<QLabel>(name)->text(); }
    int index(const char* name) const { return widget<QComboBox>(name)->currentIndex(); }
};

TEST_F(FootEditorLoad, FourSwitchWritesBackOnlyCombosTheLoadChanges)
{
    SImageBytes img;
    img.set(0, {15})                  // mode beyond the last: "Program change C"
        .set(2, {200, 1, 0, 0, 5, 0}) // keys A (none), B (0: unchanged), C
        .set(8, {134, 0, 130})        // key D and key I at their item counts
        .set(12, {5})                 // interface type beyond TRS-MIDI
        .set(13, {9})                 // switch A's mode beyond the last
        .set(1842, {40})
        .set(1846, {33})
        .set(1854, {34});
    openWith(FOOT, img.bytes);
    makeEditor(FOOT, true);
    // The read, then the combo boxes in the order the load shows them.
    EXPECT_EQ(written(),
              (std::vector<SRange>{{2, 1}, {6, 1}, {8, 1}, {10, 1}, {1842, 1}, {1846, 1}, {1854, 1}}));
    // clang-format off
    expectDeviceBytes({{2, 255}, {6, 5}, {8, 255}, {10, 255}, {1842, 255}, {1846, 33}, {1854, 255},
                       {0, 15} /* radios write nothing */});
    // clang-format on
    EXPECT_EQ(index("m_customModeA"), -1);
    EXPECT_EQ(index("m_customModeB"), 0);
    EXPECT_EQ(index("m_customModeC"), 5);
    EXPECT_TRUE(checked("m_visualA"));
    EXPECT_FALSE(checked("m_visualB"));

    EXPECT_TRUE(checked("m_radioMode12"));
    EXPECT_EQ(widget<QAbstractButton>("m_radioMode12")->text(), "Program change C");
    EXPECT_EQ(text("m_txtModeExplain"), FOOT_MODE_HELP_TEXTS[11]);
    EXPECT_TRUE(checked("m_radoTrsMidi"));
    EXPECT_TRUE(checked("m_radioSwitchMode5"));
    EXPECT_EQ(text("m_txtFootSwitchModeExplain"), SWITCH_MODE_HELP_TEXTS[4]);
    EXPECT_TRUE(shown("m_groupBankB"));
    EXPECT_TRUE(shown("m_maskCustomMode"));
    EXPECT_FALSE(shown("m_groupCustomMode"));
    EXPECT_FALSE(shown("m_groupCustomKeyboard"));
    EXPECT_FALSE(shown("m_groupInterface"));
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(reads(),
              (std::vector<SRead>{{FLASH_TYPE_CTRL_PANEL, 0, 1009}, {FLASH_TYPE_CTRL_PANEL, 1009, 849}}));
}

TEST_F(FootEditorLoad, ExtendedWritesBackCombosInTheOrderItShowsThem)
{
    SImageBytes img;
    img.set(0, {11})
        .set(4, {200})
        .set(6, {0})
        .set(8, {7})
        .set(10, {134})
        .set(12, {130})
        .set(23640, {9})                    // advanced group beyond the last
        .set(23641, {2})                    // custom keyboard group 3
        .set(13461, {63, 63, 200})          // its key A: equal modifiers, key beyond F12
        .set(13509, {1, 12, 64, 40, 5, 7}); // mix pedal A: keyboard, turner 12, shift, 40, key 5, mode 7
    openWith(PLUS, img.bytes);
    makeEditor(PLUS, true);
    // clang-format off
    EXPECT_EQ(written(), (std::vector<SRange>{
        {13511, 1}, {13513, 1},               // the mix pedal's keyboard view
        {4, 1}, {8, 1}, {10, 1}, {12, 1},     // custom-mode keys
        {23641, 1},                           // custom keyboard group
        {13461, 1}, {13462, 1}, {13463, 1},   // its key A
        {13510, 1},                           // the mix pedal's turner
        {23640, 1},                           // advanced group
    }));
    // clang-format on
    // Of equal modifiers the first goes back to null; a modifier of 40 shows
    // null and stays.
    // clang-format off
    expectDeviceBytes({{4, 255}, {8, 7}, {10, 255}, {12, 255}, {23641, 2}, {13461, 0}, {13462, 63}, {13463, 62},
                       {13511, 64}, {13512, 40}, {13510, 9}, {23640, 7}});
    // clang-format on
    EXPECT_EQ(index("m_customKeyComboC"), 62);
    EXPECT_EQ(widget<QComboBox>("m_customKeyComboC")->currentText(), "F12");
    EXPECT_EQ(widget<QComboBox>("m_mixKeyTunerCombo")->currentText(), "Vol+");
    EXPECT_EQ(widget<QComboBox>("m_mixKeyBoardB")->currentText(), "null");
    EXPECT_TRUE(checked("m_radiokeyboard"));
    EXPECT_TRUE(shown("m_mixKeyBoardDialog"));
    EXPECT_FALSE(shown("m_mixKeyTunerDialog"));
    EXPECT_FALSE(shown("m_groupBankA"));
    EXPECT_FALSE(shown("m_maskCustomMode"));
    EXPECT_TRUE(checked("m_radioSwitchMode5"));
    EXPECT_EQ(text("m_txtFootSwitchModeExplain"), SWITCH_MODE_HELP_TEXTS[4]);
    EXPECT_EQ(prompts().messageCount(), 0);
}

// Group and mode bytes from the device beyond their tables select the last
// item and address records inside the image, for the radios and the help
// texts alike.
TEST_F(FootEditorLoad, OutOfRangeBytesStayInsideTheirTables)
{
    const struct
    {
        const char* name;
        SImageBytes image;
        const char* mode;
        int help;
        const char* switchMode;
        int switchHelp;
        std::vector<const char*> visible;
        std::vector<const char*> hidden;
        // clang-format off
    } cases[] = {
        {"speaker",              SImageBytes().set(0, {12}),                         "m_radioMode13", 12, "m_radioSwitchMode1", 0,
                                 {"m_maskCustomMode"}, {"m_groupCustomMode", "m_groupCustomKeyboard", "m_groupMixKey", "m_pcdisp"}},
        {"mode 200",             SImageBytes().set(0, {200}),                        "m_radioMode13", 12, "m_radioSwitchMode1", 0,
                                 {"m_maskCustomMode"}, {"m_groupCustomMode", "m_groupMixKey"}},
        {"advanced, group 255",  SImageBytes().set(0, {3}).set(23640, {255}).set(93 + 7 * 1668, {255}),
                                                                                     "m_radioMode4",  3,  "m_radioSwitchMode5", 4,
                                 {"m_groupBankB", "m_advCustomGroup", "m_groupMaxCount15"}, {"m_maskCustomMode", "m_groupMixkeyType"}},
        {"advanced, mode 3",     SImageBytes().set(0, {3}).set(93, {3}),             "m_radioMode4",  3,  "m_radioSwitchMode4", 3,
                                 {"m_groupBankA"}, {"m_groupBankB"}},
        {"mix, group 200, kind 5", SImageBytes().set(0, {11}).set(23645, {200}).set(13509 + 5 * 1688, {5, 12, 0, 0, 0, 1}),
                                                                                     "m_radioMode12", 11, "m_radioSwitchMode2", 1,
                                 {"m_mixKeyTunerDialog", "m_groupMixKey"}, {"m_groupBankA", "m_groupBankB", "m_mixKeyBoardDialog", "m_radioFootSwitchA"}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openWith(PLUS, c.image.bytes);
        makeEditor(PLUS);
        EXPECT_TRUE(checked(c.mode));
        EXPECT_EQ(text("m_txtModeExplain"), FOOT_PLUS_MODE_HELP_TEXTS[c.help]);
        EXPECT_TRUE(checked(c.switchMode));
        EXPECT_EQ(text("m_txtFootSwitchModeExplain"), SWITCH_MODE_HELP_TEXTS[c.switchHelp]);
        for (const char* name : c.visible)
            EXPECT_TRUE(shown(name)) << name;
        for (const char* name : c.hidden)
            EXPECT_FALSE(shown(name)) << name;
        editor.reset();
    }
    // The last case's turner byte 12 shows "Vol+" and is written back as 9,
    // at the record of group 6.
    EXPECT_EQ(deviceBytes(13509 + 5 * 1688 + 1, 1)[0], 9);
}

TEST_F(FootEditorLoad, AFailedReadLeavesNothingToEditWriteOrExport)
{
    const struct
    {
        EEditor editor;
        int skip; // chunks read before the device stops answering
        std::vector<const char*> controls;
        // clang-format off
    } cases[] = {
        {FOOT, 0, {"m_radioMode10", "m_customModeA", "m_visualA", "m_btnBankAAdd", "m_radoTrsMidi", "m_btnInterface"}},
        {FOOT, 1, {"m_radioMode10", "m_listBankA"}},
        {PLUS, 0, {"m_export", "m_import", "m_radioMode4", "m_polarity", "m_channelAdd", "m_btnBankAAdd", "m_custom_keyA"}},
        {PLUS, 5, {"m_export", "m_import"}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(device_name(c.editor)) + " after " + std::to_string(c.skip) + " chunks");
        openWith(c.editor, SImageBytes().set(0, {3}).set(2, {9, 9, 9, 9}).bytes);
        prompts().reset();
        dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, c.skip, REQUEST_ATTEMPTS});
        makeEditor(c.editor);
        EXPECT_FALSE(editor->is_image_read());
        EXPECT_EQ(
            prompts().messages(),
            QStringList{"Read data failed ! The settings cannot be edited until they have been read from the "
                        "device."});
        for (const char* name : c.controls)
            EXPECT_FALSE(widget<QWidget>(name)->isEnabled()) << name;
        // Nothing of a partial read reaches the image.
        EXPECT_EQ(image(), std::vector<uint8_t>(image_size(c.editor), 0));
        // Whatever still reaches the handlers writes nothing.
        for (const char* name : c.controls)
            if (auto* b = qobject_cast<QAbstractButton*>(widget<QWidget>(name)))
                emit b->clicked(true);
        editor->addAMidiCode();
        editor->bankInterfaceRemoveAll();
        if (c.editor == PLUS)
            plus().onExportImage();
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(prompts().prompts().size(), 1u) << "no file dialog, no further box";
        editor.reset();
    }
}

// Any bytes from a device: every view and every control stays inside the
// image (the sanitizers watch the indexing), and what is written is what the
// image holds.
TEST_F(FootEditorLoad, RandomImagesKeepEveryAccessInsideTheImage)
{
    const char* const footClicks[] = {"m_radioFootSwitchB", "m_radioFootSwitchD", "m_radioMode10",
                                      "m_radioSwitchMode3", "m_btnBankAAdd",      "m_btnBankBAdd",
                                      "m_radioMode8",       "m_btnInterfaceAdd"};
    const char* const plusClicks[] = {"m_mix_key_D",        "m_radioMode12", "m_radioMidi",
                                      "m_btnBankBAdd",      "m_radoTurner",  "m_radiokeyboard",
                                      "m_custom_keyC",      "m_radioMode4",  "m_radioFootSwitchD",
                                      "m_radioSwitchMode5", "m_btnBankAAdd", "m_channelAdd"};
    std::mt19937 random(20240611);
    for (EEditor e : {FOOT, PLUS})
    {
        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE(std::string(device_name(e)) + " round " + std::to_string(round));
            std::vector<uint8_t> bytes(image_size(e));
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            // Some rounds with small bytes, where modes and groups are in range.
            if (round % 2 == 1)
                for (uint8_t& b : bytes)
                    b = uint8_t(b % 13);
            openWith(e, bytes);
            makeEditor(e, true);
            ASSERT_TRUE(editor->is_image_read());
            if (e == FOOT)
                for (const char* name : footClicks)
                    click(name);
            else
                for (const char* name : plusClicks)
                    click(name);
            const std::vector<uint8_t> mine = image();
            for (const SRange& r : written())
            {
                ASSERT_LE(uint64_t(r.offset) + r.length, image_size(e));
                EXPECT_EQ(deviceBytes(r.offset, r.length),
                          std::vector<uint8_t>(mine.begin() + r.offset, mine.begin() + r.offset + r.length))
                    << "range at " << r.offset;
            }
            editor.reset();
        }
    }
}
