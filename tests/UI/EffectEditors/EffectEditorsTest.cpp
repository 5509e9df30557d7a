#include "UI/EffectEditors/EffectEditorCases.h"

#include "support/WidgetTestUtil.h"
#include "support/WindowInput.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "UI/Dialog/TambletVey/TambletVey.h"
#include "qparamdail.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr DWORD IR_BASE = 0x40000;
constexpr uint8_t AREA_DATA = FLASH_TYPE_DATA;
constexpr uint32_t LIVE = 0x80000000;

template <class T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString glyph(ushort g, const char* text)
{
    return QString(QChar(g)) + text;
}

// Everything the window system holds is delivered now.
void DrainInput()
{
    for (int i = 0; i < 3; ++i)
    {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }
}
} // namespace

// An editor of one case opened on a simulated device whose effect block is
// given, with readers of the panel's controls.
class EffectEditors : public CIrEditorTest
{
  protected:
    void TearDown() override
    {
        if (dev)
            dev->setRequestHook(nullptr);
        dlg.reset();
        CIrEditorTest::TearDown();
    }

    // The editor on screen and the active window, as the user has it.
    void activate()
    {
        dlg->show();
        dlg->activateWindow();
        QApplication::setActiveWindow(dlg.get());
        EXPECT_TRUE(WaitFor([this] { return dlg->isActiveWindow(); }));
    }

    void open(const SEditorCase& c, const std::vector<uint8_t>& block, DWORD chip = 0)
    {
        dlg.reset();
        openDevice(chip ? chip : c.chip, IR_BASE);
        dev->setMemory(AREA_DATA, 0, block);
        dev->clearLog();
        dlg.reset(c.make(link.get()));
    }

    QSlider* slider(const SRowCase& r) { return child<QSlider>(dlg.get(), r.slider); }
    QSpinBox* spin(const SRowCase& r) { return child<QSpinBox>(dlg.get(), r.spin); }
    QComboBox* presets() { return child<QComboBox>(dlg.get(), "effectIndex"); }
    QAbstractButton* saveEffect() { return child<QAbstractButton>(dlg.get(), "btnSaveEffet"); }

    // The data-area writes logged since the last clearLog.
    std::vector<SSimRequest> dataWrites() const
    {
        std::vector<SSimRequest> out;
        for (const SSimRequest& r : packets(0x22))
            if (r.type == AREA_DATA)
                out.push_back(r);
        return out;
    }

    // Checks that the rows and check boxes show preset p of block.
    void expectShown(const SEditorCase& c, const std::vector<uint8_t>& block, int p)
    {
        const int offset = p * c.nPresetSize;
        for (const SRowCase& r : c.rows)
        {
            const int expected = std::min<int>(block[size_t(offset + r.byte)], r.max);
            EXPECT_EQ(slider(r)->value(), expected) << c.name << " preset " << p << " " << r.slider;
            EXPECT_EQ(spin(r)->value(), expected) << c.name << " preset " << p << " " << r.spin;
            const bool enabled = !r.sw || block[size_t(offset + c.switchByte(r.sw))] != 0;
            EXPECT_EQ(slider(r)->isEnabled(), enabled) << c.name << " preset " << p << " " << r.slider;
            EXPECT_EQ(spin(r)->isEnabled(), enabled) << c.name << " preset " << p << " " << r.spin;
        }
        for (const SSwitchCase& s : c.switches)
            EXPECT_EQ(child<QCheckBox>(dlg.get(), s.box)->isChecked(), block[size_t(offset + s.byte)] != 0)
                << c.name << " preset " << p << " " << s.box;
    }

    std::unique_ptr<CEffectPresetEditor> dlg;
};

// Every parameter: its slider writes exactly its one byte live and moves the
// spin box; the spin box does the same through the slider; both share the
// row's range. Every switch: it writes its byte and enables exactly its rows.
TEST_F(EffectEditors, EachControlWritesItsByteAndEachSwitchItsGroup)
{
    for (const SEditorCase& c : EditorCases())
    {
        const std::vector<uint8_t> block = SampleBlock(c);
        open(c, block);
        const int last = c.nPresets - 1;
        presets()->setCurrentIndex(last);
        const uint32_t offset = uint32_t(last * c.nPresetSize);
        for (const SRowCase& r : c.rows)
        {
            SCOPED_TRACE(std::string(c.name) + " " + r.slider);
            EXPECT_EQ(slider(r)->minimum(), 0);
            EXPECT_EQ(slider(r)->maximum(), r.max);
            EXPECT_EQ(spin(r)->minimum(), 0);
            EXPECT_EQ(spin(r)->maximum(), r.max);

            dev->clearLog();
            slider(r)->setValue(r.max);
            auto writes = dataWrites();
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].addr, LIVE + offset + uint32_t(r.byte));
            EXPECT_EQ(writes[0].data, Bytes({r.max}));
            EXPECT_EQ(spin(r)->value(), r.max);
            EXPECT_EQ(dlg->mirror()[offset + size_t(r.byte)], r.max);

            dev->clearLog();
            spin(r)->setValue(r.max - 1);
            writes = dataWrites();
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].addr, LIVE + offset + uint32_t(r.byte));
            EXPECT_EQ(writes[0].data, Bytes({r.max - 1}));
            EXPECT_EQ(slider(r)->value(), r.max - 1);

            // Past the range the spin box stops at the maximum.
            spin(r)->setValue(r.max + 5);
            EXPECT_EQ(spin(r)->value(), r.max);
        }

        for (const SSwitchCase& s : c.switches)
        {
            SCOPED_TRACE(std::string(c.name) + " " + s.box);
            QCheckBox* box = child<QCheckBox>(dlg.get(), s.box);
            ASSERT_TRUE(box->isChecked());
            dev->clearLog();
            box->click();
            auto writes = dataWrites();
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].addr, LIVE + offset + uint32_t(s.byte));
            EXPECT_EQ(writes[0].data, Bytes({0}));
            for (const SRowCase& r : c.rows)
            {
                const bool inGroup = r.sw && std::strcmp(r.sw, s.box) == 0;
                EXPECT_EQ(slider(r)->isEnabled(), !inGroup) << r.slider;
                EXPECT_EQ(spin(r)->isEnabled(), !inGroup) << r.spin;
            }
            dev->clearLog();
            box->click();
            writes = dataWrites();
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].data, Bytes({1}));
            for (const SRowCase& r : c.rows)
                EXPECT_TRUE(slider(r)->isEnabled() && spin(r)->isEnabled()) << r.slider;
        }
        EXPECT_EQ(prompts().messageCount(), 0) << c.name << ": live writes report nothing";
    }
}

// A click on a slider's groove jumps there; in the three-preset panels that is
// one write of the new value (the ten-preset panel's sliders also page by one
// first, so the clicked value is its last write).
TEST_F(EffectEditors, GrooveClickWritesTheClickedValue)
{
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        dlg->show();
        const SRowCase& r = c.rows.front();
        QSlider* s = slider(r);
        const QPoint pos(s->width() * 3 / 4, s->height() / 2);
        dev->clearLog();
        QMouseEvent press(QEvent::MouseButtonPress, pos, s->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(s, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, s->mapToGlobal(pos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s, &release);
        const int expected = s->value();
        EXPECT_NEAR(expected, 0.75 * r.max, 2.0);
        EXPECT_EQ(spin(r)->value(), expected);
        const auto writes = dataWrites();
        ASSERT_FALSE(writes.empty());
        if (c.nPresets == 3)
        {
            EXPECT_EQ(writes.size(), 1u);
        }
        EXPECT_EQ(writes.back().addr, LIVE + uint32_t(r.byte));
        EXPECT_EQ(writes.back().data, Bytes({expected}));
    }
}

// Preset selection shows that preset's bytes and writes nothing; a byte out
// of range shows as the maximum and survives in the mirror; Save writes the
// whole block at address 0, untouched bytes as read, and reads it back.
TEST_F(EffectEditors, PresetSelectionAndSave)
{
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = SampleBlock(c);
        const SRowCase& first = c.rows.front();
        // Preset 2: a byte far above its row's range and, where there are
        // sections, the first section switched off.
        const SRowCase& narrow = *std::min_element(
            c.rows.begin(), c.rows.end(), [](const SRowCase& a, const SRowCase& b) { return a.max < b.max; });
        block[size_t(c.nPresetSize + narrow.byte)] = 200;
        if (!c.switches.empty())
            block[size_t(c.nPresetSize + c.switches.front().byte)] = 0;
        open(c, block);

        const auto reads = packets(0x23);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads[0].type, AREA_DATA);
        EXPECT_EQ(reads[0].addr, 0u);
        EXPECT_EQ(reads[0].len, uint32_t(c.nPresets * c.nPresetSize));
        EXPECT_TRUE(dataWrites().empty()) << "construction writes nothing";
        ASSERT_EQ(presets()->count(), c.nPresets);
        EXPECT_EQ(presets()->itemText(0), c.nPresets == 3 ? "A" : "1");
        EXPECT_EQ(presets()->itemText(c.nPresets - 1), c.nPresets == 3 ? "C" : "10");
        EXPECT_EQ(presets()->currentIndex(), 0);
        expectShown(c, block, 0);

        dev->clearLog();
        for (int p : {1, c.nPresets - 1, 0, 1})
        {
            presets()->setCurrentIndex(p);
            expectShown(c, block, p);
        }
        EXPECT_EQ(dev->requestCount(), 0u) << "selecting a preset sends nothing";
        EXPECT_EQ(dlg->mirror(), block) << "out-of-range bytes stay as read";

        // Move one control of the last preset, then save the block.
        presets()->setCurrentIndex(c.nPresets - 1);
        slider(first)->setValue(3);
        block[size_t((c.nPresets - 1) * c.nPresetSize + first.byte)] = 3;
        dev->clearLog();
        saveEffect()->click();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        const auto writes = dataWrites();
        ASSERT_FALSE(writes.empty());
        for (const SSimRequest& w : writes)
            EXPECT_LT(w.addr, LIVE) << "the block goes to address 0, not to the live area";
        EXPECT_EQ(writes.front().addr, 0u);
        EXPECT_EQ(dev->memory(AREA_DATA, 0, uint32_t(block.size())), block);
        const auto again = packets(0x23);
        ASSERT_EQ(again.size(), 1u) << "the block is read back after a save";
        EXPECT_EQ(again[0].addr, 0u);
        expectShown(c, block, c.nPresets - 1);
    }
}

// Factory Reset asks nothing, writes the defaults at address 0 and shows the
// selected preset as the device returns it. The device here keeps one byte
// of its own, so showing the defaults themselves would be caught.
TEST_F(EffectEditors, FactoryResetWritesTheDefaultsAndShowsWhatWasReadBack)
{
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        const int last = c.nPresets - 1;
        presets()->setCurrentIndex(last);
        const size_t kept = size_t(last * c.nPresetSize + c.rows.front().byte);
        const uint8_t deviceValue = uint8_t(c.defaults[kept] == 1 ? 2 : 1);
        dev->setHandler(
            [kept, deviceValue](CSimDevice& d, const SSimRequest& r)
            {
                if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != 0x22 || r.type != AREA_DATA ||
                    r.addr >= LIVE)
                    return false;
                std::vector<uint8_t> data = r.data;
                if (kept >= r.addr && kept < r.addr + data.size())
                    data[kept - r.addr] = deviceValue;
                d.setMemory(r.type, r.addr, data);
                d.reply(CSimDevice::makeAck(0), r.cmd);
                return true;
            });
        dev->clearLog();
        child<QAbstractButton>(dlg.get(), "m_btnResetSound")->click();
        EXPECT_TRUE(prompts().questions().isEmpty());
        EXPECT_EQ(prompts().lastMessage(), "Successful!");

        std::vector<uint8_t> written;
        for (const SSimRequest& w : dataWrites())
        {
            EXPECT_EQ(w.addr, uint32_t(written.size()));
            written.insert(written.end(), w.data.begin(), w.data.end());
        }
        EXPECT_EQ(written, c.defaults);
        std::vector<uint8_t> device = c.defaults;
        device[kept] = deviceValue;
        expectShown(c, device, last);
        EXPECT_EQ(dlg->mirror(), device);
        dev->setHandler(nullptr);
    }
}

// An effect block that cannot be read is reported; the panel's Save stays
// disabled (zeros never go over the device's presets) while live writes of
// values the user chose still go out; a later successful read enables it.
TEST_F(EffectEditors, UnreadableBlockKeepsSaveDisabledUntilARead)
{
    CInstantWaits instant;
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        dlg.reset();
        openDevice(c.chip, IR_BASE);
        dev->setMemory(AREA_DATA, 0, SampleBlock(c));
        dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, REQUEST_ATTEMPTS, 0});
        dev->clearLog();
        dlg.reset(c.make(link.get()));
        EXPECT_TRUE(prompts().lastMessage().startsWith("Read preset data failed !"));
        EXPECT_FALSE(dlg->effect_block_read());
        EXPECT_FALSE(saveEffect()->isEnabled());
        EXPECT_EQ(dlg->mirror(), std::vector<uint8_t>(c.defaults.size(), 0));

        dev->clearLog();
        dlg->OnSaveEffect();
        EXPECT_TRUE(dataWrites().empty()) << "no block is written";

        const SRowCase& first = c.rows.front(); // always enabled
        slider(first)->setValue(5);
        auto writes = dataWrites();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].addr, LIVE + uint32_t(first.byte));

        // A reset writes known bytes and reads the block again.
        child<QAbstractButton>(dlg.get(), "m_btnResetSound")->click();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        EXPECT_TRUE(dlg->effect_block_read());
        EXPECT_TRUE(saveEffect()->isEnabled());
        EXPECT_EQ(dlg->mirror(), c.defaults);
    }
}

// Save, Factory IR and Factory Reset touch only the device the editor was
// opened for.
TEST_F(EffectEditors, DeviceCheckGuardsSaveAndBothResets)
{
    makeFactoryFile("KRAL.bin", pattern(32768));
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        ASSERT_TRUE(openOtherDevice(10030, IR_BASE));
        const int before = prompts().messageCount();
        dlg->OnSaveEffect();
        dlg->OnResetSound();
        prompts().answerYes();
        dlg->OnFactoryIR();
        const QStringList shown = prompts().messages().mid(before);
        ASSERT_EQ(shown.size(), 3);
        for (const QString& m : shown)
            EXPECT_TRUE(m.contains("not the one this editor was opened for")) << m.toStdString();
        for (const SSimRequest& r : other->requests())
            EXPECT_FALSE(r.cmd == 0x21 || r.cmd == 0x22) << "nothing erased or written on the other device";

        link->close();
        dlg->OnSaveEffect();
        EXPECT_EQ(prompts().lastMessage(), "Device Disconnection !");
        dlg->OnResetSound();
        EXPECT_EQ(prompts().lastMessage(), "Device Disconnection !");
    }
}

// A failed Save or Factory Reset says so and leaves the mirror as it was; a
// failed live write says nothing, but a live edit with the link gone cannot
// be sent at all, and that is said.
TEST_F(EffectEditors, FailedSaveOrResetLeavesTheMirror)
{
    CInstantWaits instant;
    const SEditorCase& c = EditorCases().front();
    const std::vector<uint8_t> block = SampleBlock(c);
    open(c, block);
    dev->injectFault({SSimFault::NAK, 0x22, 0, -1, 1});
    dev->clearLog();
    dlg->OnSaveEffect();
    EXPECT_EQ(prompts().lastMessage(), "Write data failed !");
    dlg->OnResetSound();
    EXPECT_EQ(prompts().lastMessage(), "Write data failed !");
    EXPECT_TRUE(packets(0x23).empty()) << "nothing is read back after a failure";
    EXPECT_EQ(dlg->mirror(), block);
    EXPECT_TRUE(saveEffect()->isEnabled());

    link->close();
    const int shown = prompts().messageCount();
    const SRowCase& r = c.rows.front();
    slider(r)->setValue(r.max);
    EXPECT_EQ(prompts().messageCount(), shown + 1);
    EXPECT_EQ(prompts().lastMessage(), "Write data failed !");
}

// The form of each editor: size, title, style, captions, selectors, the
// order of the rows from top to bottom, and the dial.
TEST_F(EffectEditors, Forms)
{
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        ExpectIrEditorWindow(*dlg, c.size, c.style, c.title);
        EXPECT_EQ(dlg->minimumSize(), c.size);
        EXPECT_EQ(dlg->maximumSize(), c.size);
        EXPECT_EQ(dlg->objectName(), c.formName);

        EXPECT_EQ(child<QAbstractButton>(dlg.get(), "m_btnOpenIR")->text(), glyph(0xF1C7, " Open IR Files"));
        EXPECT_EQ(child<QAbstractButton>(dlg.get(), "m_btnSave")->text(), glyph(0xF0C7, "  Save"));
        EXPECT_EQ(child<QAbstractButton>(dlg.get(), "m_btnFactoryIR")->text(), glyph(0xF021, "  Factory IR"));
        EXPECT_EQ(child<QAbstractButton>(dlg.get(), "m_btnResetSound")->text(),
                  glyph(0xF021, "  Factory Reset"));
        EXPECT_EQ(saveEffect()->text(), glyph(0xF0C7, "  Save"));
        EXPECT_EQ(saveEffect()->font().pixelSize(), 22);
        EXPECT_EQ(child<QGroupBox>(dlg.get(), "groupBox")->title(), "Preset");
        EXPECT_EQ(child<QGroupBox>(dlg.get(), "groupBox_2")->title(), "Import IR");

        QComboBox* slotBox = child<QComboBox>(dlg.get(), "m_comIR");
        ASSERT_EQ(slotBox->count(), c.nSlots);
        EXPECT_EQ(slotBox->itemText(c.nSlots - 1), QString::number(c.nSlots));
        QParamDail* dial = child<QParamDail>(dlg.get(), "m_dialVol");
        EXPECT_EQ(dial->value(), c.dialStart);
        EXPECT_EQ(dial->toolTip(), QString("%1%").arg(c.dialStart));
        EXPECT_FALSE(child<QProgressBar>(dlg.get(), "progressBar")->isVisibleTo(dlg.get()));
        EXPECT_FALSE(child<QListWidget>(dlg.get(), "m_lstPath")->acceptDrops());
        EXPECT_EQ(dlg->findChild<SwitchControl*>("m_switchLoopback") != nullptr, c.loopback);

        // Rows from top to bottom: each label sits on its slider's line.
        QWidget* group = child<QGroupBox>(dlg.get(), "groupBox");
        std::vector<QLabel*> labels;
        for (QLabel* l : group->findChildren<QLabel*>())
            if (!l->text().startsWith("---"))
                labels.push_back(l);
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        ASSERT_EQ(labels.size(), c.rows.size());
        int lastY = -1;
        for (size_t i = 0; i < c.rows.size(); ++i)
        {
            EXPECT_EQ(labels[i]->text(), c.rows[i].label);
            QSlider* s = slider(c.rows[i]);
            EXPECT_EQ(s->orientation(), Qt::Horizontal);
            EXPECT_GT(s->y(), lastY) << c.rows[i].slider;
            EXPECT_LT(std::abs(s->geometry().center().y() - labels[i]->geometry().center().y()), 10)
                << c.rows[i].slider;
            EXPECT_LT(s->x(), spin(c.rows[i])->x()) << "the spin box is right of its slider";
            lastY = s->y();
        }
        for (const SSwitchCase& s : c.switches)
            EXPECT_TRUE(child<QCheckBox>(dlg.get(), s.box)->text().isEmpty());
    }
}

// The IR side takes each editor's row: audition addresses, the slot count
// and the factory file, its offset and its size.
TEST_F(EffectEditors, IrSideUsesEachEditorsValues)
{
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        const QString wav = makeWav("cab.wav", 300);
        prompts().answerFile(wav);
        dlg->OnOpenIRFile();
        QListWidget* list = child<QListWidget>(dlg.get(), "m_lstPath");
        ASSERT_EQ(list->count(), 1);
        dev->clearLog();
        dlg->OnIrFileSelected(list->item(0));
        const auto writes = packets(0x22);
        ASSERT_GE(writes.size(), 3u);
        EXPECT_EQ(writes.front().addr, c.switchAddr);
        EXPECT_EQ(writes.front().data, Bytes({0}));
        EXPECT_EQ(writes[1].addr, c.switchAddr + 4);
        EXPECT_EQ(writes.back().addr, c.switchAddr);
        EXPECT_EQ(writes.back().data, Bytes({1}));
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 4), c.dialStart / 100.0f);

        // Save into the last slot.
        child<QComboBox>(dlg.get(), "m_comIR")->setCurrentIndex(c.nSlots - 1);
        dev->clearLog();
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        const DWORD slot = IR_BASE + DWORD(c.nSlots - 1) * 0x1000;
        ASSERT_EQ(packets(0x21).size(), 1u);
        EXPECT_EQ(packets(0x21)[0].addr, slot);
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 4), c.dialStart / 100.0f);

        const QByteArray file = pattern(int(c.factoryOffset + c.factoryBytes), 3);
        makeFactoryFile(c.factoryFile, file);
        dev->clearLog();
        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        EXPECT_EQ(packets(0x21).size(), size_t(c.factoryBytes / 0x1000));
        const std::vector<uint8_t> image = dev->memory(FLASH_TYPE_SYSTEM, IR_BASE, c.factoryBytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())),
                  file.mid(int(c.factoryOffset), int(c.factoryBytes)));
        QFile::remove(ZERE::GetAppDir() + "bin/" + c.factoryFile);
    }
}

// The loopback switch shows the device's byte and writes 1 or 0 when flipped.
TEST_F(EffectEditors, UsbLoopback)
{
    for (const SEditorCase& c : EditorCases())
    {
        if (!c.loopback)
            continue;
        SCOPED_TRACE(c.name);
        dlg.reset();
        openDevice(c.chip, IR_BASE);
        dev->setMemory(AREA_DATA, 0, SampleBlock(c));
        dev->setMemory(FLASH_TYPE_SYSTEM, 0x3000, {7});
        dlg.reset(c.make(link.get()));
        SwitchControl* sw = child<SwitchControl>(dlg.get(), "m_switchLoopback");
        EXPECT_TRUE(sw->isToggled());
        EXPECT_TRUE(packets(0x22).empty()) << "showing the state writes nothing back";
        emit sw->toggled(false);
        EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, 0x3000, 1), Bytes({0}));
        emit sw->toggled(true);
        EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, 0x3000, 1), Bytes({1}));

        dev->setMemory(FLASH_TYPE_SYSTEM, 0x3000, {0});
        dlg.reset(c.make(link.get()));
        EXPECT_FALSE(child<SwitchControl>(dlg.get(), "m_switchLoopback")->isToggled());
    }
}

// The variant editor masks itself while the device is away and reads the
// effect block again when it is back; the controls under the mask keep their
// state.
TEST_F(EffectEditors, VariantMaskFollowsTheConnection)
{
    const SEditorCase& c = VariantCase();
    std::vector<uint8_t> block = SampleBlock(c);
    open(c, block);
    auto* vey = dynamic_cast<CTambletVeyIREditDlg*>(dlg.get());
    ASSERT_NE(vey, nullptr);
    QLabel* mask = vey->form().m_connectMask;
    EXPECT_FALSE(mask->isVisibleTo(vey));
    EXPECT_EQ(mask->text(), "The device is disconnected and waiting to be connected");
    EXPECT_EQ(mask->geometry(), QRect(QPoint(0, 0), c.size));
    presets()->setCurrentIndex(1);
    child<QComboBox>(dlg.get(), "m_comIR")->setCurrentIndex(5);

    link->close();
    vey->OnDeviceConnectStatusChanged(0);
    EXPECT_TRUE(mask->isVisibleTo(vey));
    // Nothing lies above the mask.
    EXPECT_EQ(vey->childAt(QPoint(c.size.width() - 250, 200)), mask);
    EXPECT_EQ(vey->childAt(QPoint(60, 60)), mask);
    EXPECT_TRUE(saveEffect()->isEnabledTo(vey)) << "the controls keep their state under the mask";
    EXPECT_FALSE(vey->isEnabled()) << "and take no input meanwhile";

    // The device comes back with other presets.
    block[size_t(c.nPresetSize + c.rows.front().byte)] = 99;
    dev->setMemory(AREA_DATA, 0, block);
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    dev->clearLog();
    vey->OnDeviceConnectStatusChanged(1);
    EXPECT_FALSE(mask->isVisibleTo(vey));
    ASSERT_EQ(packets(0x23).size(), 1u);
    EXPECT_EQ(presets()->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(dlg.get(), "m_comIR")->currentIndex(), 5);
    expectShown(c, block, 1);
    EXPECT_TRUE(dataWrites().empty());

    // A loss and a return whose read fails: reported, Save disabled.
    CInstantWaits instant;
    vey->OnDeviceConnectStatusChanged(0);
    dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, REQUEST_ATTEMPTS, 0});
    vey->OnDeviceConnectStatusChanged(1);
    EXPECT_FALSE(mask->isVisibleTo(vey));
    EXPECT_TRUE(prompts().lastMessage().startsWith("Read preset data failed !"));
    EXPECT_FALSE(saveEffect()->isEnabled());
    vey->OnDeviceConnectStatusChanged(1);
    EXPECT_TRUE(saveEffect()->isEnabled());
}

// The chip id chooses the variant editor's default presets and factory IR
// file.
TEST_F(EffectEditors, VariantFactoryDataFollowsTheChip)
{
    const SEditorCase& c = VariantCase();
    const QByteArray pellanto = pattern(0x9000 + 32768, 5);
    const QByteArray wuk = pattern(0x9000 + 32768, 9);
    makeFactoryFile("PELLANTO.bin", pellanto);
    makeFactoryFile("WUK.bin", wuk);
    struct SChip
    {
        DWORD chip;
        std::vector<uint8_t> defaults;
        QByteArray file;
    };
    // clang-format off
    const SChip chips[] = {
        {20233, VariantPellantoDefaults(), pellanto},
        {20230, c.defaults, wuk},
        {30030, c.defaults, wuk},
    };
    // clang-format on
    for (const SChip& k : chips)
    {
        SCOPED_TRACE(k.chip);
        open(c, SampleBlock(c), k.chip);
        dlg->OnResetSound();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        EXPECT_EQ(dev->memory(AREA_DATA, 0, 48), k.defaults);
        expectShown(c, k.defaults, 0);

        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        const std::vector<uint8_t> image = dev->memory(FLASH_TYPE_SYSTEM, IR_BASE, 32768);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), 32768), k.file.mid(0x9000));
    }
    // The one chip finds its own file missing rather than taking the other.
    QFile::remove(ZERE::GetAppDir() + "bin/PELLANTO.bin");
    open(c, SampleBlock(c), 20233);
    dev->clearLog();
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(),
              "Open file 'PELLANTO.bin' failed, it may be occupied by other process");
    EXPECT_TRUE(packets(0x21).empty());
}

// The other editors ignore the connection: nothing is masked or read again.
TEST_F(EffectEditors, OthersIgnoreConnectionChanges)
{
    for (const SEditorCase& c : EditorCases())
    {
        if (&c == &VariantCase())
            continue;
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        dev->clearLog();
        dlg->OnDeviceConnectStatusChanged(0);
        dlg->OnDeviceConnectStatusChanged(1);
        EXPECT_EQ(dev->requestCount(), 0u);
    }
}

// A dial value or a parameter change that arrives during an audition or a
// panel save waits for it: the operation's requests stay together, and the
// device ends at the last value.
TEST_F(EffectEditors, ChangesDuringAnOperationWaitForIt)
{
    for (const SEditorCase& c : EditorCases())
    {
        SCOPED_TRACE(c.name);
        open(c, SampleBlock(c));
        prompts().answerFile(makeWav("cab.wav"));
        dlg->OnOpenIRFile();
        auto* list = child<QListWidget>(dlg.get(), "m_lstPath");
        auto* dial = child<QParamDail>(dlg.get(), "m_dialVol");

        dev->clearLog();
        QTimer::singleShot(0, [&] { dial->setValue(61); });
        QTimer::singleShot(0, [&] { dial->setValue(71); });
        dlg->OnIrFileSelected(list->item(0));
        auto w = packets(0x22);
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w[w.size() - 2].addr, c.switchAddr + 4);
        EXPECT_EQ(w[w.size() - 2].data.size(), 4u);
        for (size_t i = 0; i + 3 < w.size(); ++i)
            EXPECT_FALSE(w[i].addr == c.switchAddr + 4 && w[i].data.size() == 4u)
                << "no level update inside the audition, write " << i;
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 4), 0.71f);

        // A parameter moved twice during the panel's Save: one live write of
        // the last value, after the block.
        const SRowCase& r = c.rows.front();
        dev->clearLog();
        QTimer::singleShot(0, [&] { slider(r)->setValue(3); });
        QTimer::singleShot(0, [&] { slider(r)->setValue(4); });
        dlg->OnSaveEffect();
        w = dataWrites();
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w.back().addr, 0x80000000u + DWORD(r.byte));
        EXPECT_EQ(w.back().data, Bytes({4}));
        for (size_t i = 0; i + 1 < w.size(); ++i)
            EXPECT_LT(w[i].addr, 0x80000000u) << "no live write inside the save, write " << i;
        EXPECT_EQ(dlg->mirror()[size_t(r.byte)], 4);
        EXPECT_EQ(slider(r)->value(), 4);
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
    }
}

// The panel's Save and Factory Reset are saves: the editor is greyed while
// they run, and keys, a click and wheel steps that come meanwhile are
// dropped, not applied when they end. The save completes, the panel shows
// what the device holds and the focus is where it was.
TEST_F(EffectEditors, InputDuringASaveOrResetIsDropped)
{
    const struct
    {
        const char* name;
        const char* button;
        bool defaults; // what the device holds afterwards: the defaults, or the block
    } saves[] = {{"Save", "btnSaveEffet", false}, {"Factory Reset", "m_btnResetSound", true}};
    for (const SEditorCase& c : EditorCases())
    {
        for (const auto& save : saves)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + save.name);
            const std::vector<uint8_t> block = SampleBlock(c);
            open(c, block);
            activate();
            QSpinBox* box = spin(c.rows.front());
            box->setFocus(Qt::TabFocusReason);
            box->selectAll();
            ASSERT_EQ(QApplication::focusWidget(), box);
            TWindowInput during = CWindowInput::repeated(CWindowInput::key(box, Qt::Key_Up), 3);
            CWindowInput::append(during, CWindowInput::typed(box, "5"));
            if (!c.switches.empty())
            {
                auto* sw = child<QCheckBox>(dlg.get(), c.switches.front().box);
                CWindowInput::append(during, CWindowInput::click(sw, QPoint(10, sw->height() / 2)));
            }
            CWindowInput::append(during, CWindowInput::wheel(slider(c.rows.back()), 3));
            // Queued when the block's write reaches the device.
            CInputDuringRequest input(*dev);
            input.arm(during, PACKET_CMD_FLASH_WRITE, 0);
            bool greyedDuring = false;
            QTimer::singleShot(0, dlg.get(), [&] { greyedDuring = !dlg->isEnabled(); });
            prompts().reset();
            dev->clearLog();
            child<QAbstractButton>(dlg.get(), save.button)->click();
            ASSERT_TRUE(input.delivered());
            DrainInput();
            EXPECT_TRUE(greyedDuring);
            EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
            const std::vector<uint8_t> held = save.defaults ? c.defaults : block;
            EXPECT_EQ(dev->memory(AREA_DATA, 0, uint32_t(held.size())), held);
            for (const SSimRequest& w : dataWrites())
                EXPECT_LT(w.addr, LIVE) << "nothing typed went out live";
            EXPECT_EQ(dlg->mirror(), held);
            expectShown(c, held, 0);
            EXPECT_TRUE(dlg->isEnabled());
            EXPECT_EQ(QApplication::focusWidget(), box);
        }
    }
}

// An Esc typed during the panel's Save is dropped with the rest of the
// Save's input, whether it comes alone or behind digits typed into a box:
// the editor stays open, the Save completes, nothing typed reaches the
// device. An Esc typed once the Save is over closes the editor.
TEST_F(EffectEditors, AnEscTypedDuringASaveIsDroppedAloneOrBehindDigits)
{
    const SEditorCase& c = EditorCases().front();
    const std::vector<uint8_t> block = SampleBlock(c);
    const struct
    {
        const char* name;
        const char* digits; // typed before the Esc
    } cases[] = {{"Esc alone", ""}, {"digits, then Esc", "12"}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        open(c, block);
        activate();
        QSpinBox* box = spin(c.rows.front());
        box->setFocus(Qt::TabFocusReason);
        box->selectAll();
        const int before = box->value();
        TWindowInput during = CWindowInput::typed(box, k.digits);
        CWindowInput::append(during, CWindowInput::key(box, Qt::Key_Escape));
        CInputDuringRequest input(*dev);
        input.arm(during, PACKET_CMD_FLASH_WRITE, 0);
        prompts().reset();
        dev->clearLog();
        saveEffect()->click();
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
        EXPECT_TRUE(dlg->isVisible()) << "the Esc was dropped";
        EXPECT_TRUE(dlg->isEnabled());
        EXPECT_EQ(box->value(), before);
        EXPECT_EQ(QApplication::focusWidget(), box);
        for (const SSimRequest& w : dataWrites())
            EXPECT_LT(w.addr, LIVE) << "nothing typed went out live";
        EXPECT_EQ(dev->memory(AREA_DATA, 0, uint32_t(block.size())), block);

        CWindowInput::send(CWindowInput::key(box, Qt::Key_Escape));
        EXPECT_TRUE(WaitFor([&] { return !dlg->isVisible(); })) << "idle, an Esc closes";
    }
}
