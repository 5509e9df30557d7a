/*
 * Feeds firmware directory listings in XML to CHttpXmlFile and checks what comes out: plain
 * "dir/file" paths from get_file_in_folder and name plus URL entries from get_firmware_entries. A
 * listing is opened first, from bytes or from a file path, and both getters then read the opened
 * tree. The tests separate two kinds of bad input: a body that isn't XML makes open fail and
 * leaves both results empty, while a malformed or refused element inside valid XML is dropped and
 * its neighbours stay.
 */
#include "support/PromptRecorder.h"

#include "Http/HttpXmlFile/HttpXmlFile.h"

#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace
{
// Text in the directory's code page, as a publisher writes it.
QByteArray inCodePage(const char16_t* text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf16(text));
}

// A null filter lists everything. The helper also expects open to succeed, so cases run through it
// claim that their XML is accepted, even where no path results.
std::list<std::string> pathsOf(const QByteArray& xml, const char* filter = nullptr)
{
    CHttpXmlFile dir;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(dir.open(xml));
    // The list starts non-empty to prove that get_file_in_folder replaces old contents; otherwise
    // "left over" would turn up in the result.
    std::list<std::string> out{"left over"};
    dir.get_file_in_folder(filter, out);
    return out;
}

TEST(HttpXmlFile, PathsAreCollectedDepthFirst)
{
    // The order matters as well as the contents: a folder's own files come before those of its
    // nested folders, even if the nested folder is written first. In the first case B precedes x
    // in the XML, yet A/x is listed before A/B/y.
    struct SCase
    {
        const char* name;
        QByteArray xml;
        // Matches as a case-sensitive substring of folder or file name. With "10026",
        // Cyclet10026/v1 passes through its folder and Other/fw_10026_v2 through its file name,
        // while Other/fw_10027 fails on both.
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

TEST(HttpXmlFile, OnlyABodyThatIsNotXmlIsAnError)
{
    // clang-format off
    const std::pair<const char*, QByteArray> cases[] = {
        {"an unclosed HTML page", "<html><body>Error 500"},
        {"tags that do not nest", "<root><dir name='A'><file>x</dir></file></root>"},
        {"an unclosed root",      "<root><dir name='A'><file>x</file></dir>"},
        {"plain text",            "version=2.9"},
        {"empty input",           ""},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        CHttpXmlFile dir;
        EXPECT_FALSE(dir.open(c.second));
        // After a failed open the getters must still be callable: the old list is emptied and no
        // entries are returned.
        std::list<std::string> out{"left over"};
        dir.get_file_in_folder(nullptr, out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(dir.get_firmware_entries(nullptr).empty());
    }
}

// A publisher's slip in one element costs that element (a dir: with all it
// holds), never the other packs.
TEST(HttpXmlFile, AMalformedElementIsSkipped)
{
    // Valid XML with the wrong structure isn't an open error, so even a document without the
    // expected root just gives an empty list. Dropping a folder drops its nested folders too: in
    // the case with a nameless inner dir, C/z goes with it and A/y stays.
    struct SCase
    {
        const char* name;
        QByteArray xml;
        std::list<std::string> paths;
    };
    // clang-format off
    const SCase cases[] = {
        {"no root",                "<?xml version='1.0'?><other><dir name='A'><file>x</file></dir></other>", {}},
        {"a well-formed web page", "<html><body><p>Service Unavailable</p></body></html>", {}},
        {"file without text",      "<root><dir name='A'><file>x</file><file/><file></file><file>y</file></dir></root>", {"A/x", "A/y"}},
        {"file of blanks only",    "<root><dir name='A'><file>   </file><file>y</file></dir></root>", {"A/y"}},
        {"file holding elements",  "<root><dir name='A'><file><b>x</b></file><file>y</file></dir></root>", {"A/y"}},
        {"dir without name first", "<root><dir><file>x</file></dir><dir name='B'><file>y</file></dir></root>", {"B/y"}},
        {"dir without name inside","<root><dir name='A'><dir><file>x</file><dir name='C'><file>z</file></dir></dir><file>y</file></dir></root>",
         {"A/y"}},
        {"dir with an empty name", "<root><dir name=''><file>x</file></dir><dir name='B'><file>y</file></dir></root>", {"B/y"}},
        {"all of them at once",    "<root><dir><file>a</file></dir><dir name='A'><file/><dir/><file>x</file></dir><file/>"
                                   "<dir name='B'><file>  </file><dir name='C'><file>y</file></dir></dir></root>",
         {"A/x", "B/C/y"}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathsOf(c.xml), c.paths);
    }
}

// Each dir name and file text becomes one segment of the pack's URL, which a
// web server decodes ("%2F" is "/") and resolves (".."); a name that could
// move the request out of the firmware folder, or holds a control
// character, is refused wherever it stands.
TEST(HttpXmlFile, NamesThatCouldLeaveTheFirmwareFolderAreRefused)
{
    struct SCase
    {
        const char* name;
        // Some literals are split after an escape because a hex escape takes in all hex digits
        // that follow: written in one piece, \x5c and 10026 would be read as a single oversized
        // character.
        QByteArray text; // as written in the XML
        // Two flags are needed because the same text can fare differently in the two places. A tab
        // or new line given by entity stays a control character in a dir name, which is refused,
        // but collapses to a blank in a file's text, which is accepted.
        bool dirAccepted;
        bool fileAccepted; // a file's text has its white space collapsed
    };
    // clang-format off
    const SCase cases[] = {
        {"plain",                 "10026_v1.0",                 true,  true},
        {"blanks and dots inside","fw 1.2 .. final",            true,  true},
        {"three dots",            "...",                        true,  true},
        {"query and fragment",    "a?b#c%2F",                   true,  true},
        // The directory's code page: this character's second byte is that of a backslash.
        {"a Han character",       "\x81\x5c" "10026",            true,  true},
        {"only dots, two",        "..",                         false, false},
        {"only dots, one",        ".",                          false, false},
        {"dots between blanks",   "  ..  ",                     false, false},
        {"dot between blanks",    " . ",                        false, false},
        {"empty",                 "",                           false, false},
        {"blanks",                "   ",                        false, false},
        {"climbs out",            "../../../escape_10026",      false, false},
        {"a slash inside",        "sub/10026",                  false, false},
        {"a leading slash",       "/etc/10026",                 false, false},
        {"a trailing slash",      "10026/",                     false, false},
        {"a backslash",           "..\\..\\escape_10026",       false, false},
        {"a lone backslash",      "10026\\v1",                  false, false},
        {"a slash by entity",     "..&#47;escape_10026",        false, false},
        {"a slash by hex entity", "..&#x2F;escape_10026",       false, false},
        {"a NUL by entity",       "10026&#0;/../../escape",     false, false},
        {"a NUL by hex entity",   "10026&#x00;v1",              false, false},
        {"a control by entity",   "10026&#1;v1",                false, false},
        {"a tab by entity",       "10026&#9;v1",                false, true},
        {"a new line by entity",  "10026&#10;v1",               false, true},
        {"a delete character",    "10026\x7fv1",                false, false},
        {"a C1 control",          "10026" "\x81\x30\x81\x35" "v1", false, false}, // in the code page
        // The parser writes a reference as UTF-8, which the code page reads as a Han character.
        {"a C1 control by entity",      "10026&#133;v1",                          false, false},
        {"a C1 control by hex entity",  "10026&#x85;v1",                          false, false},
        {"a C1 control in UTF-8",       "10026\xC2\x85v1",                        false, false},
        // Look-alikes that a server mapping by NFKC or "best fit" turns into a path.
        {"a fullwidth solidus",         inCodePage(u"..\uFF0Fescape_10026"),      false, false},
        {"a fullwidth solidus, entity", "..&#xFF0F;escape_10026",                 false, false},
        {"a fullwidth backslash",       inCodePage(u"..\uFF3Cescape_10026"),      false, false},
        {"a division slash",            inCodePage(u"..\u2215escape_10026"),      false, false},
        {"a division slash, entity",    "..&#x2215;escape_10026",                 false, false},
        {"a two dot leader",            inCodePage(u"\u2025"),                    false, false},
        {"a two dot leader, entity",    "&#x2025;",                               false, false},
        {"fullwidth full stops",        inCodePage(u"\uFF0E\uFF0E"),              false, false},
        {"dots, zero width space",      inCodePage(u"..\u200B"),                  false, false},
        {"dots, zero width, entity",    "..&#x200B;",                             false, false},
        {"dots, soft hyphen",           ".&#xAD;.",                               false, false},
        {"dots, a tag character",       "..&#xE0020;",                            false, false}, // format, past U+FFFF
        {"only a format character",     "&#x200B;",                               false, false},
        // Where the Japanese and Korean code pages have "\", a best-fit server reads one.
        {"a yen sign",                  inCodePage(u"..\u00A5escape_10026"),      false, false},
        {"a yen sign, entity",          "..&#xA5;escape_10026",                   false, false},
        {"a yen sign in UTF-8",         "..\xC2\xA5" "escape_10026",              false, false},
        {"a fullwidth yen sign",        inCodePage(u"..\uFFE5escape_10026"),      false, false},
        {"a won sign",                  inCodePage(u"..\u20A9escape_10026"),      false, false},
        {"a won sign, entity",          "..&#x20A9;escape_10026",                 false, false},
        {"a fullwidth won sign, entity","..&#xFFE6;escape_10026",                 false, false},
        // What folds to more than two dots, or to ordinary characters, stays a name.
        {"a dot and a leader",          inCodePage(u".\u2025"),                   true,  true},
        {"fullwidth digits",            inCodePage(u"\uFF11\uFF10\uFF10\uFF12\uFF16"), true, true},
        {"a zero width space inside",   inCodePage(u"fw\u200Bv1"),                true,  true},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each text is tried in both places, since folder and file names both become URL segments.
        for (const bool asDir : {true, false})
        {
            SCOPED_TRACE(asDir ? "as a dir name" : "as a file text");
            // The text goes in raw, so references reach the parser unexpanded. None of the cases
            // contains a single quote or an angle bracket, which would break the surrounding XML.
            // As a dir, the folder is given a harmless file x, so its refusal shows as a missing
            // entry.
            const QByteArray bad = asDir ? "<dir name='" + c.text + "'><file>x</file></dir>"
                                         : "<dir name='A'><file>" + c.text + "</file></dir>";
            // Good folders stand before and after the tested element, so the test notices both a
            // parse that stops early and a refusal that takes neighbours with it.
            const QByteArray xml = "<root><dir name='first'><file>p</file></dir>" + bad +
                                   "<dir name='last'><file>q</file></dir></root>";
            CHttpXmlFile dir;
            ASSERT_TRUE(dir.open(xml));
            const std::vector<SFirmwareEntry> entries = dir.get_firmware_entries(nullptr);
            std::list<std::string> paths;
            dir.get_file_in_folder(nullptr, paths);
            // The elements around it are always kept.
            const bool accepted = asDir ? c.dirAccepted : c.fileAccepted;
            // The two neighbours give two entries, and an accepted name adds a third between them.
            EXPECT_EQ(entries.size(), accepted ? 3u : 2u);
            // Both getters have to apply the same refusals, or a path could be shown that has no
            // entry to download.
            EXPECT_EQ(paths.size(), entries.size());
            // front() and back() are undefined on an empty vector. Skipping this round, not the
            // whole test, lets the remaining names still be checked.
            if (entries.size() < 2)
                continue;
            // Checking the ends shows that the survivors are the neighbours in document order. A
            // suffix is the fixed firmware folder, the dir names, the file name and ".dat".
            EXPECT_EQ(entries.front().strUrlSuffix, "/resources/Update/Firmware/first/p.dat");
            EXPECT_EQ(entries.back().strUrlSuffix, "/resources/Update/Firmware/last/q.dat");
        }
    }
    // Text that only looks like a reference to the character 0 is kept as it stands.
    EXPECT_EQ(pathsOf("<root><!-- &#0; --><dir name='A'><file><![CDATA[fw&#0;]]></file><file>x&amp;#0;</file>"
                      "</dir></root>"),
              (std::list<std::string>{"A/fw&#0;", "A/x&#0;"}));
}

TEST(HttpXmlFile, EntriesAreEncodedPartByPart)
{
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    // The codec is used through this pointer when the XML is built, so the test stops here if Qt
    // doesn't provide it.
    ASSERT_NE(gb, nullptr);
    const QString chinese = QString::fromUtf8("\xE5\x9B\xBA\xE4\xBB\xB6"); // two Han characters
    // The Han name is inserted in the code page's bytes, unlike the UTF-8 it is written in above,
    // so the expected URL also proves the conversion. The "..", "." and empty names must vanish
    // without disturbing the accepted ones.
    const QByteArray xml = "<root><dir name='Looper 10026'>"
                           "<file>fw v1.2</file>"
                           "<file>b?c#d</file>"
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
    // The filter looks at the whole folder path: "encoded" is listed because an outer folder holds
    // 10026, though neither its own name nor its direct folder does.
    const std::vector<SFirmwareEntry> entries = dir.get_firmware_entries("10026");
    // Separators stay as "/" while the blank inside the folder name becomes %20, which is possible
    // because each segment is encoded before the parts are joined. A name's own "%" becomes %25,
    // so "%2e%2e" turns into "%252e%252e" and a server that decodes once gets the literal text
    // back, not "..".
    const QString base = "/resources/Update/Firmware/Looper%2010026/";
    // clang-format off
    const std::vector<std::pair<QString, QString>> expected = {
        {"fw v1.2",  base + "fw%20v1.2.dat"},
        {"b?c#d",    base + "b%3Fc%23d.dat"},
        {chinese,    base + "%E5%9B%BA%E4%BB%B6.dat"},
        {"encoded",  "/resources/Update/Firmware/Looper%2010026/%252e%252e/encoded.dat"},
    };
    // clang-format on
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The name keeps its readable form; encoding is confined to the URL. For the two Han
        // characters the URL holds six escaped bytes, three of UTF-8 for each.
        EXPECT_EQ(entries[i].strName, expected[i].first);
        EXPECT_EQ(entries[i].strUrlSuffix, expected[i].second);
    }
}

TEST(HttpXmlFile, OpensAFile)
{
    // The recorder is one shared instance, so a message left by an earlier test could otherwise
    // satisfy the check at the end.
    CPromptRecorder::instance().reset();
    QTemporaryDir tmp;
    const QString path = tmp.filePath("path.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<root><dir name='A'><file>x</file></dir></root>");
    // Closing flushes Qt's write buffer; without it the listing could be read back empty or cut
    // short.
    f.close();
    CHttpXmlFile dir;
    // A QString selects the overload that takes a file path, while the QByteArray passed in the
    // other tests is the XML itself.
    ASSERT_TRUE(dir.open(path));
    std::list<std::string> out;
    dir.get_file_in_folder(nullptr, out);
    EXPECT_EQ(out, std::list<std::string>{"A/x"});

    // Reuses the object that has just read a good listing: a missing file must return false and
    // report itself, with the message naming the file without its directory.
    EXPECT_FALSE(dir.open(tmp.filePath("none.xml")));
    EXPECT_EQ(CPromptRecorder::instance().lastMessage(),
              "Open file 'none.xml' failed, it may be occupied by other process");
}
} // namespace
