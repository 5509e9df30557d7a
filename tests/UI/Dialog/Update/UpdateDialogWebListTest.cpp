/*
 * Checks which rows the update dialog offers for a given firmware directory, and which requests
 * and device writes follow. A test puts the directory XML and the packs on the test server, opens
 * the dialog, and compares its rows, URL suffixes and messages. It then clicks Update and reads
 * the device memory back at 0x6000. Routes must be in place before open(), because that is when
 * the directory is fetched.
 */
#include "UpdateDialogFixture.h"

#include <map>

// The web list of the update dialog against a firmware server that reads
// request paths as an ordinary web server does: "%2F" decoded, ".." resolved.
namespace
{
const QString FOLDER = "/resources/Update/Firmware/";
const QString DIRECTORY = FOLDER + "path.xml";

class UpdateDialogWebList : public CUpdateDialogTest
{
  protected:
    void SetUp() override
    {
        CUpdateDialogTest::SetUp();
        serve();
        // With decoding on, a request for "ProHN2%20beta" finds the route registered with a plain
        // space, and a path with ".." is answered from wherever it resolves to.
        server.set_decode_paths(true);
    }
};

TEST_F(UpdateDialogWebList, NamesThatWouldLeaveTheFirmwareFolderAreNotOffered)
{
    // Different seeds give different contents, so the bytes read back from the device tell which
    // pack was written.
    const QByteArray dataA = PatternBytes(3000, 20);
    const QByteArray dataB = PatternBytes(3000, 21);
    const QByteArray foreign = PatternBytes(3000, 22);
    server.route(FOLDER + "ProHN2/10029_v1.0.dat", 200, packFor(dataA));
    server.route(FOLDER + "ProHN2 beta/10029_v1.1.dat", 200, packFor(dataB));
    // Where the refused names lead on this server: packs the device must never get.
    for (const QString& outside : {QString("/resources/escape_10029.dat"), QString("/escape_10029.dat"),
                                   QString("/resources/Update/escape_10029.dat"), FOLDER + "escape_10029.dat",
                                   FOLDER + "ProHN2/10029_v2.dat"})
        server.route(outside, 200, packFor(foreign));
    // In dir ProHN2, "../../../escape_10029" climbs past Firmware and Update to
    // /resources/escape_10029.dat, which is routed above. "&#47;" becomes a slash only once the
    // XML is parsed, and "../ProHN2/10029_v2" is refused although it resolves back inside the
    // folder. The refused names carry 10029 like the good ones, so the match on the device's
    // number cannot be what drops them.
    server.route(DIRECTORY, 200,
                 "<root><dir name='ProHN2'>"
                 "<file>10029_v1.0</file>"
                 "<file>../../../escape_10029</file>"
                 "<file>..\\..\\escape_10029</file>"
                 "<file>..&#47;escape_10029</file>"
                 "<file>../ProHN2/10029_v2</file>"
                 "<file>10029&#1;v2</file>"
                 "</dir>"
                 "<dir name='../..'><file>escape_10029</file></dir>"
                 "<dir name='Pro\\..\\..\\..'><file>escape_10029</file></dir>"
                 "<dir name=' .. '><file>escape_10029</file></dir>"
                 "<dir name='ProHN2 beta'><file>10029_v1.1</file></dir>"
                 "</root>");
    open();
    EXPECT_EQ(rows(), (QStringList{"10029_v1.0", "10029_v1.1"}));
    EXPECT_EQ(dlg->url_suffixes(),
              (QStringList{FOLDER + "ProHN2/10029_v1.0.dat", FOLDER + "ProHN2%20beta/10029_v1.1.dat"}));
    EXPECT_EQ(prompts().messageCount(), 0);

    // Every row offered updates the device with its own pack and nothing else.
    const std::map<QString, QByteArray> packOfRow = {{"10029_v1.0", dataA}, {"10029_v1.1", dataB}};
    for (int i = 0; i < ui().m_comNewSoftware->count(); ++i)
    {
        const QString row = ui().m_comNewSoftware->itemText(i);
        SCOPED_TRACE(row.toStdString());
        // Clears the previous row's "Successful!", so that each row is judged by its own message.
        prompts().reset();
        ui().m_comNewSoftware->setCurrentIndex(i);
        ui().m_btnUpdate->click();
        EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
        EXPECT_NE(memory(0, 0x6000, 3000), foreign) << "a pack from outside the folder was written";
        // Looked up with count() first, since at() throws on an unknown row and would end the loop
        // early.
        if (packOfRow.count(row) == 1)
            EXPECT_EQ(memory(0, 0x6000, 3000), packOfRow.at(row));
        else
            ADD_FAILURE() << "a row that should not be offered";
    }
    // No request, as the server resolved it, left the firmware folder.
    EXPECT_EQ(server.served(), (QStringList{DIRECTORY, FOLDER + "ProHN2/10029_v1.0.dat",
                                            FOLDER + "ProHN2 beta/10029_v1.1.dat"}));
}

// One slip of the publisher in the directory costs only the element it is in.
TEST_F(UpdateDialogWebList, AMalformedElementDoesNotHideTheList)
{
    struct SCase
    {
        const char* name;
        QByteArray body;
        QStringList rows;
        QStringList messages;
    };
    // Expected when the XML is cut short or is no XML; the good file ahead of the missing end tags
    // is not offered either. A body with just a declaration and a comment gives an empty list and
    // no message.
    const QString failed = "Open web firmware info failed !";
    // clang-format off
    const SCase cases[] = {
        {"an empty file element",
         "<root><dir name='ProHN2'><file></file><file>10029_v1.0</file><file/></dir></root>",       {"10029_v1.0"}, {}},
        {"a dir without a name",
         "<root><dir><file>10029_v0.9</file></dir><dir name='ProHN2'><file>10029_v1.0</file></dir></root>", {"10029_v1.0"}, {}},
        {"a nameless dir deep inside",
         "<root><dir name='ProHN2'><dir><dir name='old'><file>10029_v0.1</file></dir></dir><file>10029_v1.0</file>"
         "<dir name='beta'><file></file><file>10029_v1.1</file></dir></dir></root>",                  {"10029_v1.0", "10029_v1.1"}, {}},
        {"no root",             "<?xml version='1.0'?><!-- moved -->",                                 {}, {}},
        {"not XML",             "<root><dir name='ProHN2'><file>10029_v1.0</file>",                    {}, {failed}},
        {"not XML at all",      "Service Unavailable",                                                 {}, {failed}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        server.route(DIRECTORY, 200, c.body);
        open();
        EXPECT_EQ(rows(), c.rows);
        // Equal sizes show that a dropped element left no suffix behind to shift the later ones.
        EXPECT_EQ(dlg->url_suffixes().size(), c.rows.size());
        EXPECT_EQ(prompts().messages(), c.messages);
    }
    // A row kept beside a malformed element is fetched from its own place.
    server.route(FOLDER + "ProHN2/10029_v1.0.dat", 200, packFor(PatternBytes(3000, 23)));
    // Here the dropped 10029_v0.9 comes before the kept file, so a leftover entry would make row 0
    // fetch the wrong path.
    server.route(DIRECTORY, 200, cases[1].body);
    open();
    prompts().reset();
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, 3000), PatternBytes(3000, 23));
    // Only the last entry counts, as the directory requests of the earlier cases are recorded too.
    EXPECT_EQ(server.served().last(), FOLDER + "ProHN2/10029_v1.0.dat");
}
} // namespace
