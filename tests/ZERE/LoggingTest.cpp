#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "Http/HttpXmlFile/HttpXmlFile.h"
#include "LooperData/LooperNand.h"
#include "Wave/Resample/irUtils.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace
{
// What reaches the terminal while f runs: stderr goes to a file meanwhile,
// where Qt's own message handler writes as it would to a user's terminal.
QString stderrOf(const std::function<void()>& f)
{
    QTemporaryFile file;
    if (!file.open())
    {
        ADD_FAILURE() << "no scratch file";
        return QString();
    }
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

// One debug text of each area of the program that runs without widgets, made
// the way the program makes it.
struct SArea
{
    const char* category;
    const char* text;
    std::function<void()> trigger;
};

class Logging : public CLinkTest
{
  protected:
    void SetUp() override
    {
        CLinkTest::SetUp();
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            GTEST_SKIP() << "QT_LOGGING_RULES is set: the defaults cannot show";
        openLink();
        ASSERT_TRUE(WriteTestWav(dir.filePath("ir.wav"), 1, 44100, 16, TestImpulse(64)));
    }
    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        CLinkTest::TearDown();
    }

    std::vector<SArea> areas()
    {
        return {
            {"tessaly.link", "get_query_responds: length field past the reply",
             [this]
             {
                 // A name query sent once: its spoiled reply is not asked for again.
                 dev->injectFault({SSimFault::CORRUPT_LENGTH, 0x11, 0, 1, 0});
                 std::string name;
                 std::string version;
                 EXPECT_FALSE(link->get_device_name_and_version(name, version, 50));
             }},
            {"tessaly.looper", "Find between",
             [] {
                 EXPECT_EQ(looper_find_last_used_page(0, 7, [](DWORD page) { return page <= 2 ? 1 : 0; }),
                           2u);
             }},
            {"tessaly.audio", "IR file",
             [this]
             {
                 IRUtils ir;
                 EXPECT_TRUE(ir.Load(dir.filePath("ir.wav")));
             }},
            {"tessaly.firmware", "firmware dir refused",
             []
             {
                 CHttpXmlFile directory;
                 EXPECT_TRUE(directory.open(QByteArray("<root><dir name='..'><file>x</file></dir></root>")));
             }},
        };
    }

    QString runAll()
    {
        return stderrOf(
            [this]
            {
                for (const SArea& a : areas())
                    a.trigger();
            });
    }

    QTemporaryDir dir;
    CInstantWaits instant;
};

TEST_F(Logging, DebugTextsAreSilentByDefaultWarningsShow)
{
    const QString out = runAll();
    for (const SArea& a : areas())
        EXPECT_FALSE(out.contains(a.text)) << a.category;
    EXPECT_FALSE(out.contains("tessaly.")) << out.toStdString();

    // A warning of the program still reaches the terminal.
    const BYTE byte = 0;
    const QString warned = stderrOf(
        [this, &byte] { EXPECT_FALSE(link->sendDataToLDevice(FLASH_TYPE_DATA, &byte, 0, 1u << 30)); });
    EXPECT_TRUE(warned.contains("does not fit one message")) << warned.toStdString();
}

// A rule naming one area switches on its texts alone; each says where in the
// project it comes from, not where the program was built.
TEST_F(Logging, ARuleSwitchesOnTheTextsOfItsArea)
{
    for (const SArea& on : areas())
    {
        SCOPED_TRACE(on.category);
        QLoggingCategory::setFilterRules(QString("%1.debug=true").arg(on.category));
        const QStringList lines = runAll().split('\n');
        for (const SArea& a : areas())
        {
            const QStringList said = lines.filter(a.text);
            if (QString(a.category) != on.category)
            {
                EXPECT_TRUE(said.isEmpty()) << a.category;
                continue;
            }
            ASSERT_FALSE(said.isEmpty());
            const QString prefix = QString(on.category) + ": ";
            ASSERT_TRUE(said.front().startsWith(prefix)) << said.front().toStdString();
            const QString location = said.front().mid(prefix.size()).section(' ', 0, 0);
            EXPECT_TRUE(location.endsWith(".cpp")) << location.toStdString();
            EXPECT_TRUE(QFileInfo(location).isRelative()) << location.toStdString();
        }
    }

    QLoggingCategory::setFilterRules("tessaly.*.debug=true");
    const QString all = runAll();
    for (const SArea& a : areas())
        EXPECT_TRUE(all.contains(QString(a.category) + ": ")) << a.category;
}
} // namespace
