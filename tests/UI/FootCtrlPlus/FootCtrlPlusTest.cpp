// The extended foot controller's editor: the advanced switches,
// custom keyboard keys, mix keys and ".fcp" preset files.
#include "UI/FootCtrlCommon/FootEditorFixture.h"

#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class FootCtrlPlus : public CFootEditorTest
{
  protected:
    bool checked(const char* name) const { return widget<QAbstractButton>(name)->isChecked(); }
    QString current(const char* name) const { return widget<QComboBox>(name)->currentText(); }
};

TEST_F(FootCtrlPlus, TheAdvancedEditorFollowsGroupAndSwitch)
{
    SImageBytes img;
    img.set(23640, {1})                               // group 2
        .set(93 + 1668 + 2 * 417, {3, 1, 2, 1, 5, 6}) // its switch C: long step, one entry
        .set(93 + 1668, {1});                         // its switch A: two banks
    openWith(PLUS, img.bytes);
    makeEditor(PLUS);
    click("m_radioFootSwitchC");
    EXPECT_TRUE(writes().empty());
    click("m_radioMode4");
    EXPECT_TRUE(checked("m_radioSwitchMode4"));
    EXPECT_FALSE(shown("m_groupBankB"));
    EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  3  CC  5  6"});
    click("m_radioFootSwitchA");
    EXPECT_TRUE(checked("m_radioSwitchMode2"));
    EXPECT_TRUE(shown("m_groupBankB"));
    EXPECT_TRUE(lines("m_listBankA").isEmpty());
    // Another group: its switch A.
    dev->clearLog();
    choose("m_advCustomGroup", 0);
    EXPECT_EQ(written(), (std::vector<SRange>{{23640, 1}}));
    EXPECT_TRUE(checked("m_radioSwitchMode1"));
    EXPECT_FALSE(shown("m_groupBankB"));
}

TEST_F(FootCtrlPlus, CustomKeysRefuseEqualModifiers)
{
    // Group 1, key A: modifier 2 "ctrl".
    openWith(PLUS, SImageBytes().set(0, {10}).set(13437, {0, 63, 4}).bytes);
    makeEditor(PLUS);
    click("m_custom_keyA");
    EXPECT_TRUE(shown("m_customKeyDialog"));
    EXPECT_EQ(current("m_customKeyComboB"), "ctrl");
    EXPECT_EQ(current("m_customKeyComboC"), "D");
    choose("m_customKeyComboA", 1); // ctrl
    EXPECT_EQ(current("m_customKeyComboA"), "null");
    EXPECT_EQ(written(), (std::vector<SRange>{{13437, 1}}));
    EXPECT_EQ(deviceBytes(13437, 2), (std::vector<uint8_t>{0, 63}));
    // Another modifier, and "null" for the other one, are taken.
    choose("m_customKeyComboA", 4); // win/command
    choose("m_customKeyComboB", 0);
    EXPECT_EQ(deviceBytes(13437, 2), (std::vector<uint8_t>{66, 0}));
    EXPECT_EQ(written().size(), 3u);

    // Key B while the pop-up shows key A closes it; B again opens it with B.
    click("m_custom_keyB");
    EXPECT_FALSE(shown("m_customKeyDialog"));
    click("m_custom_keyB");
    EXPECT_TRUE(shown("m_customKeyDialog"));
    EXPECT_EQ(current("m_customKeyComboA"), "null");
    EXPECT_EQ(current("m_customKeyComboC"), "null");
    click("m_customKeyClose");
    EXPECT_FALSE(shown("m_customKeyDialog"));
}

TEST_F(FootCtrlPlus, MixKeyKindsAndTheirViews)
{
    // Mix group 1: pedal A custom MIDI with one entry, pedal B keyboard, pedal C turner.
    SImageBytes img;
    img.set(0, {11})
        .set(13509, {0, 0, 0, 0, 0, 2, 1, 0, 0, 9, 9})
        .set(13509 + 422, {1, 0, 63, 65, 34, 0})
        .set(13509 + 2 * 422, {2, 8, 0, 0, 0, 0});
    openWith(PLUS, img.bytes);
    makeEditor(PLUS);
    EXPECT_TRUE(checked("m_radioMidi"));
    EXPECT_TRUE(shown("m_groupBankB"));
    EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  1  PC  9  9"});
    click("m_mix_key_B");
    EXPECT_TRUE(checked("m_radiokeyboard"));
    EXPECT_TRUE(shown("m_mixKeyBoardDialog"));
    EXPECT_FALSE(shown("m_groupBankA"));
    EXPECT_EQ(current("m_mixKeyBoardA"), "ctrl");
    EXPECT_EQ(current("m_mixKeyBoardB"), "alt");
    EXPECT_EQ(current("m_mixKeyBoardC"), "Enter");
    click("m_mix_key_C");
    EXPECT_TRUE(checked("m_radoTurner"));
    EXPECT_TRUE(shown("m_mixKeyTunerDialog"));
    EXPECT_FALSE(shown("m_mixKeyBoardDialog"));
    EXPECT_EQ(current("m_mixKeyTunerCombo"), "Vol-");
    // Showing a pedal writes again each byte whose combo box changes.
    EXPECT_EQ(written(), (std::vector<SRange>{{13933, 1}, {13934, 1}, {13935, 1}, {14354, 1}}));
    EXPECT_EQ(deviceBytes(13931, 5), (std::vector<uint8_t>{1, 0, 63, 65, 34}));
    // The equal-modifier rule holds for a pedal too.
    click("m_mix_key_B");
    choose("m_mixKeyBoardB", 1);
    EXPECT_EQ(current("m_mixKeyBoardB"), "null");
    EXPECT_EQ(deviceBytes(13509 + 422 + 2, 2), (std::vector<uint8_t>{63, 0}));
    // A kind radio turns pedal B into custom MIDI.
    dev->clearLog();
    click("m_radioMidi");
    EXPECT_EQ(written(), (std::vector<SRange>{{13509 + 422, 1}}));
    EXPECT_TRUE(shown("m_groupBankA"));
    EXPECT_FALSE(shown("m_groupBankB"));
}

// ---- preset files -------------------------------------------------------------------

namespace
{
// An image whose shown values are within their lists, so that showing it
// writes back nothing that differs; everything else is a pattern.
std::vector<uint8_t> presetImage(uint8_t seed)
{
    SImageBytes img;
    for (size_t i = 0; i < img.bytes.size(); ++i)
        img.bytes[i] = uint8_t(i * 31 + seed);
    img.set(0, {3, 1, 5, 1, 10, 0, 20, 1, 30, 0, 40}).set(12, {100}).set(23637, {3, 4, 5, 2, 1, 1, 0, 1, 3});
    std::fill(img.bytes.begin() + 13, img.bytes.begin() + 93, 0);
    img.set(13, {1, 0, 4, 0, 127});
    const uint32_t adv = 93 + 2 * 1668; // group 3, switch A
    std::fill(img.bytes.begin() + adv, img.bytes.begin() + adv + 161, 0);
    img.set(adv, {1, 1, 0, 1, 7, 7});
    img.set(13437 + 12, {63, 64, 5});              // custom keyboard group 2, key A
    img.set(13509 + 3 * 1688, {0, 3, 0, 0, 7, 2}); // mix group 4, pedal A
    return img.bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(FootCtrlPlus, ExportThenImportRestoresTheImage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("live.fcp");
    openWith(PLUS, presetImage(7));
    makeEditor(PLUS);
    const std::vector<uint8_t> exported = image();
    prompts().answerFile(path);
    click("m_export");
    EXPECT_EQ(prompts().lastMessage(), "Export success!");
    const QByteArray file = fileBytes(path);
    ASSERT_EQ(file.size(), 23646);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), exported);
    EXPECT_EQ(ZERE::readConfig(PRESET_EXPORT_DIR_KEY), ZERE::get_folder_from_path(path));
    EXPECT_TRUE(writes().empty());
    editor.reset();

    // Another device image, then the file.
    openWith(PLUS, presetImage(99));
    makeEditor(PLUS);
    prompts().reset();
    prompts().answerFile(path);
    click("m_import");
    EXPECT_EQ(prompts().messages(), QStringList{"Import success!"});
    EXPECT_EQ(image(), exported);
    EXPECT_EQ(deviceBytes(0, 23646), exported);
    ASSERT_FALSE(written().empty());
    EXPECT_EQ(written().front(), (SRange{0, 23646}));
    EXPECT_EQ(ZERE::readConfig(PRESET_IMPORT_DIR_KEY), ZERE::get_folder_from_path(path));
    EXPECT_TRUE(checked("m_radioMode4"));
    EXPECT_EQ(current("m_advCustomGroup"), "3");
    EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  1  CC  7  7"});
}

TEST_F(FootCtrlPlus, AnImportOfAnotherSizeIsRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    openWith(PLUS, presetImage(7));
    makeEditor(PLUS);
    const std::vector<uint8_t> before = image();
    const QString folder = ZERE::readConfig(PRESET_IMPORT_DIR_KEY);
    for (int size : {0, 100, 23645, 23647, 30000})
    {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QString("odd%1.fcp").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(size, '\x11')), size);
        f.close();
        prompts().reset();
        prompts().answerFile(path);
        click("m_import");
        EXPECT_EQ(prompts().messages(), QStringList{image_file_size_text(path, 23646)});
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(image(), before);
        EXPECT_EQ(ZERE::readConfig(PRESET_IMPORT_DIR_KEY), folder);
    }
}

TEST_F(FootCtrlPlus, FileFailuresAreReported)
{
    QTemporaryDir dir;
    openWith(PLUS, presetImage(7));
    makeEditor(PLUS);

    // Cancelled dialogs do nothing.
    click("m_export");
    click("m_import");
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_TRUE(writes().empty());

    // A file that cannot be written.
    const QString folder = ZERE::readConfig(PRESET_EXPORT_DIR_KEY);
    const QString blocked = dir.filePath("missing/folder/out.fcp");
    prompts().answerFile(blocked);
    click("m_export");
    EXPECT_FALSE(prompts().messages().contains("Export success!"));
    EXPECT_EQ(prompts().lastMessage(), "Export failed! The file 'out.fcp' could not be written completely.");
    EXPECT_FALSE(QFileInfo::exists(blocked));
    EXPECT_EQ(ZERE::readConfig(PRESET_EXPORT_DIR_KEY), folder);

    // A device that does not take the import: the view shows the file, no success.
    const QString good = dir.filePath("good.fcp");
    const std::vector<uint8_t> preset = presetImage(50);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(preset.data()), qint64(preset.size()));
    f.close();
    prompts().reset();
    dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE});
    prompts().answerFile(good);
    click("m_import");
    EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
    EXPECT_EQ(image(), preset);
}
