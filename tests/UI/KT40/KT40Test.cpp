// The two amp-and-cab loaders: their forms, cabs, stores, and the upgrade
// that the unit drives by asking for pieces of the firmware file.
#include "support/AmpUnitFixture.h"

#include "UI/Dialog/KT40/KT40.h"

#include <QListWidgetItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// One row per loader, so a test that loops over Loaders() makes the same checks on both dialogs
// with their own expected values.
struct SLoaderCase
{
    const char* name;
    std::function<CAmpCabLoader*(CUSBConnect*)> make;
    const char* objectName;
    const char* title;
    // Three bytes per sample after a 20-byte header: 20 + 3 × 2,048 = 6,164 for the KT40 and 20 +
    // 3 × 1,024 = 3,092 for the Quillo.
    int cabBytes; // the cab record: 20 + 3 × samples
    int lengthCode;
    // Begins with "bin/", which the upgrade test strips with mid(4) because makeFactoryFile takes
    // names below that folder.
    const char* firmware; // below the resource folder
    UINT upgradeWaitMs;
};

const std::vector<SLoaderCase>& Loaders()
{
    // clang-format off
    static const std::vector<SLoaderCase> s_loaders = {
        {"KT40",   [](CUSBConnect* l) -> CAmpCabLoader* { return new KT40(l); },   "Kt40",   "KT-40",  6164, 2, "bin/up/kt40.ufw",   2000},
        {"Quillo", [](CUSBConnect* l) -> CAmpCabLoader* { return new Quillo(l); }, "Quillo", "Quillo", 3092, 1, "bin/up/Quillo.bin", 3000},
    };
    // clang-format on
    return s_loaders;
}

const std::vector<uint8_t> UPGRADE_COMMAND_BYTES = {0xF0, 0x22, 0x24, 0x35, 0x7F, 0xF7};

// A unit that starts its loader on the upgrade command and then asks for
// the pieces of a script, one after each answer.
class CUpgradingUnit
{
  public:
    // The area must come back as the type of the answer; address and length count bytes of the
    // firmware file.
    struct SPiece
    {
        uint8_t area;
        uint32_t addr;
        uint32_t len;
    };

    // The handler captures this, so it must not be called once the unit is gone. Tests that build
    // units in a loop clear it at the end of each round, and TearDown clears what is left.
    CUpgradingUnit(CSimDevice& dev, std::vector<SPiece> script) : m_script(std::move(script))
    {
        // Returns true for the two messages it takes, the upgrade command and packets of command
        // 0x30, and false for the rest.
        dev.setHandler(
            [this](CSimDevice& d, const SSimRequest& r)
            {
                if (r.eKind == SSimRequest::KIND_FREE_SYSEX && r.message == UPGRADE_COMMAND_BYTES)
                    askNext(d);
                else if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == 0x30)
                {
                    {
                        // The inner braces release the lock before the next request goes out. m_mx
                        // is not recursive, so an answer handled within sendDeviceRequest would
                        // otherwise block on it.
                        std::lock_guard<std::mutex> lock(m_mx);
                        m_answers.push_back(r);
                    }
                    askNext(d);
                }
                else
                    return false;
                return true;
            });
    }

    std::vector<SSimRequest> answers() const
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_answers;
    }

  private:
    void askNext(CSimDevice& d)
    {
        // At the end of the script the unit just falls silent. A complete upgrade and an abandoned
        // one look the same from here, and the loader has to tell them apart.
        if (m_next < m_script.size())
        {
            // The index moves on before sending, so an answer that arrives during the call finds
            // the next piece, not this one again.
            const SPiece& p = m_script[m_next++];
            d.sendDeviceRequest(p.area, p.addr, p.len);
        }
    }

    std::vector<SPiece> m_script;
    size_t m_next = 0;
    mutable std::mutex m_mx;
    std::vector<SSimRequest> m_answers;
};
} // namespace

class AmpCabLoader : public CAmpUnitTest
{
  protected:
    void SetUp() override
    {
        CAmpUnitTest::SetUp();
        openUnit("KT40");
    }
    void TearDown() override
    {
        // By now a CUpgradingUnit local to the test body is gone, but the device may still hold
        // the handler that points to it.
        if (dev)
            dev->setHandler(nullptr);
        CAmpUnitTest::TearDown();
    }

    // Lists files in a list through its open dialog and selects the first.
    void list(CAmpCabLoader& dlg, const QStringList& paths, bool amp)
    {
        prompts().answerFiles(paths);
        if (amp)
            dlg.onOpenAmpFile();
        else
            dlg.onOpenIrFiles();
        QListWidget* widget = amp ? dlg.form().m_lstPath : dlg.form().m_lstIRPath;
        // Selecting a row meets the stores' need for a selected line but sends nothing: a cab goes
        // out when a test calls onIrItemClicked.
        widget->setCurrentRow(0);
    }

    void makeFactoryFile(const QString& name, const QByteArray& content)
    {
        QDir().mkpath(ZERE::GetAppDir() + "bin/up");
        CAmpUnitTest::makeFactoryFile(name, content);
    }

    // Clicks "Update Firmware" and notes the dialog's look when the (only)
    // message showed: whether it was idle, and the button's caption.
    std::pair<bool, QString> upgradeAndLook(CAmpCabLoader& dlg)
    {
        // Stays {false, ""} when no message appears, which matches neither look the tests expect.
        // With several messages the last one would win.
        std::pair<bool, QString> look;
        prompts().setCallback(
            [&](const ZERE::SPrompt&, ZERE::SPromptAnswer&)
            {
                // Runs while the message is up, before click() returns, and so catches a look that
                // may be undone a moment later.
                look = {dlg.form().m_wGlob->isEnabled(), dlg.form().m_btnUpdateFirmware->text()};
                return false;
            });
        dlg.form().m_btnUpdateFirmware->click();
        prompts().setCallback(nullptr);
        return look;
    }

    QByteArray firmware(int n)
    {
        // A repeatable pattern in which neighbouring 256-byte blocks differ: byte 0 is 5 and byte
        // 256 is (7936 + 7 + 5) & 0xFF = 12. Data served from one block too early or too late
        // therefore does not compare equal.
        QByteArray f(n, '\0');
        for (int i = 0; i < n; ++i)
            f[i] = char((i * 31 + (i >> 8) * 7 + 5) & 0xFF);
        return f;
    }
};

TEST_F(AmpCabLoader, FormsDifferOnlyInTheirConstants)
{
    for (const SLoaderCase& c : Loaders())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAmpCabLoader> dlg(c.make(link.get()));
        Ui_Kt40& ui = dlg->form();
        ExpectUnitWindow(*dlg, c.objectName, c.title, QSize(1238, 540), true);
        EXPECT_EQ(ui.groupBox->title(), "Amp");
        EXPECT_EQ(ui.groupBox_2->title(), "Cab");
        EXPECT_EQ(ui.groupBox->parentWidget(), ui.m_wGlob);
        // The button sits outside m_wGlob, so disabling that widget during an upgrade greys the
        // amp group but not the button with its "upgrading" caption.
        EXPECT_EQ(ui.m_btnUpdateFirmware->parentWidget(), dlg.get());
        EXPECT_EQ(ui.m_btnUpdateFirmware->text(), "Update Firmware");
        EXPECT_EQ(ui.m_importAmpData->text(), "Save Amp Data To Device");
        EXPECT_EQ(ui.m_btnSaveIr->text(), "Save IR Data To Device");
        EXPECT_EQ(ui.lbl_lv->text(), "0");
        EXPECT_EQ(ui.m_selectIndex->count(), 9);
        EXPECT_EQ(ui.m_selectCabIndex->count(), 8);
        EXPECT_EQ(ui.m_selectCabIndex->itemText(7), "8");
        EXPECT_TRUE(ui.progressBar->isHidden());
        EXPECT_TRUE(ui.m_wGlob->isEnabled());
        const SCabHeader& h = dlg->cab_header();
        // Both sides get an explicit length, since the tag's fourth byte is a zero that would end
        // a C string.
        EXPECT_EQ(QByteArray(h.tag, 4), QByteArray("CAB\0", 4));
        EXPECT_EQ(h.lengthCode, c.lengthCode);
        EXPECT_EQ(h.level, 0);

        // Neither restore button does anything.
        ui.m_btnResetIr->click();
        ui.m_resetFactory->click();
        EXPECT_TRUE(dev->requests().empty());
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}

TEST_F(AmpCabLoader, ACabGoesOutWithItsLengthCodeAndTheLevel)
{
    CInstantWaits instant;
    for (const SLoaderCase& c : Loaders())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAmpCabLoader> dlg(c.make(link.get()));
        const QString path = makeWav("cab.wav", 3000);
        list(*dlg, {path}, false);
        // Moving the slider only changes the label; 42 reaches the unit as byte 19 of the next
        // cab's header.
        dlg->form().m_sdLv->setValue(42);
        EXPECT_EQ(dlg->form().lbl_lv->text(), "42");
        EXPECT_TRUE(dev->requests().empty()) << "the level waits for the next cab";
        dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
        const QByteArray sent = editBufferWrites();
        ASSERT_EQ(sent.size(), c.cabBytes);
        // The 20 bytes are the tag with its zero (4), a run of zeros (14), the length code and the
        // level.
        QByteArray header("CAB\0", 4);
        header += QByteArray(14, '\0');
        header += char(c.lengthCode);
        header += char(42);
        EXPECT_EQ(sent.left(20), header);
        EXPECT_NE(sent.mid(20, 30), QByteArray(30, '\0')) << "the impulse is in the samples";
        EXPECT_EQ(commands(), (std::vector<std::pair<uint32_t, uint8_t>>{{REFRESH, 2}}));
        EXPECT_EQ(dlg->form().IrFliePath->text(), path);
        // Both loaders talk to the same device, so its log is emptied; otherwise the next round's
        // check for no requests would see this cab.
        dev->clearLog();
    }
}

// A file whose format chunk states 0 Hz is refused in one box, the loader's,
// which says what is wrong; nothing is sent and the file is not shown as the
// cab.
TEST_F(AmpCabLoader, AFileOfNoRateIsRefusedInOneBox)
{
    CInstantWaits instant;
    for (const SLoaderCase& c : Loaders())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAmpCabLoader> dlg(c.make(link.get()));
        const QString zero = makeWav("zero.wav", 3000, 0);
        list(*dlg, {zero}, false);
        prompts().reset();
        dev->clearLog();
        dlg->onIrItemClicked(dlg->form().m_lstIRPath->item(0));
        EXPECT_EQ(prompts().messages(),
                  QStringList{QString("Wave file '%1' has an invalid format chunk").arg(zero)});
        EXPECT_TRUE(dev->requests().empty());
        EXPECT_NE(dlg->form().IrFliePath->text(), zero);
    }
}

TEST_F(AmpCabLoader, StoresNeedASelectedLineAndAddressTheirSlot)
{
    CInstantWaits instant;
    std::unique_ptr<CAmpCabLoader> dlg(new KT40(link.get()));
    dlg->form().m_importAmpData->click();
    dlg->form().m_btnSaveIr->click();
    EXPECT_EQ(prompts().messages(),
              QStringList({"Please select an AMP data first!", "Please select an IR first!"}));
    EXPECT_TRUE(dev->requests().empty());

    // A cancelled dialog keeps the listed lines.
    const QString amp = tmp.filePath("a.ampData");
    ASSERT_TRUE(WriteBytes(amp, AmpFileBytes({10, 0, 0, 0, 0, 0})));
    list(*dlg, {amp}, true);
    list(*dlg, {makeWav("cab.wav")}, false);
    prompts().answerFiles({});
    dlg->onOpenAmpFile();
    EXPECT_EQ(dlg->form().m_lstPath->count(), 1);

    prompts().reset();
    // The last entry of each list is taken. The address is a base plus the zero-based index:
    // 0xF0000000 + 8 for the amp and 0xF0000100 + 7 for the cab.
    dlg->form().m_selectIndex->setCurrentIndex(8);
    dlg->form().m_importAmpData->click();
    dlg->form().m_selectCabIndex->setCurrentIndex(7);
    dlg->form().m_btnSaveIr->click();
    EXPECT_EQ(prompts().messages(), QStringList({"Save successfully!", "Save successfully!"}));
    EXPECT_EQ(commands(), (std::vector<std::pair<uint32_t, uint8_t>>{{0xF0000008, 0}, {0xF0000107, 0}}));
    EXPECT_TRUE(editBufferWrites().isEmpty()) << "a store sends no data before its command";
}

TEST_F(AmpCabLoader, TheUnitIsServedExactlyTheFirmwareFile)
{
    const QByteArray fw = firmware(10000);
    const struct
    {
        const char* name;
        // Each script's last piece is the one that completes the 10,000 bytes, so every request
        // can be answered before the upgrade ends. In "repeated", the second 0–6000 adds nothing,
        // 5000–8000 adds 2,000 and the last piece adds the final 2,000.
        std::vector<CUpgradingUnit::SPiece> script;
        // clang-format off
    } cases[] = {
        {"in order",     {{5, 0, 4096}, {5, 4096, 4096}, {5, 8192, 1808}}},
        {"out of order", {{5, 8000, 2000}, {0, 0, 3000}, {5, 3000, 5000}}},
        {"repeated",     {{5, 0, 6000}, {5, 0, 6000}, {5, 5000, 3000}, {5, 8000, 2000}}},
        {"one piece",    {{5, 0, 10000}}},
    };
    // clang-format on
    for (const SLoaderCase& loader : Loaders())
    {
        makeFactoryFile(QString(loader.firmware).mid(4), fw);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(loader.name) + ", " + c.name);
            std::unique_ptr<CAmpCabLoader> dlg(loader.make(link.get()));
            CPauseClock clock;
            CUpgradingUnit unit(*dev, c.script);
            dev->clearLog();
            prompts().reset();
            const std::pair<bool, QString> look = upgradeAndLook(*dlg);
            EXPECT_EQ(prompts().messages(), QStringList{"Upgrade completed!"});
            EXPECT_EQ(look, std::make_pair(true, QString("Update Firmware")))
                << "idle again before the message";
            EXPECT_EQ(dlg->form().m_btnUpdateFirmware->text(), "Update Firmware");
            // One pause per upgrade, however many pieces are asked for: 2,000 ms for the KT40 and
            // 3,000 ms for the Quillo.
            EXPECT_EQ(clock.pauses(), std::vector<UINT>{loader.upgradeWaitMs});
            ASSERT_TRUE(unitIdle());

            const std::vector<SSimRequest> answers = unit.answers();
            ASSERT_EQ(answers.size(), c.script.size()) << "every request answered, in its order";
            // Pieces are laid at the addresses asked for, so order and overlap do not matter and
            // the result must equal the file.
            QByteArray assembled(fw.size(), '\0');
            for (size_t i = 0; i < answers.size(); ++i)
            {
                const CUpgradingUnit::SPiece& asked = c.script[i];
                EXPECT_EQ(answers[i].type, asked.area);
                EXPECT_EQ(answers[i].addr, asked.addr);
                EXPECT_EQ(answers[i].len, asked.len);
                const QByteArray data(reinterpret_cast<const char*>(answers[i].data.data()),
                                      int(answers[i].data.size()));
                EXPECT_TRUE(data == fw.mid(int(asked.addr), int(asked.len)));
                assembled.replace(int(asked.addr), data.size(), data);
            }
            EXPECT_TRUE(assembled == fw);
            const std::vector<SSimRequest> all = dev->requests();
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.front().message, UPGRADE_COMMAND_BYTES);
            // The unit is destroyed at the end of this round while dev lives on with its handler.
            dev->setHandler(nullptr);
        }
    }
}

TEST_F(AmpCabLoader, AnUpgradeThatCannotBeServedFails)
{
    // Larger than the longest answer a message of the link carries (44,783
    // bytes of firmware).
    const QByteArray fw = firmware(60000);
    makeFactoryFile("up/kt40.ufw", fw);
    const struct
    {
        const char* name;
        std::vector<CUpgradingUnit::SPiece> script;
        // Pieces served before the loader gives up. 57,344 + 2,657 = 60,001 is one byte past the
        // file; 0xFFFFFFF0 + 0x20 would wrap to 16 in 32 bits and look valid; 44,784 lies inside
        // the file but is one byte over the longest answer.
        size_t answered;
        // clang-format off
    } cases[] = {
        {"stops asking",            {{5, 0, 4096}, {5, 4096, 4096}},   2},
        {"asks past the end",       {{5, 0, 4096}, {5, 57344, 2657}},  1},
        {"asks far past the end",   {{5, 0xFFFFFFF0, 0x20}},           0},
        {"asks more than a message",{{5, 0, 4096}, {5, 0, 44784}},     1},
        {"never asks",              {},                                0},
    };
    // clang-format on
    std::unique_ptr<CAmpCabLoader> dlg(new KT40(link.get()));
    // One dialog runs all the cases, so each failure must leave it fit for the next upgrade.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstantWaits instant;
        CUpgradingUnit unit(*dev, c.script);
        prompts().reset();
        const std::pair<bool, QString> look = upgradeAndLook(*dlg);
        EXPECT_EQ(prompts().messages(), QStringList{"Upgrade failed!"});
        // Unlike a success, a failure is reported before the look is restored; the checks after
        // this one see it idle again once the message has closed.
        EXPECT_EQ(look, std::make_pair(false, QString("upgrading")))
            << "the failure shows in the updating look";
        EXPECT_TRUE(dlg->form().m_wGlob->isEnabled());
        EXPECT_EQ(dlg->form().m_btnUpdateFirmware->text(), "Update Firmware");
        ASSERT_TRUE(unitIdle());
        const std::vector<SSimRequest> answers = unit.answers();
        EXPECT_EQ(answers.size(), c.answered);
        // Added in 64 bits, so an address near the 32-bit limit cannot wrap into range.
        for (const SSimRequest& a : answers)
            EXPECT_LE(uint64_t(a.addr) + a.data.size(), uint64_t(fw.size())) << "never past the file";
        dev->setHandler(nullptr);
    }
}

TEST_F(AmpCabLoader, UpgradeEdgeCases)
{
    CInstantWaits instant;
    std::unique_ptr<CAmpCabLoader> dlg(new Quillo(link.get()));

    // No firmware file: the open message, then the loader's; nothing sent.
    QFile::remove(ZERE::GetAppDir() + "bin/up/Quillo.bin");
    dlg->form().m_btnUpdateFirmware->click();
    EXPECT_EQ(prompts().messages(),
              QStringList({"Open file 'Quillo.bin' failed, it may be occupied by other process",
                           "Upgrade file error!"}));
    EXPECT_TRUE(dev->requests().empty());

    // An empty file: the command goes out and the upgrade is complete at once.
    makeFactoryFile("up/Quillo.bin", QByteArray());
    // The unit still asks for 16 bytes on the command, but an upgrade of zero bytes is complete
    // already and the request gets no answer.
    CUpgradingUnit unit(*dev, {{5, 0, 16}});
    prompts().reset();
    dlg->form().m_btnUpdateFirmware->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Upgrade completed!"});
    ASSERT_TRUE(unitIdle());
    ASSERT_EQ(dev->requests().size(), 1u);
    EXPECT_EQ(dev->requests()[0].message, UPGRADE_COMMAND_BYTES);
    EXPECT_TRUE(unit.answers().empty());

    // No link: the command cannot go out and the look stays idle.
    link->close();
    prompts().reset();
    // The unit is not told to upgrade, so this failure, unlike "Upgrade failed!", is shown with
    // the dialog enabled.
    const std::pair<bool, QString> look = upgradeAndLook(*dlg);
    EXPECT_EQ(prompts().messages(), QStringList{"Failed to enter upgrade mode!"});
    EXPECT_EQ(look, std::make_pair(true, QString("Update Firmware")));
}
