// The IR and EQ box's files: each exactly one device structure, both ways,
// and the factory file's size.
#include "support/PromptRecorder.h"

#include "UI/Dialog/IRBox/Data/IRBoxFiles.h"
#include "ZERE/GeneralFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Makes a file of any length without the writers under test. WriteOnly truncates, so one path can
// be used again for a shorter file, and the file is closed when f goes out of scope.
bool writeRaw(const QString& path, int size, char fill)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, fill)) == size;
}

// One file kind: its size and its reader and writer over a plain buffer.
struct SFileKind
{
    const char* name;
    UINT size;
    std::function<EImageFileResult(const QString&, BYTE*)> read;
    std::function<bool(const QString&, const BYTE*)> write;
};

// The cast to Record picks the read_image_file and write_image_file overload for that type. The
// buffer handed in must hold at least sizeof(Record) bytes, since neither lambda can check it.
template <class Record> SFileKind kind(const char* name)
{
    return SFileKind{name, UINT(sizeof(Record)),
                     [](const QString& p, BYTE* b)
                     { return read_image_file(p, *reinterpret_cast<Record*>(b)); },
                     [](const QString& p, const BYTE* b)
                     { return write_image_file(p, *reinterpret_cast<const Record*>(b)); }};
}

std::vector<BYTE> pattern(UINT n, int seed)
{
    std::vector<BYTE> v(n);
    // Adding i >> 8 makes each 256-byte page differ from the one before: with seed 1, byte 0 is 1
    // and byte 256 is 2. A block read from the wrong page therefore shows.
    for (UINT i = 0; i < n; ++i)
        v[i] = BYTE(i * 13 + UINT(seed) + (i >> 8));
    return v;
}
} // namespace

// The application folder is state shared by the whole test program, so it is saved before each
// test and put back after it, even when an assertion ended the test early.
class IRBoxFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CPromptRecorder::instance().reset();
        m_strAppDir = ZERE::GetAppDir();
    }
    void TearDown() override { ZERE::SetAppDirOverride(m_strAppDir); }
    QTemporaryDir dir;
    QString m_strAppDir;
};

TEST_F(IRBoxFiles, EachKindRoundTripsAndRefusesOtherSizes)
{
    const SFileKind kinds[] = {kind<SIRBoxPreset>("ibx"), kind<SIRBoxEqBlock>("ieq"),
                               kind<SIRBoxStore>("aibx")};
    // Literal sizes, because a file is the raw structure: a changed field or padding would make
    // existing files unreadable. The preset is 7,168 bytes followed by the 40-byte EQ block.
    const UINT sizes[] = {7208, 40, 262144};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kinds[i].size, sizes[i]) << kinds[i].name;
    for (const SFileKind& k : kinds)
    {
        SCOPED_TRACE(k.name);
        const QString path = dir.filePath(QString("file.") + k.name);
        const std::vector<BYTE> out = pattern(k.size, 1);
        ASSERT_TRUE(k.write(path, out.data()));
        EXPECT_EQ(QFileInfo(path).size(), qint64(k.size));
        // Starts from another seed, so a reader that reports success without filling the buffer
        // fails the comparison.
        std::vector<BYTE> in = pattern(k.size, 2);
        ASSERT_EQ(k.read(path, in.data()), IMAGE_FILE_OK);
        EXPECT_EQ(in, out);

        for (int size : {0, 10, int(k.size) - 1, int(k.size) + 1})
        {
            SCOPED_TRACE(size);
            ASSERT_TRUE(writeRaw(path, size, '\x33'));
            // The target holds known bytes, since a refused file must leave the caller's record
            // untouched, including a file that is only one byte too long.
            std::vector<BYTE> kept = pattern(k.size, 3);
            EXPECT_EQ(k.read(path, kept.data()), IMAGE_FILE_WRONG_SIZE);
            EXPECT_EQ(kept, pattern(k.size, 3));
        }
    }
    // The readers return a result and show no message for a wrong size; telling the user is left
    // to the caller.
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}

TEST_F(IRBoxFiles, FactoryFileMustHoldExactlyOneStore)
{
    ZERE::SetAppDirOverride(dir.path());
    // The "bin" folder has to exist first, as opening a file for writing does not create its
    // folders.
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    EXPECT_EQ(IRBoxFactoryFilePath(), dir.path() + "/bin/GWE.bin");
    EXPECT_FALSE(IRBoxFactoryFileHasStoreSize()) << "missing";
    const struct
    {
        int size;
        bool ok;
        // clang-format off
    } cases[] = {
        {262144,     true},
        {262143,     false},
        {262145,     false},
        {0,          false},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(writeRaw(IRBoxFactoryFilePath(), c.size, '\0'));
        EXPECT_EQ(IRBoxFactoryFileHasStoreSize(), c.ok);
    }
}
