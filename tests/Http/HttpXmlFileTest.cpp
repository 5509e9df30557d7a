#include "support/PromptRecorder.h"

#include "Http/HttpXmlFile/HttpXmlFile.h"

#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace
{
std::list<std::string> pathsOf(const QByteArray& xml, const char* filter = nullptr)
{
    CHttpXmlFile dir;
    EXPECT_TRUE(dir.open(xml));
    std::list<std::string> out{"left over"};
    dir.get_file_in_folder(filter, out);
    return out;
}

TEST(HttpXmlFile, PathsAreCollectedDepthFirst)
{
    struct SCase
    {
        const char* name;
        QByteArray xml;
        const char* filter;
        std::list<std::string> paths;
    };
    // clang-format off
    const SCase cases[] = {
        {"own files before nested dirs",
         "<root><dir name='A'><dir name='B'><file>y</file></dir><file>x</file></dir></root>", nullptr, {"A/x", "A/B/y"}},
        {"dirs in document order",
         "<root><dir name='A'><file>a1</file><dir name='C'><file>c</file></dir></dir><dir name='B'><file>b</file></dir></root>", nullptr,
         {"A/a1", "A/C/c", "B/b"}},
        {"a file under root is not listed",
         "<root><file>top</file><dir name='A'><file>x</file></dir><other name='Z'><file>z</file></other></root>", nullptr, {"A/x"}},
        {"filter in a folder or a file name",
         "<root><dir name='Cyclet10026'><file>v1</file></dir><dir name='Other'><file>fw_10026_v2</file><file>fw_10027</file></dir></root>",
         "10026", {"Cyclet10026/v1", "Other/fw_10026_v2"}},
        {"filter is case-sensitive",
         "<root><dir name='a'><file>Pack</file><file>pack</file></dir></root>", "pack", {"a/pack"}},
        {"white space collapsed, entities expanded",
         "<?xml version='1.0'?>\n<root>\n  <dir name='R &amp; D'>\n    <file>\n   two   words \n</file>\n  </dir>\n</root>\n", nullptr,
         {"R & D/two words"}},
        {"empty directory",        "<root/>", nullptr, {}},
        {"nothing matches",        "<root><dir name='A'><file>x</file></dir></root>", "10026", {}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathsOf(c.xml, c.filter), c.paths);
    }
}

TEST(HttpXmlFile, MalformedDirectoriesAreErrors)
{
    // clang-format off
    const std::pair<const char*, QByteArray> cases[] = {
        {"not XML",               "<html><body>Error 500"},
        {"an HTML page",          "<html><body><p>Service Unavailable</p></body></html>"},
        {"no root",               "<?xml version='1.0'?>"},
        {"dir without name",      "<root><dir name='A'><dir><file>x</file></dir></dir></root>"},
        {"file without text",     "<root><dir name='A'><file>x</file><file/></dir></root>"},
        {"file of blanks only",   "<root><dir name='A'><file>   </file></dir></root>"},
        {"empty input",           ""},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        CHttpXmlFile dir;
        EXPECT_FALSE(dir.open(c.second));
        std::list<std::string> out{"left over"};
        dir.get_file_in_folder(nullptr, out);
        EXPECT_TRUE(out.empty());
    }
}

TEST(HttpXmlFile, EntriesAreEncodedPartByPart)
{
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    ASSERT_NE(gb, nullptr);
    const QString chinese = QString::fromUtf8("\xE5\x9B\xBA\xE4\xBB\xB6"); // two Han characters
    const QByteArray xml = "<root><dir name='Looper 10026'>"
                           "<file>fw v1.2</file>"
                           "<file>a/b?c#d</file>"
                           "<file>..</file>"
                           "<file>.</file>"
                           "<file>" +
                           gb->fromUnicode(chinese) +
                           "</file>"
                           "<dir name='..'><file>escape</file></dir>"
                           "<dir name=''><file>empty</file></dir>"
                           "<dir name='%2e%2e'><file>encoded</file></dir>"
                           "</dir></root>";
    CHttpXmlFile dir;
    ASSERT_TRUE(dir.open(xml));
    const std::vector<SFirmwareEntry> entries = dir.get_firmware_entries("10026");
    const QString base = "/resources/Update/Firmware/Looper%2010026/";
    // clang-format off
    const std::vector<std::pair<QString, QString>> expected = {
        {"fw v1.2",  base + "fw%20v1.2.dat"},
        {"b?c#d",    base + "a%2Fb%3Fc%23d.dat"},
        {chinese,    base + "%E5%9B%BA%E4%BB%B6.dat"},
        {"encoded",  "/resources/Update/Firmware/Looper%2010026/%252e%252e/encoded.dat"},
    };
    // clang-format on
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].strName, expected[i].first);
        EXPECT_EQ(entries[i].strUrlSuffix, expected[i].second);
    }
}

TEST(HttpXmlFile, OpensAFile)
{
    CPromptRecorder::instance().reset();
    QTemporaryDir tmp;
    const QString path = tmp.filePath("path.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<root><dir name='A'><file>x</file></dir></root>");
    f.close();
    CHttpXmlFile dir;
    ASSERT_TRUE(dir.open(path));
    std::list<std::string> out;
    dir.get_file_in_folder(nullptr, out);
    EXPECT_EQ(out, std::list<std::string>{"A/x"});

    EXPECT_FALSE(dir.open(tmp.filePath("none.xml")));
    EXPECT_EQ(CPromptRecorder::instance().lastMessage(),
              "Open file 'none.xml' failed, it may be occupied by other process");
}
} // namespace
