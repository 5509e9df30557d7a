// The parts of the shared keyboard-editor machinery that each editor sets
// differently, on a small editor of two blocks: a 2-byte global block and an
// 8-byte preset block, of which only the presets are in the factory file.
#include "support/MidiEditorFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{
constexpr uint8_t AREA_GLOBAL = 4;
constexpr uint8_t AREA_PRESETS = 5;
constexpr SDeviceBlock GLOBAL_BLOCK = {FLASH_TYPE_CTRL_PANEL, 0, 2};
constexpr SDeviceBlock PRESET_BLOCK = {FLASH_TYPE_DATA, 0, 8};
const char* const FACTORY_FILE = "bin/TestKeys.bin";

SMidiEditorConfig Config(bool sendEnable)
{
    return {1024, sendEnable, true, FACTORY_FILE};
}

class CTestKeysEditor : public CMidiDeviceEditorBase
{
  public:
    CTestKeysEditor(CUSBConnect* link, const SMidiEditorConfig& config)
        : CMidiDeviceEditorBase(link, config, nullptr, Qt::WindowFlags())
    {
        add_mirror_block(GLOBAL_BLOCK, m_global, false);
        add_mirror_block(PRESET_BLOCK, m_presets, true);
        read_mirror_blocks();
        btnOwn = new QPushButton(this);
        connect(btnOwn, &QPushButton::clicked, this, &CTestKeysEditor::btnClick);
        start_machinery(
            {new QPlainTextEdit(this), new QPushButton(this), btnSave, btnFactory, new QLabel(this)});
    }

    BYTE m_global[2] = {};
    BYTE m_presets[8] = {};
    BYTE m_pollRead[1] = {};
    int nRefills = 0;
    int nPolled = 0;
    bool boEditing = true;
    QObject* pOwnClicked = nullptr;
    QPushButton* btnSave = new QPushButton(this);
    QPushButton* btnFactory = new QPushButton(this);
    QPushButton* btnOwn = nullptr;

  protected:
    // A refill that shows a value the way an editor without the send flag
    // does: through the write-through.
    void refill_widgets() override
    {
        ++nRefills;
        CSendsOff quiet(this);
        sendDataToDevice(FLASH_TYPE_DATA, 0, m_presets, 1);
    }
    void poll() override
    {
        if (poll_block({FLASH_TYPE_CTRL_PANEL, 0, 1}, m_global, m_pollRead))
            ++nPolled;
    }
    void enable_editing(bool on) override { boEditing = on; }
    // The current preset, as the control surface saves it.
    DWORD save_address() const override { return m_global[0]; }
    void on_button(QObject* button) override { pOwnClicked = button; }
};
} // namespace

class MidiDeviceEditorBase : public CMidiEditorTest
{
  protected:
    void open(bool sendEnable)
    {
        editor.reset();
        openDevice("VRK25Mini");
        dev->setMemory(AREA_GLOBAL, 0, {3, 0});
        dev->setMemory(AREA_PRESETS, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        editor.reset(new CTestKeysEditor(link.get(), Config(sendEnable)));
        dev->clearLog();
    }

    void TearDown() override
    {
        editor.reset();
        CMidiEditorTest::TearDown();
    }

    std::unique_ptr<CTestKeysEditor> editor;
};

// The send flag keeps refills quiet; an editor configured without it writes
// what its refills show.
TEST_F(MidiDeviceEditorBase, SendFlagKeepsRefillsQuiet)
{
    for (bool flag : {true, false})
    {
        SCOPED_TRACE(flag);
        open(flag);
        EXPECT_EQ(editor->m_presets[0], 1);
        editor->OnDeviceConnectStatusChanged(1);
        EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 2}, {AREA_PRESETS, 0, 8}}));
        EXPECT_EQ(editor->nRefills, 1);
        const std::vector<SWrite> refillWrites = {{AREA_PRESETS, 0, {1}}};
        EXPECT_EQ(writes(), flag ? std::vector<SWrite>() : refillWrites);
        EXPECT_TRUE(editor->is_send_enabled()) << "the flag is back after the refill";
    }
}

// Save stores at the editor's address; the editor's own buttons reach it.
TEST_F(MidiDeviceEditorBase, SaveAddressAndOwnButtons)
{
    CInstantWaits instant;
    open(true);
    editor->btnSave->click();
    EXPECT_EQ(saves(), (std::vector<std::pair<uint8_t, uint32_t>>{{AREA_PRESETS, 3}}));
    editor->btnOwn->click();
    EXPECT_EQ(editor->pOwnClicked, editor->btnOwn);

    // The poll reads what the editor asks for and tells it what changed.
    dev->clearLog();
    dev->setMemory(AREA_GLOBAL, 0, {4});
    editor->poll_tick();
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 1}}));
    EXPECT_EQ(editor->nPolled, 1);
    EXPECT_EQ(editor->m_global[0], 4);
    editor->poll_tick();
    EXPECT_EQ(editor->nPolled, 1) << "nothing new";
}

// The factory file holds only the blocks marked for it: it must have all of
// their bytes, and only those blocks are written.
TEST_F(MidiDeviceEditorBase, FactoryFileHoldsItsBlocksOnly)
{
    CInstantWaits instant;
    open(true);
    makeFactoryFile(FACTORY_FILE, QByteArray("\x11\x12\x13\x14\x15\x16\x17", 7));
    prompts().answerYes();
    editor->btnFactory->click();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(prompts().messages(), QStringList({"The factory file 'TestKeys.bin' is too short."}));
    EXPECT_EQ(editor->m_presets[0], 1);

    prompts().reset();
    makeFactoryFile(FACTORY_FILE, QByteArray("\x11\x12\x13\x14\x15\x16\x17\x18", 8));
    prompts().answerYes();
    editor->btnFactory->click();
    EXPECT_EQ(writes(),
              (std::vector<SWrite>{{AREA_PRESETS, 0, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}}}));
    EXPECT_EQ(editor->m_global[0], 3) << "the global block is not in the file";
    EXPECT_EQ(editor->nRefills, 1);
    EXPECT_EQ(prompts().messages().size(), 1);
}
