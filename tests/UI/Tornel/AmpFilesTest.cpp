// Amp-model files through the editors that send them: the importer's fixed
// image and the loaders' packed parts, or a refusal.
#include "support/AmpUnitFixture.h"

#include "UI/Dialog/KT40/KT40.h"
#include "UI/Dialog/Tornel/Tornel.h"

#include <QListWidgetItem>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

namespace
{
// One editor that sends amp-model files: how it is made, how a file is
// listed and clicked, and what it sends for a file.
struct SAmpSender
{
    const char* name;
    // The caller owns the dialog returned; the tests put it into a unique_ptr at once.
    std::function<QDialog*(CUSBConnect*)> make;
    std::function<void(QDialog*, const QString&)> listen;
    // Tornel sends a fixed 16,384-byte image, the other two a packet as long as its parts, so each
    // row names its own builder.
    std::function<QByteArray(const QByteArray&)> expected;
};

// The cast is unchecked: dlg must really be a T. Senders() keeps this true by naming the same
// class in make and listen of a row.
template <class T> void ListenWith(QDialog* dlg, const QString& path)
{
    T* editor = static_cast<T*>(dlg);
    QListWidget* list = editor->form().m_lstPath;
    // Emptying the list first makes row 0 the new path, even when one editor gets several files in
    // turn.
    list->clear();
    list->addItem(path);
    list->setCurrentRow(0);
    editor->onListenAmpFile(list->item(0));
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<SAmpSender>& Senders()
{
    // clang-format off
    static const std::vector<SAmpSender> s_senders = {
        {"Tornel", [](CUSBConnect* l) -> QDialog* { return new Tornel(l); }, ListenWith<Tornel>, ExpectedAmpImage},
        {"KT40",   [](CUSBConnect* l) -> QDialog* { return new KT40(l); },   ListenWith<KT40>,   ExpectedAmpPacket},
        {"Quillo", [](CUSBConnect* l) -> QDialog* { return new Quillo(l); }, ListenWith<Quillo>, ExpectedAmpPacket},
    };
    // clang-format on
    return s_senders;
}
} // namespace

class AmpFiles : public CAmpUnitTest
{
  protected:
    void SetUp() override
    {
        CAmpUnitTest::SetUp();
        // The three editors share this one unit; a test makes and drops them one after another on
        // the same link.
        openUnit("TORNEL");
    }
    CInstantWaits instant;
};

// What counts is the packed size, 60 header bytes plus the parts: 60 + 16,324 = 16,384 still fits,
// while 60 + 16,000 + 325 = 16,385 does not. Lengths of zero or below count as empty. A part may
// also pass its own room, 20,000 for the main one and 5,000 for the others, which gives a
// different message.
TEST_F(AmpFiles, PartLengthsDecideWhatIsSentOrTheFileIsRefused)
{
    const struct
    {
        const char* name;
        AmpLengths lengths;
        int fileSize;
        bool imageFits;      // the importer's 16,384-byte image
        bool packetFits;     // the loaders' 16,384-byte send buffer
        // Null in a case that does not fit means the "too large" message is expected instead.
        const char* refusal; // the message when a part passes its room
        // clang-format off
    } cases[] = {
        {"all parts empty",            {0, 0, 0, 0, 0, 0},                    45104, true,  true,  nullptr},
        {"zero and negative are empty",{-1, 10, -7, 0, INT_MIN, 3},           45104, true,  true,  nullptr},
        {"parts at their room",        {1000, 5000, 5000, 0, 0, 0},           45104, true,  true,  nullptr},
        {"packed across the gate",     {15400, 0, 0, 0, 0, 0},                45104, true,  true,  nullptr},
        {"exactly the image",          {16324, 0, 0, 0, 0, 0},                45104, true,  true,  nullptr},
        {"one byte past the image",    {16000, 0, 0, 0, 0, 325},              45104, false, false, nullptr},
        {"every part full",            {20000, 5000, 5000, 5000, 5000, 5000}, 45104, false, false, nullptr},
        {"main part past its room",    {20001, 0, 0, 0, 0, 0},                45104, false, false, "has a part longer than its room"},
        {"part 4 past its room",       {0, 0, 0, 0, 5001, 0},                 45104, false, false, "has a part longer than its room"},
        {"largest length",             {0, 0, 0, 0, 0, INT_MAX},              45104, false, false, "has a part longer than its room"},
        {"short file",                 {10, 0, 0, 0, 0, 0},                   100,   true,  true,  nullptr},
        {"file without the gate",      {3, 0, 0, 0, 0, 4},                    45084, true,  true,  nullptr},
    };
    // clang-format on
    for (const SAmpSender& sender : Senders())
    {
        // One editor goes through the whole table, so anything kept from an earlier file would
        // show up in a later case.
        std::unique_ptr<QDialog> dlg(sender.make(link.get()));
        const bool image = QString(sender.name) == "Tornel";
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(sender.name) + ": " + c.name);
            const QString path = tmp.filePath("model.ampNGData");
            const QByteArray file = AmpFileBytes(c.lengths, c.fileSize);
            ASSERT_TRUE(WriteBytes(path, file));
            dev->clearLog();
            prompts().reset();
            sender.listen(dlg.get(), path);
            if (image ? c.imageFits : c.packetFits)
            {
                EXPECT_EQ(prompts().messageCount(), 0);
                const QByteArray sent = editBufferWrites();
                // The image has one size for every file, the packet's size follows from the file.
                EXPECT_EQ(sent.size(), image ? 16384 : int(ExpectedAmpPacket(file).size()));
                EXPECT_TRUE(sent == sender.expected(file)) << "bytes sent differ";
                EXPECT_EQ(commands(), (std::vector<std::pair<uint32_t, uint8_t>>{{REFRESH, 1}}));
            }
            else
            {
                EXPECT_TRUE(dev->requests().empty()) << "a refused file sends nothing";
                // Exactly one message, so a refusal must not be followed by a second box about the
                // write.
                ASSERT_EQ(prompts().messageCount(), 1);
                EXPECT_TRUE(prompts().lastMessage().contains("'model.ampNGData'"));
                EXPECT_TRUE(prompts().lastMessage().contains(c.refusal ? c.refusal : "too large"))
                    << prompts().lastMessage().toStdString();
            }
        }
    }
}

// Each file is read into a zeroed record: a short file after a long one
// sends zeros where the long one had its parts, lengths included.
TEST_F(AmpFiles, AShortFileNeverMixesWithThePreviousOne)
{
    // The long file goes first on the same editor, so leftovers of its parts would be there to
    // leak.
    for (const SAmpSender& sender : Senders())
    {
        SCOPED_TRACE(sender.name);
        std::unique_ptr<QDialog> dlg(sender.make(link.get()));
        const QString longer = tmp.filePath("long.ampNGData");
        const QString shorter = tmp.filePath("short.ampData");
        ASSERT_TRUE(WriteBytes(longer, AmpFileBytes({2000, 300, 300, 300, 300, 300})));
        // The header and the 6-byte main part end at 66, so a 70-byte file stops shortly after
        // them.
        const QByteArray small = AmpFileBytes({6, 0, 0, 0, 0, 0}, 70);
        ASSERT_TRUE(WriteBytes(shorter, small));
        sender.listen(dlg.get(), longer);
        // Drops the long file's packets, leaving those of the short one.
        dev->clearLog();
        sender.listen(dlg.get(), shorter);

        QByteArray header = small.left(60);
        // The first four bytes go out as the "AMP" tag; the other 56 header bytes come from the
        // file unchanged.
        header.replace(0, 4, QByteArray("AMP\0", 4));
        const QByteArray sent = editBufferWrites();
        EXPECT_EQ(sent.left(66), header + "MMMMMM");
        if (QString(sender.name) == "Tornel")
        {
            EXPECT_EQ(sent.size(), 16384);
            // The image must be zero from the end of the main part up to 0x3C00, where the gate
            // part has its fixed place.
            EXPECT_EQ(sent.mid(66, 0x3C00 - 66), QByteArray(0x3C00 - 66, '\0'));
            // The tag takes 5 of the last 1,024 bytes, and 1,019 zeros fill the rest.
            EXPECT_EQ(sent.mid(0x3C00), QByteArray("GATE\0", 5) + QByteArray(16384 - 0x3C00 - 5, '\0'));
        }
        else
        {
            // 60 + 6 = 66: the packet carries no filling and no gate part.
            EXPECT_EQ(sent.size(), 66);
        }
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}

// The path is not created beforehand, so the open itself fails. The message gives the bare file
// name without its folder, and the exact list allows no second box.
TEST_F(AmpFiles, AFileThatCannotBeOpenedSendsNothing)
{
    for (const SAmpSender& sender : Senders())
    {
        SCOPED_TRACE(sender.name);
        std::unique_ptr<QDialog> dlg(sender.make(link.get()));
        prompts().reset();
        sender.listen(dlg.get(), tmp.filePath("gone.ampNGData"));
        EXPECT_TRUE(dev->requests().empty());
        EXPECT_EQ(prompts().messages(),
                  QStringList{"Open file 'gone.ampNGData' failed, it may be occupied by other process"});
    }
}
