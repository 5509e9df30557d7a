/*
 * Checks the MIDI bank image and its helpers without a device or a dialog: sealing a body into an
 * image, validating and unpacking one, the config file round trip, the output paths and the rules
 * for what a page offers. Expected images come from BankImageByHand, so a mistake in the sealing
 * code cannot confirm itself. Bodies are plain byte vectors viewed as TMidiBankBody through casts,
 * which lets a test compare whole bodies, reserved bytes included.
 */
#include "UI/Dialog/MidiEdit/Data/MidiBankConfig.h"

#include "support/PromptRecorder.h"
#include "UI/MidiEdit/Data/BankTestBytes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

Bytes body_filled(BYTE value)
{
    return Bytes(MIDI_BANK_BODY_SIZE, value);
}

// A body whose bytes differ from each other, so a shifted copy shows.
Bytes body_pattern()
{
    Bytes body(MIDI_BANK_BODY_SIZE);
    // The factor 7 is odd, so the low byte takes all 256 values before it repeats: 3, 10, 17 and
    // so on. A copy shifted by one byte, or by 12 for a header left in, differs at every position.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = BYTE(i * 7 + 3);
    return body;
}

// A view, not a copy: the vector must hold MIDI_BANK_BODY_SIZE bytes and must outlive the
// reference without being resized.
const TMidiBankBody& as_body(const Bytes& bytes)
{
    return *reinterpret_cast<const TMidiBankBody*>(bytes.data());
}

Bytes sealed(const Bytes& body)
{
    const QByteArray image = midi_bank_sealed_bytes(as_body(body));
    return Bytes(image.begin(), image.end());
}

class MidiBankConfigTest : public ::testing::Test
{
  protected:
    // The recorder is one instance for the whole process; messages left by an earlier test would
    // otherwise be counted here.
    void SetUp() override { CPromptRecorder::instance().reset(); }
    void TearDown() override { CPromptRecorder::instance().reset(); }
    QTemporaryDir dir;
};
} // namespace

TEST_F(MidiBankConfigTest, SealingWritesMagicChecksumAndZeroWordBeforeTheBody)
{
    struct SCase
    {
        const char* name;
        Bytes body;
        Bytes header;
    };
    // With just the two outermost bytes set, the sum 1 + 2 = 3 shows that both ends of the body
    // are added.
    Bytes twoBytes = body_filled(0);
    twoBytes.front() = 1;
    twoBytes.back() = 2;
    // clang-format off
    const SCase cases[] = {
        {"all zero",          body_filled(0),    {0x46, 0x43, 0x44, 0x4D, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
        // 2415 x 255 = 615,825 = 0x00096591, the largest sum a body can give
        {"all 0xFF",          body_filled(0xFF), {0x46, 0x43, 0x44, 0x4D, 0x91, 0x65, 0x09, 0x00, 0, 0, 0, 0}},
        {"first and last",    twoBytes,          {0x46, 0x43, 0x44, 0x4D, 0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes image = sealed(c.body);
        // 12 header bytes and 7 pages of 345 bytes: 12 + 2415 = 2427. The size must hold before
        // the iterators below are formed.
        ASSERT_EQ(image.size(), size_t(2427));
        EXPECT_EQ(Bytes(image.begin(), image.begin() + 12), c.header);
        EXPECT_EQ(Bytes(image.begin() + 12, image.end()), c.body);
        EXPECT_TRUE(midi_bank_image_is_valid(image.data(), qint64(image.size())));
    }
}

TEST_F(MidiBankConfigTest, ValidationTakesTheWholeBodyOrNothing)
{
    const Bytes body = body_pattern();
    const UINT sum = BankByteSum(body);
    // 573 extra bytes make 2427 + 573 = 3000. Their sum is not zero, so counting them in the
    // checksum would make the valid start fail.
    Bytes longer = BankImageByHand(body, sum);
    for (int i = 0; i < 573; ++i)
        longer.push_back(BYTE(0xE0 + i));
    Bytes wrongMagic = BankImageByHand(body, sum);
    wrongMagic[3] = 0x4E;
    Bytes swappedMagic = BankImageByHand(body, sum);
    std::reverse(swappedMagic.begin(), swappedMagic.begin() + 4);
    Bytes short2426 = BankImageByHand(body, sum);
    short2426.pop_back();

    // The all-zero file has a matching checksum, since a zero body sums to 0; the magic alone
    // rejects it.
    struct SCase
    {
        const char* name;
        Bytes image;
        bool valid;
    };
    // clang-format off
    const SCase cases[] = {
        {"exact image",                    BankImageByHand(body, sum),              true},
        {"reserved word not zero",         BankImageByHand(body, sum, 0xDEADBEEF),  true},
        {"3000 bytes, valid start",        longer,                           true},
        {"2426 bytes",                     short2426,                        false},
        {"empty",                          {},                               false},
        {"checksum one more",              BankImageByHand(body, sum + 1),          false},
        {"checksum one less",              BankImageByHand(body, sum - 1),          false},
        {"wrong magic byte",               wrongMagic,                       false},
        {"magic in the other byte order",  swappedMagic,                     false},
        {"all zero file",                  Bytes(2427, 0x00),                false},
        {"all 0xFF file",                  Bytes(2427, 0xFF),                false},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(midi_bank_image_is_valid(c.image.data(), qint64(c.image.size())), c.valid);
        // The 0xAB fill tells a refused image from a half-copied one: on failure the target must
        // still hold it in all 2415 bytes.
        Bytes taken = body_filled(0xAB);
        auto& target = *reinterpret_cast<TMidiBankBody*>(taken.data());
        EXPECT_EQ(midi_bank_take_body(c.image.data(), qint64(c.image.size()), target), c.valid);
        EXPECT_EQ(taken, c.valid ? body : body_filled(0xAB));

        // A ".mcfg" file of these bytes follows the same rules.
        const QString path = dir.filePath("case.mcfg");
        WriteFileBytes(path, c.image);
        Bytes fromFile = body_filled(0xAB);
        EXPECT_EQ(read_midi_bank_file(path, *reinterpret_cast<TMidiBankBody*>(fromFile.data())),
                  c.valid ? MIDI_BANK_FILE_OK : MIDI_BANK_FILE_INVALID);
        EXPECT_EQ(fromFile, taken);
    }
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}

TEST_F(MidiBankConfigTest, ResealingAnImageWithAReservedWordClearsIt)
{
    const Bytes body = body_pattern();
    // The reserved word is outside both the checksum and the body, so it is lost once the body
    // alone is kept and sealed again.
    const Bytes image = BankImageByHand(body, BankByteSum(body), 0x01020304);
    Bytes taken = body_filled(0);
    ASSERT_TRUE(midi_bank_take_body(image.data(), qint64(image.size()),
                                    *reinterpret_cast<TMidiBankBody*>(taken.data())));
    EXPECT_EQ(sealed(taken), BankImageByHand(body, BankByteSum(body), 0));
}

TEST_F(MidiBankConfigTest, FieldsOutOfRangePassValidation)
{
    Bytes body = body_filled(0);
    auto& pages = *reinterpret_cast<TMidiBankBody*>(body.data());
    // Type 2 is a known type, but one JUMP does not offer. The other values lie beyond what the
    // editor can show: channel 16 after 0 to 15, value1 200 beyond 127, step 4 after 0 to 3, mode
    // 2 after 0 and 1.
    pages[MIDI_BANK_PAGE_JUMP].entries[4].type = BANK_ENTRY_BANK_STEP;
    pages[MIDI_BANK_PAGE_BIFX].channel = 16;
    pages[MIDI_BANK_PAGE_KMPA].entries[7].value1 = 200;
    pages[MIDI_BANK_PAGE_U1].bankMoveStep = 4;
    pages[MIDI_BANK_PAGE_U2].bankSwitchMode = 2;
    // the same bytes by their image offsets
    const Bytes image = sealed(body);
    // Offsets are 12 + 345 * page + the place in the page. KMPA is page 2 and starts at 702, so
    // value1 of slot 7 sits at 702 + 112 + 2 = 816.
    EXPECT_EQ(image[12 + 4 * 16], 2);
    EXPECT_EQ(image[357 + 320], 16);
    EXPECT_EQ(image[702 + 7 * 16 + 2], 200);
    EXPECT_EQ(image[1737 + 321], 4);
    EXPECT_EQ(image[2082 + 322], 2);
    EXPECT_TRUE(midi_bank_image_is_valid(image.data(), qint64(image.size())));
}

TEST_F(MidiBankConfigTest, ConfigFileRoundTripGivesTheSealedImage)
{
    const QString path = dir.filePath("bank.mcfg");
    const Bytes body = body_pattern();
    ASSERT_TRUE(write_midi_bank_file(path, as_body(body)));
    // Looking at the raw file pins the format on disk; the read back alone would also pass if
    // writer and reader shared a mistake.
    EXPECT_EQ(ReadFileBytes(path), BankImageByHand(body, BankByteSum(body)));

    Bytes back = body_filled(0);
    EXPECT_EQ(read_midi_bank_file(path, *reinterpret_cast<TMidiBankBody*>(back.data())), MIDI_BANK_FILE_OK);
    EXPECT_EQ(back, body);
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}

TEST_F(MidiBankConfigTest, MissingConfigFileShowsTheOpenMessage)
{
    Bytes target = body_filled(0xAB);
    EXPECT_EQ(
        read_midi_bank_file(dir.filePath("absent.mcfg"), *reinterpret_cast<TMidiBankBody*>(target.data())),
        MIDI_BANK_FILE_OPEN_FAILED);
    EXPECT_EQ(target, body_filled(0xAB));
    EXPECT_EQ(CPromptRecorder::instance().messages(),
              QStringList{"Open file 'absent.mcfg' failed, it may be occupied by other process"});
}

TEST_F(MidiBankConfigTest, OutputFilesGoToTheResourceFolderOrTheDataFolder)
{
    const QString previous = ZERE::GetAppDir();
    const QString resources = dir.filePath("Resources");
    // Asserted before an override is set, so a failure here leaves the application folder as it
    // was.
    ASSERT_TRUE(QDir().mkpath(resources));

    ZERE::SetAppDirOverride(resources);
    EXPECT_EQ(midi_bank_output_path(MIDI_BANK_COPY_FILE), resources + "/MidiConfig.bin");

    // Qt's test locations keep the user's own data folder out of the test.
    QStandardPaths::setTestModeEnabled(true);
    // This folder is not created, which is what sends the path to the data folder.
    ZERE::SetAppDirOverride(dir.filePath("missing"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(midi_bank_output_path(MIDI_BANK_DUMP_FILE), data + "/MidiBankPack.bin");
    EXPECT_TRUE(QDir(data).exists());

    // Both settings outlive the test object, so they are put back for the tests that follow.
    QStandardPaths::setTestModeEnabled(false);
    ZERE::SetAppDirOverride(previous);
}

TEST_F(MidiBankConfigTest, PagesOfferTheirSlotsInListOrder)
{
    // -1 and 7 lie just outside the seven pages 0 to 6 and give an empty list.
    struct SCase
    {
        int page;
        std::vector<int> offered;
        bool bankSettings;
    };
    // clang-format off
    const SCase cases[] = {
        {-1,                   {},                       false},
        {MIDI_BANK_PAGE_JUMP,  {4, 7},                   false},
        {MIDI_BANK_PAGE_ATOM,  {4, 7},                   false},
        {MIDI_BANK_PAGE_U1,    {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {MIDI_BANK_PAGE_U2,    {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {7,                    {},                       false},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(midi_bank_offered_slots(c.page), c.offered);
        EXPECT_EQ(midi_bank_page_has_bank_settings(c.page), c.bankSettings);
    }
    // Slot numbers index the name table, so the 4 and 7 offered by the first pages are these two
    // names.
    EXPECT_EQ(s_arrEntryName[4], "Switch E");
    EXPECT_EQ(s_arrEntryName[7], "Expression Pedal");
}

TEST_F(MidiBankConfigTest, EntryTypeDecidesWhichFieldsAreOffered)
{
    struct SCase
    {
        int type;
        bool toggled;
        bool id, value1, toggle, value2;
    };
    // clang-format off
    const SCase cases[] = {
        {BANK_ENTRY_CC,        false, true,  true,  true,  false},
        {BANK_ENTRY_CC,        true,  true,  true,  true,  true},
        {BANK_ENTRY_PC,        false, false, true,  true,  false},
        {BANK_ENTRY_PC,        true,  false, true,  true,  true},
        {BANK_ENTRY_BANK_STEP, true,  false, false, false, false},
        {-1,                   false, true,  true,  true,  false}, // no selection reads as "CC#"
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << (c.toggled ? " toggled" : ""));
        // The toggle matters to value2 alone, and for a bank step not even a set toggle brings
        // value2 up.
        const SMidiBankEntryView v = midi_bank_entry_view(c.type, c.toggled);
        EXPECT_EQ(v.bId, c.id);
        EXPECT_EQ(v.bValue1, c.value1);
        EXPECT_EQ(v.bToggle, c.toggle);
        EXPECT_EQ(v.bValue2, c.value2);
    }
}

TEST_F(MidiBankConfigTest, ToggleChangesOnlyBitZeroOfTheFlags)
{
    SMidiBankEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    // 0xA4 is 1010 0100: bit 0 is clear and three others are set. Toggle on gives 0xA5 and off
    // gives 0xA4 again, so the other bits are kept both ways.
    entry.flags = 0xA4;
    EXPECT_FALSE(midi_bank_entry_toggled(entry));
    midi_bank_set_toggle(entry, true);
    EXPECT_EQ(entry.flags, 0xA5);
    EXPECT_TRUE(midi_bank_entry_toggled(entry));
    midi_bank_set_toggle(entry, false);
    EXPECT_EQ(entry.flags, 0xA4);
}
