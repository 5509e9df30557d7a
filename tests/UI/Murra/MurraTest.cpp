// The cab IR unit's editor: previews of IR files as cab records, the level,
// and stores under a name.
#include "support/AmpUnitFixture.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/InputAscii/InputAsciiDialog.h"
#include "UI/Dialog/Murra/Murra.h"
#include "Wave/Resample/irUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// The 2,048 samples of a file as the unit must receive them: the first
// channel resampled to 44,100 Hz, 24 bits, low byte first.
QByteArray ExpectedSamples(const QString& path, int n)
{
    // The expectation is built with the same IRUtils calls a maintainer would use by hand, so it
    // checks what reaches the device, not the quality of the resampling.
    IRUtils ir;
    EXPECT_TRUE(ir.Load(path));
    SWaveFormatex target;
    ZERE::get_wave_format_ex(1, 44100, 24, target);
    ir.buildIrFormat(target, n);
    // A 24-bit sample takes three bytes, so 2,048 samples need 6,144. The buffer gets its full
    // size first because the next call writes through a bare pointer.
    QByteArray out(n * 3, '\0');
    ir.getUInt8SamplesDataByBit(reinterpret_cast<BYTE*>(out.data()), 24);
    return out;
}

// Builds the 20 bytes in front of the samples: 4 of tag, 14 of name, the length code at offset 18
// and the level at offset 19. The name must come in as exactly 14 bytes, or both codes shift.
QByteArray CabHeader(const QByteArray& name14, int lengthCode, int level)
{
    // The explicit length keeps the zero byte after "CAB"; without it the array would stop at
    // three bytes.
    QByteArray h("CAB\0", 4);
    h += name14;
    h += char(lengthCode);
    h += char(level);
    return h;
}
} // namespace

class MurraEditor : public CAmpUnitTest
{
  protected:
    void SetUp() override
    {
        CAmpUnitTest::SetUp();
        openUnit("Murra");
        dlg.reset(new Murra(link.get()));
    }
    void TearDown() override
    {
        // The editor was built on the fixture's link, so it goes before the base class takes that
        // down.
        dlg.reset();
        CAmpUnitTest::TearDown();
    }
    // Lists one IR file, the test impulse at rate, and clicks it.
    QString preview(int rate = 44100, int channels = 1)
    {
        const QString path = makeWav("cab.wav", 3000, rate, channels);
        prompts().answerFiles({path});
        dlg->onOpenIrFiles();
        // A direct call to the slot skips the selection change a real click makes, so the current
        // item is set by hand first.
        QListWidgetItem* item = dlg->form().m_lstIRPath->item(0);
        dlg->form().m_lstIRPath->setCurrentItem(item);
        dlg->onIrItemClicked(item);
        return path;
    }

    CInstantWaits instant;
    std::unique_ptr<Murra> dlg;
};

TEST_F(MurraEditor, FormAfterConstruction)
{
    Ui_Murra& ui = dlg->form();
    ExpectUnitWindow(*dlg, "Murra", "Murra", QSize(640, 540), true);
    EXPECT_EQ(ui.groupBox_2->title(), "Cab");
    EXPECT_EQ(ui.m_btnImportIr->text(), "Import IR File");
    EXPECT_EQ(ui.IrFliePath->text(), "Select a IR to listen to");
    EXPECT_EQ(ui.m_btnSaveIr->text(), "Save IR Data To Device");
    EXPECT_EQ(ui.m_btnResetIr->text(), "Restore factory Amp Data");
    EXPECT_EQ(ui.m_sdLv->minimum(), 0);
    EXPECT_EQ(ui.m_sdLv->maximum(), 99);
    EXPECT_EQ(ui.m_sdLv->value(), 0);
    ASSERT_EQ(ui.m_selectCabIndex->count(), 20);
    EXPECT_EQ(ui.m_selectCabIndex->itemText(19), "20");
    EXPECT_TRUE(ui.progressBar->isHidden());
    // The header is compared as raw bytes, which also pins the layout of the struct: a padding
    // byte or a moved field fails here.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&dlg->cab_header()), 20),
              CabHeader(QByteArray(14, '\0'), 2, 0));

    ui.m_btnResetIr->click();
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(prompts().messageCount(), 0);
}

// Each case must produce one whole record and then a single refresh. The stereo and 48,000 Hz
// files check that the input is reduced to the same form as the mono one.
TEST_F(MurraEditor, APreviewWritesTheRecordThenTheRefreshByte)
{
    const struct
    {
        const char* name;
        int rate;
        int channels;
        // clang-format off
    } cases[] = {
        {"mono at 44,100 Hz",   44100, 1},
        {"stereo, first channel", 44100, 2},
        {"resampled from 48,000 Hz", 48000, 1},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the second case would also count the first one's bytes, 12,328 instead of
        // 6,164.
        dev->clearLog();
        const QString path = preview(c.rate, c.channels);
        EXPECT_EQ(dlg->form().IrFliePath->text(), path);
        const QByteArray sent = editBufferWrites();
        // 20 header bytes plus 2,048 samples of 3 bytes: 20 + 6,144 = 6,164.
        ASSERT_EQ(sent.size(), 6164);
        EXPECT_EQ(sent.left(20), CabHeader(QByteArray(14, '\0'), 2, 0));
        // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of bytes.
        EXPECT_TRUE(sent.mid(20) == ExpectedSamples(path, 2048));
        EXPECT_EQ(commands(), (std::vector<std::pair<uint32_t, uint8_t>>{{REFRESH, 0xFF}}));
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}

// Moving the slider changes the header in memory and sends nothing; the device learns the level
// when a record is next written.
TEST_F(MurraEditor, TheLevelGoesWithTheNextPreview)
{
    preview();
    dev->clearLog();
    dlg->form().m_sdLv->setValue(57);
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(dlg->cab_header().level, 57);
    // Clicking the same row again is enough to send the record anew.
    dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
    EXPECT_EQ(editBufferWrites().at(19), char(57));
}

// A store sends the name and a slot command, not the samples again. The name field is 14 bytes: 16
// letters lose the last two, 14 leave no closing zero, and shorter names are filled with zeros.
TEST_F(MurraEditor, StoringWritesTheNameThenStoresTheCabSlot)
{
    const struct
    {
        const char* name;
        int slotIndex;
        QByteArray field;
        // clang-format off
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", 19, "ABCDEFGHIJKLMN"},
        {"ABCDEFGHIJKLM",    0,  QByteArray("ABCDEFGHIJKLM\0", 14)},
        {"Vox",              7,  QByteArray("Vox\0\0\0\0\0\0\0\0\0\0\0", 14)},
    };
    // clang-format on
    preview();
    // One preview serves the three cases, since a store needs a selected IR.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        prompts().reset();
        dlg->form().m_selectCabIndex->setCurrentIndex(c.slotIndex);
        // The answer is prepared before onSaveCab, because the name is asked for inside that call.
        AnswerNameEntry(c.name);
        dlg->onSaveCab();
        EXPECT_EQ(prompts().messages(), QStringList{"Save successfully!"});
        const std::vector<SSimRequest> writes = packets(0x22);
        ASSERT_EQ(writes.size(), 2u);
        // Address 4 is where the name starts in the record, right after the 4-byte tag.
        EXPECT_EQ(writes[0].addr, 4u);
        EXPECT_EQ(writes[0].data, std::vector<uint8_t>(c.field.begin(), c.field.end()));
        // The slot index is added to the command address: index 19, shown as "20", gives
        // 0xF0000113.
        EXPECT_EQ(writes[1].addr, 0xF0000100u + c.slotIndex);
        EXPECT_EQ(writes[1].data, Bytes({0}));
        EXPECT_EQ(statusReads(), 1u);
    }
}

// Opening files lists them without selecting one, so the store stops after the name was entered.
// The name stays in the header all the same.
TEST_F(MurraEditor, StoringWithoutASelectedIrKeepsTheNameAndSendsNothing)
{
    const QString path = makeWav("cab.wav", 3000);
    prompts().answerFiles({path});
    dlg->onOpenIrFiles();
    dev->clearLog();
    AnswerNameEntry("Greenback");
    dlg->onSaveCab();
    EXPECT_EQ(prompts().lastMessage(), "Please select an IR first!");
    EXPECT_TRUE(dev->requests().empty());

    // The name goes out with the next preview.
    dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
    EXPECT_EQ(editBufferWrites().mid(4, 14), QByteArray("Greenback\0\0\0\0\0", 14));

    // A cancelled name entry does nothing at all.
    dlg->form().m_lstIRPath->setCurrentRow(0);
    dev->clearLog();
    prompts().reset();
    // A null answer cancels the entry. A row is selected by now, so a missing selection cannot be
    // what stops the store.
    AnswerNameEntry(nullptr);
    dlg->onSaveCab();
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(QByteArray(dlg->cab_header().name, 14), QByteArray("Greenback\0\0\0\0\0", 14));
}

TEST_F(MurraEditor, FailuresAreReportedAndStopTheStep)
{
    // A file the loader refuses: its own message, nothing sent.
    const QString bad = tmp.filePath("bad.wav");
    ASSERT_TRUE(WriteBytes(bad, "not a wave"));
    prompts().answerFiles({bad});
    dlg->onOpenIrFiles();
    dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
    EXPECT_TRUE(prompts().lastMessage().endsWith("bad.wav' has no RIFF flag"));
    EXPECT_TRUE(dev->requests().empty());

    // One that states 0 Hz: the loader's one box says what is wrong.
    const QString zero = makeWav("zero.wav", 3000, 0);
    prompts().answerFiles({zero});
    dlg->onOpenIrFiles();
    // Clears what opening the file may have shown, so the exact list below covers the click alone.
    prompts().reset();
    dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
    EXPECT_EQ(prompts().messages(),
              QStringList{QString("Wave file '%1' has an invalid format chunk").arg(zero)});
    EXPECT_TRUE(dev->requests().empty());

    // The record write fails: no refresh; the refresh fails: said too.
    preview();
    dev->clearLog();
    prompts().reset();
    // The refused packet is the first of the record, so the write stops there and no refresh may
    // follow.
    dev->injectFault({SSimFault::NAK, 0x22});
    dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});
    EXPECT_TRUE(commands().empty());
    // 6,164 bytes make six chunks of 1,024 and one of 20. Letting seven writes pass puts the fault
    // on the eighth, the refresh, which uses the same command 0x22.
    SSimFault refresh;
    refresh.eKind = SSimFault::NAK;
    refresh.nCmd = 0x22;
    refresh.nSkip = 7; // the record goes out in 7 chunks of 1,024 bytes
    dev->injectFault(refresh);
    prompts().reset();
    dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});

    // The name write fails: no store command.
    dev->clearLog();
    prompts().reset();
    dev->injectFault({SSimFault::NAK, 0x22});
    AnswerNameEntry("Name");
    dlg->onSaveCab();
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});
    EXPECT_TRUE(commands().empty());
}
