#include "support/MidiEditorFixture.h"
#include "support/WidgetTestUtil.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
constexpr uint8_t AREA_GLOBAL = 4;
constexpr uint8_t AREA_USER = 5;

// An image with a value of its own in every field, inside every range.
SMiniKeyboardGlobal SampleGlobal()
{
    SMiniKeyboardGlobal g;
    std::memset(&g, 0, sizeof(g));
    g.keyCurve = 2;
    g.arp = SampleArpScale(120);
    return g;
}

SMiniKeyboardUser SampleUser()
{
    SMiniKeyboardUser u;
    std::memset(&u, 0, sizeof(u));
    u.keybed_para = {3, -2, 5, 10, 120};
    u.btn_para.mode = BUTTON_MODE_CC_TOGGLE;
    u.btn_para.channel = 4;
    u.btn_para.value1 = 0;
    u.btn_para.value2 = 10;
    u.btn_para.value3 = 127;
    u.btn_para.sysex.len = 3;
    u.btn_para.sysex.data[0] = 0xF0;
    u.btn_para.sysex.data[1] = 0x0A;
    u.btn_para.sysex.data[2] = 0xF7;
    u.encoder_para = {0, 2, 1, 1, 0, 127};
    u.pitch_para = {2, 1};
    u.mod_para = {3, 2, 1, 5, 120};
    u.pedal_para = {1, 6, 11, 20, 100};
    return u;
}

QByteArray FactoryImage(const SMiniKeyboardGlobal& g, const SMiniKeyboardUser& u)
{
    return QByteArray(reinterpret_cast<const char*>(&g), int(sizeof(g))) +
           QByteArray(reinterpret_cast<const char*>(&u), int(sizeof(u)));
}

void Click(QWidget* w, QEvent::Type type)
{
    QMouseEvent e(type, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

const char* const RESTORED = "The configuration has been restored to factory Settings but has not been "
                             "persisted. Click Save Config to "
                             "persist";
} // namespace

class Vrk25Mini : public CMidiEditorTest
{
  protected:
    void TearDown() override
    {
        dlg.reset();
        CMidiEditorTest::TearDown();
    }

    // A device holding the images, and an editor opened on it; the log
    // starts after construction.
    void open(const SMiniKeyboardGlobal& g = SampleGlobal(), const SMiniKeyboardUser& u = SampleUser())
    {
        construct(g, u);
        dev->clearLog();
    }
    void construct(const SMiniKeyboardGlobal& g = SampleGlobal(), const SMiniKeyboardUser& u = SampleUser())
    {
        openDevice("VRK25Mini");
        setDeviceImage(AREA_GLOBAL, g);
        setDeviceImage(AREA_USER, u);
        dlg.reset(new Vrk25MiniDlg(link.get()));
    }

    QObject* editorUnderTest() const override { return dlg.get(); }
    QPlainTextEdit* monitor() const { return child<QPlainTextEdit>("m_midiCodeView"); }

    QStringList monitorLines() const
    {
        const QString text = monitor()->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    std::unique_ptr<Vrk25MiniDlg> dlg;
};

// Construction reads both blocks and shows them without writing anything;
// the window is the form's, fixed, on its first page.
TEST_F(Vrk25Mini, ConstructionReadsBothBlocksAndWritesNothing)
{
    construct();
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 16}, {AREA_USER, 0, 93}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(bytes_of(dlg->glob()), bytes_of(SampleGlobal()));
    EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(SampleUser()));

    const std::vector<SShown> combos = {
        {"m_cbKeycurve", 2},   {"m_cbMajor", 1},    {"m_cbScale", 0},        {"m_cbChord", 2},
        {"m_cbMode", 3},       {"m_cbOct", 2},      {"m_cbTime", 5},         {"m_cbInputmode", 0},
        {"m_cbKeybedChan", 3}, {"cb_sus1", 1},      {"cb_sus2", 4},          {"cb_knob1", 0},
        {"cb_knob2", 2},       {"cb_knob3", 1},     {"m_cbMpPictchChan", 2}, {"m_cbPitchdet", 1},
        {"m_cbMpModChan", 3},  {"m_cbModSpeed", 2}, {"m_cbSustainType", 1},  {"m_cbSustainChan", 6},
    };
    const std::vector<SShown> spins = {
        {"m_sbGate", 60},
        {"m_sbSwing", 55},
        {"m_sbTempo", 120},
        {"m_sbKeybedOctave", -2},
        {"m_sbKeybedTranspose", 5},
        {"m_sbKeybedMin", 10},
        {"m_sbKeybedMax", 120},
        {"sp_sus3", 0},
        {"sp_sus4", 10},
        {"sp_sus5", 127},
        {"sp_knob4", 1},
        {"sp_knob5", 0},
        {"sp_knob6", 127},
        {"m_sbMpModCC", 1},
        {"m_sbMpModMin", 5},
        {"m_sbMpModMax", 120},
        {"m_sbSustainCc", 11},
        {"m_sbSustainUp", 20},
        {"m_sbSustainDown", 100},
    };
    expectShown(combos, spins);
    EXPECT_TRUE(child<SwitchControl>("m_scLatch")->isToggled());
    EXPECT_FALSE(child<SwitchControl>("m_scSync")->isToggled());
    EXPECT_EQ(child<QTextEdit>("txt_susSys")->toPlainText(), "F0 0A F7 ");
    EXPECT_EQ(label("m_sbMpModCCStr")->text(), "Modulation Wheel MSB");
    EXPECT_EQ(label("lbl_knobCC")->text(), "Modulation Wheel MSB");
    EXPECT_EQ(label("lbl_susCC")->text(), "Bank Select MSB");

    expectEditorWindow("Vrk25Mini", "MidiKeyboard", QSize(1240, 751));
    EXPECT_EQ(child<QTabWidget>("m_tabAlone")->currentIndex(), 0);
    EXPECT_FALSE(child<QPushButton>("btn_keybed")->isEnabled());
    for (const char* hot : {"btn_knob", "btn_arp", "btn_scch", "btn_glob"})
        EXPECT_TRUE(child<QPushButton>(hot)->isEnabled()) << hot;
    EXPECT_TRUE(dlg->is_connected());
    EXPECT_TRUE(dlg->is_send_enabled());
}

// The form's lists, pages and texts, which the editor's mappings rely on.
TEST_F(Vrk25Mini, FormListsPagesAndTexts)
{
    open();
    const QList<QComboBox*> combos = dlg->findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 20);
    int items = 0;
    for (QComboBox* c : combos)
        items += c->count();
    EXPECT_EQ(items, 164);
    expectChannelLists(
        {"m_cbKeybedChan", "cb_knob3", "m_cbMpModChan", "m_cbMpPictchChan", "m_cbSustainChan", "cb_sus2"});
    expectArpScaleLists();
    EXPECT_EQ(itemsOf("m_cbTime"),
              QStringList({"1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T"}));
    EXPECT_EQ(itemsOf("cb_sus1"), QStringList({"CC Single", "CC Toggle", "CC Push", "Program", "Custom"}));

    QTabWidget* tabs = child<QTabWidget>("m_tabAlone");
    const QStringList pages = {"KEYBED", "knob", "arp", "sc_ch", "MOD_PITCH_SUSTAIN"};
    const QStringList titles = {"Keybed", "Knob", "Arp", "Sc/Ch", "Glob"};
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i]);
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    }
    expectMask(QSize(1240, 751));
    EXPECT_EQ(topmostChild(), label("m_connectMask")) << "the mask lies above every other widget";
    EXPECT_EQ(child<QPushButton>("m_btnResetFactory")->text(), "Restoring factory Settings");
    EXPECT_EQ(child<QPushButton>("susPadalMod")->text(), "Sustain Pedal Mode");
    EXPECT_EQ(child<QPushButton>("btn_knob")->geometry(), QRect(20, 9, 60, 60));
}

// Every control writes its own bytes once, at their offset in their block's
// area, with the value the device expects.
TEST_F(Vrk25Mini, EachEditWritesItsField)
{
    open();
    // The scale and arpeggiator record lies at byte 1 of the global block.
    std::vector<SEditCase> cases = arpScaleEdits(AREA_GLOBAL, 1);
    const std::vector<SEditCase> own = {
        {"key curve", [&] { combo("m_cbKeycurve")->setCurrentIndex(3); }, {AREA_GLOBAL, 0, {3}}},
        {"SUS mode", [&] { combo("cb_sus1")->setCurrentIndex(3); }, {AREA_USER, 5, {3}}},
        {"SUS channel", [&] { combo("cb_sus2")->setCurrentIndex(0); }, {AREA_USER, 6, {0}}},
        {"SUS value 1", [&] { spin("sp_sus3")->setValue(64); }, {AREA_USER, 7, {64}}},
        {"SUS value 2", [&] { spin("sp_sus4")->setValue(11); }, {AREA_USER, 8, {11}}},
        {"SUS value 3", [&] { spin("sp_sus5")->setValue(12); }, {AREA_USER, 9, {12}}},
        {"encoder type", [&] { combo("cb_knob1")->setCurrentIndex(2); }, {AREA_USER, 75, {2}}},
        {"encoder speed", [&] { combo("cb_knob2")->setCurrentIndex(4); }, {AREA_USER, 76, {4}}},
        {"encoder channel", [&] { combo("cb_knob3")->setCurrentIndex(9); }, {AREA_USER, 77, {9}}},
        {"encoder cc", [&] { spin("sp_knob4")->setValue(74); }, {AREA_USER, 78, {74}}},
        {"encoder min", [&] { spin("sp_knob5")->setValue(3); }, {AREA_USER, 79, {3}}},
        {"encoder max", [&] { spin("sp_knob6")->setValue(99); }, {AREA_USER, 80, {99}}},
        {"pitch channel", [&] { combo("m_cbMpPictchChan")->setCurrentIndex(0); }, {AREA_USER, 81, {0}}},
        {"pitch speed", [&] { combo("m_cbPitchdet")->setCurrentIndex(3); }, {AREA_USER, 82, {3}}},
        {"mod channel", [&] { combo("m_cbMpModChan")->setCurrentIndex(1); }, {AREA_USER, 83, {1}}},
        {"mod speed", [&] { combo("m_cbModSpeed")->setCurrentIndex(0); }, {AREA_USER, 84, {0}}},
        {"mod cc", [&] { spin("m_sbMpModCC")->setValue(2); }, {AREA_USER, 85, {2}}},
        {"mod min", [&] { spin("m_sbMpModMin")->setValue(6); }, {AREA_USER, 86, {6}}},
        {"mod max", [&] { spin("m_sbMpModMax")->setValue(7); }, {AREA_USER, 87, {7}}},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    for (const std::vector<SEditCase>& more : {keybedEdits(AREA_USER, 0), pedalEdits(AREA_USER, 88)})
        cases.insert(cases.end(), more.begin(), more.end());
    expectEdits(cases,
                [&](uint8_t area)
                {
                    return area == AREA_GLOBAL ? reinterpret_cast<const BYTE*>(&dlg->glob())
                                               : reinterpret_cast<const BYTE*>(&dlg->usr());
                });
    EXPECT_TRUE(prompts().messages().isEmpty()) << "a write that succeeded says nothing";
    expectArpScaleReservedKept(AREA_GLOBAL, 1);
}

// The SysEx text writes the whole 65-byte field, and only when the code it
// stands for changed.
TEST_F(Vrk25Mini, SysExTextWritesTheFieldWhenItsCodeChanges)
{
    open();
    QTextEdit* text = child<QTextEdit>("txt_susSys");
    text->clear();
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].addr, 10u);
    EXPECT_EQ(writes()[0].data, std::vector<uint8_t>(65, 0)) << "an empty text is an empty message";

    dev->clearLog();
    typeText(text, "f0 7e\n");
    const std::vector<SWrite> w = writes();
    ASSERT_EQ(w.size(), 2u) << "a write when each pair is complete, none for a blank or half a pair";
    std::vector<uint8_t> field(65, 0);
    field[0] = 1;
    field[1] = 0xF0;
    EXPECT_EQ(w[0], (SWrite{AREA_USER, 10, field}));
    field[0] = 2;
    field[2] = 0x7E;
    EXPECT_EQ(w[1], (SWrite{AREA_USER, 10, field}));

    // 70 digits keep the first 64: 32 bytes.
    dev->clearLog();
    text->setPlainText(QString("0123456789ABCDEF").repeated(5).left(70));
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(dlg->usr().btn_para.sysex.len, 32);
    EXPECT_EQ(writes()[0].data[0], 32);
    EXPECT_EQ(writes()[0].data[32], 0xEF);
    EXPECT_EQ(writes()[0].data[33], 0x00);
}

// "Midi Out" greys the pedal settings that only a pedal uses; "Pedal" gives
// them back. The stored port is shown that way from the first fill on.
TEST_F(Vrk25Mini, PortListEnablesThePedalSettings)
{
    SMiniKeyboardGlobal g = SampleGlobal();
    g.arp.imputMode = INPUT_MODE_MIDI_OUT;
    open(g);
    const char* const pedal[] = {"m_cbSustainType", "m_sbSustainCc", "m_sbSustainUp", "m_sbSustainDown"};
    auto enabled = [&](bool on)
    {
        for (const char* name : pedal)
            EXPECT_EQ(child<QWidget>(name)->isEnabled(), on) << name;
        EXPECT_TRUE(combo("m_cbSustainChan")->isEnabled()) << "the channel applies either way";
    };
    enabled(false);
    combo("m_cbInputmode")->setCurrentIndex(0);
    enabled(true);
    combo("m_cbInputmode")->setCurrentIndex(1);
    enabled(false);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_GLOBAL, 14, {0}}, {AREA_GLOBAL, 14, {1}}}));
}

// "Sustain Pedal Mode" shows its five values and writes them as one block.
TEST_F(Vrk25Mini, SustainPedalModeIsOneFiveByteWrite)
{
    open();
    child<QPushButton>("susPadalMod")->click();
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_USER, 88, {0, 0, 64, 0, 127}}}));
    EXPECT_EQ(combo("m_cbSustainType")->currentIndex(), 0);
    EXPECT_EQ(combo("m_cbSustainChan")->currentIndex(), 0);
    EXPECT_EQ(spin("m_sbSustainCc")->value(), 64);
    EXPECT_EQ(spin("m_sbSustainUp")->value(), 0);
    EXPECT_EQ(spin("m_sbSustainDown")->value(), 127);
    EXPECT_TRUE(dlg->is_send_enabled());
}

// Refills show what the device holds and never write; values a control
// cannot show stay in the mirror as the device has them.
TEST_F(Vrk25Mini, RefillsShowOddBytesAndWriteNothing)
{
    SMiniKeyboardGlobal g = SampleGlobal();
    g.arp.gate = 0;    // below the box's 20
    g.arp.arpMode = 9; // past the last item
    g.arp.scaleRoot = 20;
    SMiniKeyboardUser u = SampleUser();
    u.mod_para.cc = 200; // past the name table
    u.btn_para.sysex.len = 40;
    for (int i = 0; i < 40; ++i)
        u.btn_para.sysex.data[i] = BYTE(i);
    open(g, u);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(spin("m_sbGate")->value(), 20);
    EXPECT_EQ(combo("m_cbMode")->currentIndex(), -1);
    EXPECT_EQ(combo("m_cbScale")->currentIndex(), -1);
    EXPECT_EQ(spin("m_sbMpModCC")->value(), 99);
    EXPECT_EQ(label("m_sbMpModCCStr")->text(), QString::fromLatin1(MIDI_NAME_PLACEHOLDER));
    EXPECT_EQ(bytes_of(dlg->glob()), bytes_of(g));
    EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(u));

    // A poll finds nothing new, so nothing is refilled or written.
    dev->clearLog();
    dlg->poll_tick();
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 16}, {AREA_USER, 0, 5}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(u));
}

// The SUS rows and the encoder rows follow their mode and type.
TEST_F(Vrk25Mini, SusAndEncoderRowsFollowTheirMode)
{
    open();
    const char* const susRows[] = {"lbl_sus2", "cb_sus2",  "lbl_susCC", "lbl_sus3",   "sp_sus3",   "lbl_sus4",
                                   "sp_sus4",  "lbl_sus5", "sp_sus5",   "lbl_susSys", "txt_susSys"};
    const struct
    {
        int mode;
        std::vector<bool> shown; // in the order of susRows
        QStringList captions;    // lbl_sus3, lbl_sus4, lbl_sus5
    } modes[] = {
        {0, {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, {"CC", "Value1", "Value2"}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {"CC", "Value1", "Value2"}},
        {2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {"CC", "Value1", "Value2"}},
        {3, {1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0}, {"LSB", "MSB", "Program"}},
        {4, {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1}, {"CC", "Value1", "Value2"}},
    };
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.mode);
        combo("cb_sus1")->setCurrentIndex(m.mode);
        for (size_t i = 0; i < std::size(susRows); ++i)
            EXPECT_EQ(!child<QWidget>(susRows[i])->isHidden(), m.shown[i]) << susRows[i];
        EXPECT_EQ(
            QStringList({label("lbl_sus3")->text(), label("lbl_sus4")->text(), label("lbl_sus5")->text()}),
            m.captions);
    }
    combo("cb_sus1")->setCurrentIndex(0);
    spin("sp_sus3")->setValue(1);
    EXPECT_EQ(label("lbl_susCC")->text(), "Modulation Wheel MSB");

    const struct
    {
        int type;
        bool ccShown;
        QString minCaption, maxCaption;
    } types[] = {
        {MINI_ENCODER_CC, true, "Min", "Max"},
        {MINI_ENCODER_AFTERTOUCH, false, "Min", "Max"},
        {MINI_ENCODER_CW, true, "Left", "Right"},
    };
    for (const auto& t : types)
    {
        SCOPED_TRACE(t.type);
        combo("cb_knob1")->setCurrentIndex(t.type);
        for (const char* name : {"lbl_knob4", "sp_knob4", "lbl_knobCC"})
            EXPECT_EQ(!child<QWidget>(name)->isHidden(), t.ccShown) << name;
        EXPECT_EQ(label("lbl_knob5")->text(), t.minCaption);
        EXPECT_EQ(label("lbl_knob6")->text(), t.maxCaption);
    }
    spin("sp_knob4")->setValue(0);
    EXPECT_EQ(label("lbl_knobCC")->text(), "Bank Select MSB");
}

// A press on a hot-spot opens its page and marks it; the tab bar marks the
// page it opens, and a click beside the tabs changes nothing.
TEST_F(Vrk25Mini, HotSpotsAndTabsSwitchPages)
{
    open();
    QTabWidget* tabs = child<QTabWidget>("m_tabAlone");
    const char* const hot[] = {"btn_keybed", "btn_knob", "btn_arp", "btn_scch", "btn_glob"};
    auto marked = [&](int page)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(child<QPushButton>(hot[i])->isEnabled(), i != page) << hot[i];
    };
    for (int page : {1, 4, 2, 3})
    {
        SCOPED_TRACE(page);
        Click(child<QPushButton>(hot[page]), QEvent::MouseButtonPress);
        EXPECT_EQ(tabs->currentIndex(), page);
        marked(page);
    }
    dlg->tabAloneToggle(1);
    marked(1);
    dlg->tabAloneToggle(-1);
    marked(1);
    dlg->tabAloneToggle(5);
    marked(1);
    EXPECT_TRUE(writes().empty());
}

// What the device sends shows as coloured lines, at most 100 of them;
// Clear empties the pane.
TEST_F(Vrk25Mini, MonitorShowsWhatTheDeviceSends)
{
    open();
    dev->sendRaw({0x90, 0x3C, 0x64});
    dev->sendRaw({0xF8});
    dev->sendRaw({0x80, 0x3C, 0x00});
    dev->sendRaw({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    QTimerEvent tick(dlg->monitor_timer_id());
    QCoreApplication::sendEvent(dlg.get(), &tick);
    EXPECT_EQ(monitorLines(),
              QStringList({"Note ON - 90 3C 64 ", "Note OFF - 80 3C 00 ", "SyeEx - F0 7E 7F 06 01 F7 "}));
    const QStringList colours = {"#00ff00", "#ff0000", "#70ff70"};
    QTextBlock block = monitor()->document()->firstBlock();
    for (const QString& colour : colours)
    {
        SCOPED_TRACE(colour.toStdString());
        ASSERT_TRUE(block.isValid());
        const QTextCharFormat format = block.begin().fragment().charFormat();
        EXPECT_EQ(format.foreground().color(), QColor(colour));
        EXPECT_EQ(format.fontPointSize(), 8);
        block = block.next();
    }
    EXPECT_EQ(monitor()->textCursor().position(), monitor()->document()->characterCount() - 1)
        << "the pane follows the newest line";

    std::vector<uint8_t> many;
    for (int i = 0; i < 150; ++i)
        many.insert(many.end(), {0xC0, uint8_t(i % 128)});
    dev->sendRaw(many);
    dlg->monitor_tick();
    EXPECT_EQ(monitor()->document()->blockCount(), 100);
    EXPECT_EQ(monitorLines().last(), "Program Change - C0 15 ");

    child<QPushButton>("m_btnClearMidiCode")->click();
    EXPECT_TRUE(monitor()->toPlainText().isEmpty());
    EXPECT_TRUE(writes().empty());
}

// The timers drive the ticks by themselves.
TEST_F(Vrk25Mini, MonitorTimerRunsTheTick)
{
    CMidiDeviceEditorBase::set_timer_periods(5, TIMER_OFF_MS);
    open();
    dev->sendRaw({0xC0, 0x05});
    EXPECT_TRUE(WaitFor([&] { return monitorLines() == QStringList({"Program Change - C0 05 "}); }));
}

// The poll follows what the player changes on the device: the global block
// and the keys' bytes, read every tick; changes are shown, never written.
TEST_F(Vrk25Mini, PollShowsTheDevicesChanges)
{
    CInstantWaits instant;
    open();
    dev->setMemory(AREA_GLOBAL, 6, {70});
    dev->setMemory(AREA_USER, 1, {0x01});
    dev->setMemory(AREA_USER, 88, {0}); // outside the poll's range
    QTimerEvent tick(dlg->poll_timer_id());
    QCoreApplication::sendEvent(dlg.get(), &tick);
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 16}, {AREA_USER, 0, 5}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(spin("m_sbGate")->value(), 70);
    EXPECT_EQ(dlg->glob().arp.gate, 70);
    EXPECT_EQ(spin("m_sbKeybedOctave")->value(), 1);
    EXPECT_EQ(dlg->usr().pedal_para.type, 1) << "bytes outside the poll are not taken";

    dev->setMemory(AREA_GLOBAL, 6, {80});
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 0, -1});
    dlg->poll_tick();
    EXPECT_EQ(dlg->glob().arp.gate, 70) << "a failed read changes nothing";
    EXPECT_EQ(spin("m_sbGate")->value(), 70);
    EXPECT_TRUE(prompts().messages().isEmpty()) << "and says nothing";
}

// An edit that arrives while the poll reads goes out once afterwards, with
// its last value, even though the poll refreshed the mirror meanwhile.
TEST_F(Vrk25Mini, EditDuringThePollGoesOutAfterwards)
{
    open();
    dev->setMemory(AREA_GLOBAL, 7, {60}); // a change the poll takes
    QTimer::singleShot(0,
                       [&]
                       {
                           spin("m_sbGate")->setValue(30);
                           spin("m_sbGate")->setValue(31);
                       });
    dlg->poll_tick();
    EXPECT_TRUE(WaitFor([&] { return !writes().empty(); }));
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_GLOBAL, 6, {31}}}));
    EXPECT_EQ(dlg->glob().arp.gate, 31);
    EXPECT_EQ(dlg->glob().arp.swing, 60);
    EXPECT_EQ(spin("m_sbGate")->value(), 31);
    EXPECT_EQ(spin("m_sbSwing")->value(), 60);
}

// Save asks the device to keep its edit buffer and reports one outcome.
TEST_F(Vrk25Mini, SaveReportsItsOutcomeOnly)
{
    open();
    expectSaveOutcomes(child<QPushButton>("m_btnSaveConfig"), 0);
}

// An edit that cannot reach the device is said once and never kept behind
// the user's back: with the link closed or the device's ports gone (the
// editor not told) the control goes back to the device's value; a write the
// device refuses is read back, and the control shows what the device kept.
TEST_F(Vrk25Mini, EditThatCannotBeSentIsSaidAndShowsTheDevice)
{
    CInstantWaits instant;
    open();
    link->close();
    spin("m_sbSwing")->setValue(70);
    EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !"}));
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(dlg->glob().arp.swing, 55);
    EXPECT_EQ(spin("m_sbSwing")->value(), 55);
    EXPECT_TRUE(writes().empty());

    // The device's ports are gone and the launcher has not closed the link
    // yet: nothing is read back on the gone link; the control shows what
    // the device was last known to hold, the failure is the one thing said
    // and the image stays editable.
    dlg.reset();
    open();
    prompts().reset();
    dev->clearLog();
    link->signal_device_gone();
    spin("m_sbSwing")->setValue(70);
    EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !"}));
    EXPECT_TRUE(reads().empty());
    EXPECT_EQ(dlg->glob().arp.swing, 55);
    EXPECT_EQ(spin("m_sbSwing")->value(), 55);
    EXPECT_TRUE(child<QWidget>("m_tabAlone")->isEnabled());

    dlg.reset();
    open();
    prompts().reset();
    dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
    spin("m_sbKeybedMax")->setValue(99);
    EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !"}));
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_USER, 4, 1}})) << "the refused byte is read back";
    EXPECT_EQ(dlg->usr().keybed_para.maxVel, dev->memory(AREA_USER, 4, 1)[0]);
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), dev->memory(AREA_USER, 4, 1)[0]);
    EXPECT_EQ(writes().size(), 1u) << "no retry";

    // The read-back fails too: the image is no longer known, so nothing can
    // be edited until a poll reads it whole.
    prompts().reset();
    dev->clearLog();
    dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 0, -1});
    spin("m_sbKeybedMin")->setValue(1);
    EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !", "Read data failed !"}));
    EXPECT_FALSE(child<QWidget>("m_tabAlone")->isEnabled());
    dev->clearFaults();
    dlg->poll_tick();
    EXPECT_TRUE(child<QWidget>("m_tabAlone")->isEnabled());
    EXPECT_EQ(spin("m_sbKeybedMin")->value(), dev->memory(AREA_USER, 3, 1)[0]);
}

// While the device is away the mask covers the window and nothing under it
// takes input, not even keys sent to the control that had the focus.
TEST_F(Vrk25Mini, NothingUnderTheMaskTakesInput)
{
    open();
    QSpinBox* gate = spin("m_sbGate");
    dlg->OnDeviceConnectStatusChanged(0);
    for (const char* part : {"m_tabAlone", "m_btnSaveConfig", "m_btnResetFactory"})
        EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(gate, &up);
    EXPECT_EQ(gate->value(), 60);
    EXPECT_EQ(dlg->glob().arp.gate, 60);
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_TRUE(prompts().messages().isEmpty());

    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_TRUE(child<QWidget>("m_tabAlone")->isEnabled());
    QCoreApplication::sendEvent(gate, &up);
    EXPECT_EQ(gate->value(), 61);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_GLOBAL, 6, {61}}}));
}

// A first read that fails, of either block: "Read data failed !" once,
// nothing shown or editable, nothing written; the next poll tick reads
// both blocks and shows them.
TEST_F(Vrk25Mini, FailedFirstReadLeavesNothingEditableUntilAPollReadsIt)
{
    for (int failing : {0, 1})
    {
        SCOPED_TRACE(failing);
        CInstantWaits instant;
        dlg.reset();
        prompts().reset();
        openDevice("VRK25Mini");
        setDeviceImage(AREA_GLOBAL, SampleGlobal());
        setDeviceImage(AREA_USER, SampleUser());
        dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, failing, REQUEST_ATTEMPTS});
        dlg.reset(new Vrk25MiniDlg(link.get()));
        EXPECT_EQ(prompts().messages(), QStringList({"Read data failed !"}));
        EXPECT_TRUE(writes().empty());
        for (const char* part : {"m_tabAlone", "m_btnSaveConfig", "m_btnResetFactory"})
            EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
        EXPECT_EQ(spin("m_sbGate")->value(), 20) << "nothing of the image is shown";
        EXPECT_EQ(spin("m_sbKeybedMax")->value(), 0);

        dev->clearLog();
        prompts().reset();
        dlg->poll_tick();
        EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 16}, {AREA_USER, 0, 93}}));
        EXPECT_TRUE(child<QWidget>("m_tabAlone")->isEnabled());
        EXPECT_EQ(spin("m_sbGate")->value(), 60);
        EXPECT_EQ(spin("m_sbKeybedMax")->value(), 120);
        EXPECT_TRUE(writes().empty());
        EXPECT_TRUE(prompts().messages().isEmpty());
    }
}

// The factory restore writes the file's two blocks, or nothing at all.
TEST_F(Vrk25Mini, FactoryRestoreWritesBothBlocksOrNothing)
{
    SMiniKeyboardGlobal fg = SampleGlobal();
    fg.arp.tempo = 300;
    fg.arp.scaleRoot = 0;
    fg.arp.reserved1 = 0x11;
    SMiniKeyboardUser fu = SampleUser();
    fu.keybed_para.octave = 3;
    fu.btn_para.mode = BUTTON_MODE_CUSTOM;
    const QByteArray image = FactoryImage(fg, fu);
    const std::vector<SWrite> both = {{AREA_GLOBAL, 0, bytes_of(fg)}, {AREA_USER, 0, bytes_of(fu)}};

    const SFactoryCase cases[] = {
        {"answer No", false, image, false, {}, {}},
        {"the two blocks", true, image, false, both, {RESTORED}},
        {"a longer file", true, image + QByteArray(11, '\x7F'), false, both, {RESTORED}},
        {"one byte short", true, image.left(108), false, {}, {"The factory file 'DADU.bin' is too short."}},
        {"no file",
         true,
         QByteArray(),
         false,
         {},
         {"Open file 'DADU.bin' failed, it may be occupied by other process"}},
        {"the first write fails", true, image, true, {both[0]}, {"Write data failed !"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstantWaits instant;
        dlg.reset();
        open();
        prompts().reset();
        restoreFactory(MINI_FACTORY_FILE, c.file, c.yes, c.failWrite,
                       child<QPushButton>("m_btnResetFactory"));
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(prompts().messages(), c.messages);
        // Whatever happened, the mirror is what the device holds: a restore
        // that stopped part of the way reads both blocks back.
        EXPECT_EQ(bytes_of(dlg->glob()), dev->memory(AREA_GLOBAL, 0, 16));
        EXPECT_EQ(bytes_of(dlg->usr()), dev->memory(AREA_USER, 0, 93));
        if (c.failWrite)
        {
            EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_GLOBAL, 0, 16}, {AREA_USER, 0, 93}}));
            // The user block never went out: the encoder shows the device's
            // value, not the file's.
            EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(SampleUser()));
            EXPECT_EQ(spin("sp_knob6")->value(), SampleUser().encoder_para.max);
            EXPECT_EQ(spin("m_sbKeybedOctave")->value(), SampleUser().keybed_para.octave);
            EXPECT_EQ(spin("m_sbTempo")->value(), int(dlg->glob().arp.tempo));
        }
        if (c.writes == both)
        {
            EXPECT_EQ(spin("m_sbTempo")->value(), 300);
            EXPECT_EQ(combo("m_cbScale")->currentIndex(), 1);
            EXPECT_EQ(spin("m_sbKeybedOctave")->value(), 3);
            EXPECT_FALSE(child<QWidget>("txt_susSys")->isHidden());
        }
    }
}

// Lost: the mask covers the window and the ticks idle. Back: the whole
// image is read again and shown. Another device on the link is left alone.
TEST_F(Vrk25Mini, ConnectionStatusMasksAndReloads)
{
    open();
    expectLostConnectionIdles();

    SMiniKeyboardGlobal g = SampleGlobal();
    g.arp.swing = 66;
    SMiniKeyboardUser u = SampleUser();
    u.encoder_para.max = 77;
    setDeviceImage(AREA_GLOBAL, g);
    setDeviceImage(AREA_USER, u);
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_TRUE(label("m_connectMask")->isHidden());
    EXPECT_TRUE(dlg->is_connected());
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 16}, {AREA_USER, 0, 93}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(spin("m_sbSwing")->value(), 66);
    EXPECT_EQ(spin("sp_knob6")->value(), 77);

    // The link comes back with another device.
    CSimDevice other("Other Device");
    other.setName("VRK25");
    link->close();
    ASSERT_TRUE(OpenLinkTo(*link, other));
    other.clearLog();
    dev->clearLog();
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_FALSE(label("m_connectMask")->isHidden());
    EXPECT_FALSE(dlg->is_connected());
    dlg->poll_tick();
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(prompts().messages().isEmpty());
    link->close();
}
