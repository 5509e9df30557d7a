/*
 * Runs the ZERE helpers against worked values: version texts, checksums, message boxes, paths,
 * files, settings, random numbers, sleeping and the wave format record. The tests read the texts
 * of message boxes from one shared prompt recorder and set Yes or No answers on it beforehand; the
 * fixture empties it before each test. The file tests work in a temporary folder owned by the
 * fixture object, which gtest creates anew for each test.
 */
#include "support/PromptRecorder.h"

#include "Wave/WaveFormatex.h"
#include "ZERE/GeneralFunctions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

class GeneralFunctions : public ::testing::Test
{
  protected:
    void SetUp() override { CPromptRecorder::instance().reset(); }
    CPromptRecorder& prompts() { return CPromptRecorder::instance(); }
    QTemporaryDir dir;
};

TEST_F(GeneralFunctions, VersionTextsBothWays)
{
    EXPECT_EQ(ZERE::convert_version_to_str(0x010203), "1.2.3");
    EXPECT_EQ(ZERE::convert_version_to_str(0xAB010203), "1.2.3"); // top byte not shown
    // With fewer than three parts the last one still lands in the lowest byte. "1.300" is 0x100 |
    // 0x12C = 0x12C, since bit 8 of 300 falls on the 1; a sum would give 0x22C. Empty or
    // non-numeric parts count as 0.
    struct
    {
        const char* text;
        DWORD value;
        // clang-format off
    } cases[] = {
        {"1.2.3", 0x010203},
        {"1.300", 0x12C}, // parts are ORed in, not added
        {"2..5", 0x020005},
        {"x.1", 0x01},
        {"", 0},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(ZERE::convert_str_to_version(c.text), c.value) << c.text;
}

TEST_F(GeneralFunctions, ChecksumsAndBitSplit)
{
    BYTE bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // Words are read low byte first: 0x0201 + 0x0403 = 0x0604.
    EXPECT_EQ(ZERE::GetChecksumByWord(bytes, 4), 0x0604u);
    EXPECT_EQ(ZERE::GetChecksumByWord(bytes, 6), 0x0201u + 0x0403u + 0x0605u);
    EXPECT_EQ(ZERE::GetChecksumByWord(bytes, 0), 0u);
    // An odd length ends on a half word whose high byte is 0; the buffers hold
    // exactly n bytes, so a read past them stops the sanitizer build.
    // clang-format off
    const struct { std::vector<BYTE> data; UINT sum; } odd[] = {
        {{0x01}, 0x0001u},
        {{0x01, 0x02, 0x03}, 0x0201u + 0x0003u},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFu + 0xFFFFu + 0x00FFu},
    };
    // clang-format on
    for (const auto& c : odd)
    {
        std::unique_ptr<BYTE[]> exact(new BYTE[c.data.size()]);
        std::copy(c.data.begin(), c.data.end(), exact.get());
        EXPECT_EQ(ZERE::GetChecksumByWord(exact.get(), int(c.data.size())), c.sum) << c.data.size();
    }
    EXPECT_EQ(ZERE::GetChecksumByByte(bytes, 6), 21u);
    EXPECT_EQ(ZERE::GetChecksumByByte(bytes, 0), 0u);
    // A negative length counts as empty instead of turning into a huge unsigned one.
    EXPECT_EQ(ZERE::GetChecksumByByte(bytes, -3), 0u);

    BYTE out[2];
    ZERE::bit8ToBitN(0xB5, 3, out);
    // The split counts from the top: 0xB5 is 101 10101 in binary, so the upper 3 bits give 5 and
    // the lower 5 bits give 0x15.
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 0x15);
}

TEST_F(GeneralFunctions, MessageBoxesShowTheirTextUnderMessage)
{
    ZERE::AfxMessageBox(42);
    ZERE::AfxMessageBox("Data length error,need %d bytes,got %d bytes", 1024, 7);
    // An outside text is never a format: percent signs stay as they are.
    ZERE::AfxMessageBox(QString("file %s 100%.wav"));
    // ASSERT, since the lines below index up to messages()[2] and would read past the end of a
    // shorter list.
    ASSERT_EQ(prompts().messageCount(), 3);
    EXPECT_EQ(prompts().messages()[0], "42");
    EXPECT_EQ(prompts().messages()[1], "Data length error,need 1024 bytes,got 7 bytes");
    EXPECT_EQ(prompts().messages()[2], "file %s 100%.wav");
    EXPECT_EQ(prompts().prompts()[0].strTitle, "Message");
    EXPECT_EQ(prompts().prompts()[0].nButtons, ZERE::BUTTON_OK);
}

TEST_F(GeneralFunctions, YesNoQuestionReturnsTheAnswer)
{
    prompts().answerYes();
    EXPECT_TRUE(ZERE::AskYesNo(nullptr, "Title", "Sure?"));
    prompts().answerNo();
    EXPECT_FALSE(ZERE::AskYesNo(nullptr, "Title", "Sure?"));
    // No new answer is set before this third question, and it must still come back as false.
    EXPECT_FALSE(ZERE::AskYesNo(nullptr, "Title", "Unanswered means No"));
}

TEST_F(GeneralFunctions, FoldersOfPaths)
{
    // The folder keeps its trailing slash in both overloads, so a file name can be appended
    // directly.
    EXPECT_EQ(ZERE::get_folder_from_path("/tmp/some/file.wav"), "/tmp/some/");
    QString folder;
    ZERE::get_folder_from_path("/a/b.bin", folder);
    EXPECT_EQ(folder, "/a/");
}

TEST_F(GeneralFunctions, ReadFileReportsShortReadsAndMissingFiles)
{
    const QString path = dir.filePath("data.bin");
    ASSERT_TRUE(ZERE::WriteFile(path, "abcdef", 6));

    BYTE buf[8] = {};
    EXPECT_TRUE(ZERE::ReadFile(path, 2, 4, buf));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 4), "cdef");
    // The arguments are offset, then length: from offset 2 the 6-byte file has only 4 bytes left,
    // so asking for 5 must fail.
    EXPECT_FALSE(ZERE::ReadFile(path, 2, 5, buf)); // one byte short
    EXPECT_EQ(ZERE::ReadFile(path), QByteArray("abcdef"));

    EXPECT_FALSE(ZERE::ReadFile(dir.filePath("missing.bin"), 0, 1, buf));
    EXPECT_EQ(prompts().lastMessage(), "Open file 'missing.bin' failed, it may be occupied by other process");
}

TEST_F(GeneralFunctions, WriteFileReplacesWholeOrLeavesTheOldFile)
{
    const QString path = dir.filePath("image.bin");
    ASSERT_TRUE(ZERE::WriteFile(path, "old contents", 12));
    // The second text is shorter on purpose: if the file were overwritten without being cut, the
    // tail of "old contents" would follow "new".
    ASSERT_TRUE(ZERE::WriteFile(path, "new", 3));
    EXPECT_EQ(ZERE::ReadFile(path), QByteArray("new"));

    // A folder that does not exist: nothing written, the error box names the file.
    EXPECT_FALSE(ZERE::WriteFile(dir.filePath("nope/out.bin"), "x", 1));
    EXPECT_EQ(prompts().lastMessage(), "Open file 'out.bin' failed, it may be occupied by other process");
    EXPECT_EQ(ZERE::ReadFile(path), QByteArray("new"));
}

TEST_F(GeneralFunctions, SettingsRoundTrip)
{
    ZERE::writeConfig("/Config/ConvIRDir", "/home/user/irs/");
    EXPECT_EQ(ZERE::readConfig("/Config/ConvIRDir"), "/home/user/irs/");
    // A missing key reads as an empty text here, while read_config below returns the default
    // passed by its caller.
    EXPECT_EQ(ZERE::readConfig("/Config/Missing"), "");
    ZERE::write_config("/Config/Count", 7);
    EXPECT_EQ(ZERE::read_config("/Config/Count", 0).toInt(), 7);
    EXPECT_EQ(ZERE::read_config("/Config/Other", 5).toInt(), 5);
    EXPECT_TRUE(QFile::exists(ZERE::GetConfigPath()));
}

TEST_F(GeneralFunctions, RandomWordsSpreadOverAllBits)
{
    // Block allocation draws from these: every bit must be about as often set
    // as clear (bit 15 included).
    const int draws = 20000;
    int ones[16] = {};
    for (int i = 0; i < draws; ++i)
    {
        const WORD w = ZERE::get_random_word();
        for (int b = 0; b < 16; ++b)
            ones[b] += (w >> b) & 1;
    }
    for (int b = 0; b < 16; ++b)
    {
        // With 20000 draws a fair bit is set about 10000 times, with a standard deviation near 71.
        // The limits of 9000 and 11000 lie some 14 deviations away, so chance alone will
        // practically never fail this, while a bit that is stuck always does.
        EXPECT_GT(ones[b], draws * 45 / 100) << "bit " << b;
        EXPECT_LT(ones[b], draws * 55 / 100) << "bit " << b;
    }
    // Two fair 32-bit draws are equal once in about four billion runs.
    EXPECT_NE(ZERE::get_random_dword(), ZERE::get_random_dword());
}

TEST_F(GeneralFunctions, SleepWaitsOrCallsTheHook)
{
    QElapsedTimer t;
    t.start();
    ZERE::Sleep(5);
    EXPECT_GE(t.elapsed(), 5);

    UINT asked = 0;
    // The hook adds up the requested milliseconds and returns at once, so the 30-second sleep
    // below costs no real time. The previous hook is kept to be put back.
    ZERE::SleepHook old = ZERE::SetSleepHook([&](UINT ms) { asked += ms; });
    t.restart();
    ZERE::Sleep(30000);
    EXPECT_LT(t.elapsed(), 10000) << "the hook waits, not the clock";
    EXPECT_EQ(asked, 30000u);
    // The hook refers to the local variable asked, so it must not outlive this test. The checks
    // above are EXPECTs, so a failure there still gets to this line.
    ZERE::SetSleepHook(old);
}

TEST_F(GeneralFunctions, WaveFormatRecord)
{
    SWaveFormatex fmt{};
    ZERE::get_wave_format_ex(2, 44100, 24, fmt);
    EXPECT_EQ(fmt.wFormatTag, 1);
    EXPECT_EQ(fmt.nChannels, 2);
    // 2 channels × 24 bits / 8 = 6 bytes per frame, which the byte rate below multiplies by 44100.
    EXPECT_EQ(fmt.nBlockAlign, 6);
    EXPECT_EQ(fmt.nAvgBytesPerSec, 44100u * 6);
    EXPECT_EQ(fmt.wBitsPerSample, 24);
    EXPECT_EQ(fmt.cbSize, 18);
}
