#include "support/MidiEditorFixture.h"
#include "support/WidgetTestUtil.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
constexpr uint8_t AREA_GLOBAL = 4;
constexpr uint8_t AREA_PRESETS = 5;
constexpr uint32_t PRESET_BYTES = 474;
constexpr uint32_t PRESETS_BYTES = 8 * 474;

const char* const RESTORED = "The configuration has been restored to factory Settings but has not been "
                             "persisted. Click Save Config to persist";
const char* const READ_FAILED = "Read data failed !";
const char* const EXPORT_KEY = "/Config/MidiKeyboardExportDir";
const char* const IMPORT_KEY = "/Config/MidiKeyboardImportDir";

// A device image with values of their own in every preset, all inside the
// ranges the controls show.
struct SImage
{
    SKeyboardGlobal global;
    TKeyboardPresets presets;
};

SKeyboardPreset SamplePreset(int p)
{
    SKeyboardPreset s;
    std::memset(&s, 0, sizeof(s));
    s.keybed = {BYTE(p), qint8(p % 3 - 1), qint8(p), BYTE(10 + p), BYTE(100 + p)};
    for (int k = 0; k < KEYBOARD_KEY_COUNT; ++k)
        s.keys[k] = BYTE((k % 4 == 0 ? 0x80 : 0) | (36 + k + p));
    for (int t = 0; t < KEYBOARD_TRANSPORT_COUNT; ++t)
        s.transport[t] = {BYTE(t), BYTE(t + p), BYTE(20 + t), BYTE(30 + t), BYTE(40 + t), {}};
    for (int k = 0; k < KEYBOARD_KNOB_COUNT; ++k)
        s.knob[k] = {BYTE(k % 4), BYTE(k % 5), BYTE((k + p) % 16), BYTE(10 + k), BYTE(k), BYTE(127 - k)};
    for (int k = 0; k < KEYBOARD_PAD_COUNT; ++k)
        s.pad[k] = {BYTE(k % 5),   BYTE((k + p) % 16), BYTE(36 + k), BYTE(1 + k),
                    BYTE(100 + k), BYTE(10 * k),       BYTE(20 + k), BYTE(255 - k)};
    // Pitch and modulation channels, modulation controller, min and max,
    // then the pedal's type, channel, controller, up and down.
    const BYTE strips[] = {BYTE(p), BYTE(p + 1), BYTE(2 + p), 5, 120, 1, 6, 11, 20, 100};
    std::memcpy(&s.pitchChannel, strips, sizeof(strips));
    return s;
}

SImage Sample(int current = 2)
{
    SImage image;
    std::memset(&image, 0, sizeof(image));
    SKeyboardGlobal& g = image.global;
    g.preset = BYTE(current);
    g.padCurve = 1;
    g.keyCurve = 2;
    g.pitchStep = 12;
    g.padAftertouch = 1;
    g.arp = SampleArpScale(150);
    for (int p = 0; p < KEYBOARD_PRESET_COUNT; ++p)
        image.presets[p] = SamplePreset(p);
    return image;
}

template <class T> QByteArray RawBytes(const T& t)
{
    return QByteArray(reinterpret_cast<const char*>(&t), int(sizeof(T)));
}

void Press(QWidget* w)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void Hover(QWidget* w, QEvent::Type type)
{
    QHoverEvent e(type, QPointF(5, 5), QPointF(-1, -1));
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class MidiKeyboard : public CMidiEditorTest
{
  protected:
    void TearDown() override
    {
        dlg.reset();
        CMidiEditorTest::TearDown();
    }

    // A device holding the image, and an editor opened on it; the log and
    // the prompts start after construction.
    void open(const SImage& image = Sample())
    {
        construct(image);
        dev->clearLog();
        prompts().reset();
    }
    void construct(const SImage& image = Sample())
    {
        dlg.reset();
        openDevice("VRK25");
        setDevice(image);
        dlg.reset(new MidiKeyboardDlg(link.get()));
    }
    void setDevice(const SImage& image)
    {
        setDeviceImage(AREA_GLOBAL, image.global);
        setDeviceImage(AREA_PRESETS, image.presets);
    }

    QObject* editorUnderTest() const override { return dlg.get(); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QTabWidget* alone() const { return child<QTabWidget>("m_tabAlone"); }
    bool shown(const QString& name) const { return !child<QWidget>(qPrintable(name))->isHidden(); }

    // The style sheets of the 22 hot-spots, in list order.
    QStringList hotSpotStyles() const
    {
        QStringList out;
        for (QPushButton* b : dlg->hot_spots())
            out << b->styleSheet();
        return out;
    }
    // first..first+count-1 carry style, the others none.
    static QStringList marked(int first, int count, const QString& style)
    {
        QStringList out;
        for (int i = 0; i < 22; ++i)
            out << (i >= first && i < first + count ? style : QString());
        return out;
    }

    std::unique_ptr<MidiKeyboardDlg> dlg;
};

const QString CYAN = "QPushButton{border:2px solid rgb(0, 255, 255);}";
const QString BLUE = "QPushButton{border:2px solid rgb(0, 0, 255);}";
const QString WHITE = "QPushButton{border:2px solid rgb(255, 255, 255);}";

// Construction reads the global block and all presets, shows the global
// settings and the current preset, and writes nothing; the window is the
// form's, fixed, on its Glob and Keybed pages with pads 1 to 4 marked.
TEST_F(MidiKeyboard, ConstructionShowsTheImageAndWritesNothing)
{
    construct();
    EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 0, PRESETS_BYTES}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(prompts().messages().isEmpty());
    EXPECT_EQ(bytes_of(dlg->glob()), bytes_of(Sample().global));
    EXPECT_EQ(bytes_of(dlg->presets()), bytes_of(Sample().presets));
    EXPECT_TRUE(dlg->is_image_read());
    EXPECT_EQ(dlg->current_preset(), 2);

    const std::vector<SShown> combos = {
        {"m_cbPreset", 2},      {"m_cbPadcurve", 1},       {"m_cbKeycurve", 2},    {"m_cbMajor", 1},
        {"m_cbScale", 0},       {"m_cbChord", 2},          {"m_cbMode", 3},        {"m_cbOct", 2},
        {"m_cbTime", 5},        {"m_cbInputmode", 0},      {"m_cbKeybedChan", 2},  {"m_cbMpPictchChan", 2},
        {"m_cbMpModChan", 3},   {"m_cbSustainType", 1},    {"m_cbSustainChan", 6}, {"pad1_type", 0},
        {"pad16_channel", 1},   {"knob4_type", 3},         {"knob5_speed", 4},     {"knob16_channel", 1},
        {"transport2_mode", 1}, {"transport3_channel", 4},
    };
    const std::vector<SShown> spins = {
        {"m_sbPitchdet", 12},      {"m_sbGate", 60},          {"m_sbSwing", 55},
        {"m_sbTempo", 150},        {"m_sbKeybedOctave", 1},   {"m_sbKeybedTranspose", 2},
        {"m_sbKeybedMin", 12},     {"m_sbKeybedMax", 102},    {"m_sbMpModCC", 4},
        {"m_sbMpModMin", 5},       {"m_sbMpModMax", 120},     {"m_sbSustainCc", 11},
        {"m_sbSustainUp", 20},     {"m_sbSustainDown", 100},  {"pad3_data1", 38},
        {"pad3_data2", 3},         {"pad3_data3", 102},       {"knob7_cc", 16},
        {"knob7_min", 6},          {"knob7_max", 121},        {"transport1_value1", 20},
        {"transport1_value2", 30}, {"transport1_value3", 40}, {"key1_note", 38},
        {"key25_note", 62},
    };
    expectShown(combos, spins);
    EXPECT_TRUE(child<SwitchControl>("m_sbPadaft")->isToggled());
    EXPECT_TRUE(child<SwitchControl>("m_scLatch")->isToggled());
    EXPECT_FALSE(child<SwitchControl>("m_scSync")->isToggled());
    EXPECT_EQ(label("m_sbMpModCCStr")->text(), "Foot Control MSB");
    EXPECT_EQ(button("pad2_color")->styleSheet(), "QPushButton{background-color:rgb(10,21,254)}");
    EXPECT_EQ(button("key1_switch")->text(), "ON");
    EXPECT_EQ(button("key2_switch")->text(), "OFF");

    expectEditorWindow("MidiKeyboard", "MidiKeyboard", QSize(1370, 780));
    EXPECT_EQ(child<QTabWidget>("m_tabGlob")->currentIndex(), 2);
    EXPECT_EQ(alone()->currentIndex(), 4);
    // The keybed's hot-spot keeps the form's own style until a press.
    EXPECT_EQ(hotSpotStyles().mid(0, 21), marked(0, 4, CYAN).mid(0, 21));
}

// The form's lists, pages and windows, which the editor's mappings and
// page numbers rely on.
TEST_F(MidiKeyboard, FormListsPagesAndPlaces)
{
    open();
    const QStringList formCombos = {"m_cbMode",         "m_cbOct",         "m_cbTime",       "m_cbMajor",
                                    "m_cbScale",        "m_cbChord",       "m_cbPadcurve",   "m_cbKeycurve",
                                    "m_cbInputmode",    "m_cbPreset",      "m_cbKeybedChan", "m_cbMpModChan",
                                    "m_cbMpPictchChan", "m_cbSustainType", "m_cbSustainChan"};
    int items = 0;
    for (const QString& name : formCombos)
        items += combo(qPrintable(name))->count();
    EXPECT_EQ(items, 123);
    expectChannelLists({"m_cbKeybedChan", "m_cbMpModChan", "m_cbMpPictchChan", "m_cbSustainChan",
                        "pad1_channel", "knob16_channel", "transport3_channel"});
    expectArpScaleLists();
    EXPECT_EQ(itemsOf("m_cbPreset"), QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(itemsOf("m_cbInputmode"), QStringList({"Pedal", "Midi Out"}));
    EXPECT_EQ(itemsOf("pad7_type"), QStringList({"Note", "CC Toggle", "Momentary", "Program", "MCP"}));
    EXPECT_EQ(itemsOf("knob9_type"), QStringList({"CC", "Aftertouch", "MCP", "CW"}));
    EXPECT_EQ(itemsOf("knob9_speed"), QStringList({"Lowest", "Low", "Normal", "Fast", "Fastest"}));
    EXPECT_EQ(itemsOf("transport2_mode"),
              QStringList({"CC Single", "CC Toggle", "CC Push", "Program", "Custom", "MCP"}));

    const struct
    {
        const char* name;
        int min, max;
    } ranges[] = {
        {"m_sbKeybedOctave", -3, 3}, {"m_sbKeybedTranspose", -12, 12},
        {"m_sbKeybedMin", 0, 127},   {"m_sbPitchdet", 1, 200},
        {"m_sbGate", 20, 100},       {"m_sbSwing", 50, 75},
        {"m_sbTempo", 30, 300},      {"m_sbMpModCC", 0, 99},
        {"m_sbSustainDown", 0, 127}, {"pad16_data3", 0, 127},
        {"knob1_cc", 0, 127},        {"transport3_value1", 0, 127},
        {"key13_note", 0, 127},
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(spin(r.name)->minimum(), r.min);
        EXPECT_EQ(spin(r.name)->maximum(), r.max);
    }

    const QStringList pages = {"pads1",  "pads2",  "pads3",  "pads4",  "KEYBED",
                               "knobs1", "knobs2", "knobs3", "knobs4", "MOD_PITCH_SUSTAIN",
                               "m_ppr"};
    const QStringList titles = {"Pad 1-4",  "Pad 5-8",   "Pad 9-12",   "Pad 13-16",    "Keybed",   "Knob 1-4",
                                "Knob 5-8", "Knob 9-12", "Knob 13-16", "Strips/Pedal", "Transport"};
    ASSERT_EQ(alone()->count(), 11);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(alone()->widget(i)->objectName(), pages[i]);
        EXPECT_EQ(alone()->tabText(i), titles[i]);
    }
    QTabWidget* glob = child<QTabWidget>("m_tabGlob");
    ASSERT_EQ(glob->count(), 4);
    EXPECT_EQ(QStringList({glob->tabText(0), glob->tabText(1), glob->tabText(2), glob->tabText(3)}),
              QStringList({"Arp", "SC/CH", "Glob", "Presets"}));
    EXPECT_EQ(child<QWidget>("pad6_data1")->parentWidget(), child<QWidget>("pads2"));
    EXPECT_EQ(child<QWidget>("knob16_max")->parentWidget(), child<QWidget>("knobs4"));
    EXPECT_EQ(child<QWidget>("transport3_sysex")->parentWidget(), child<QWidget>("m_ppr"));
    EXPECT_EQ(child<QWidget>("key25_switch")->geometry(), QRect(450 + 4 * 180, 10 + 4 * 59, 115, 21));

    expectMask(QSize(1370, 780));
    QStringList topLevel;
    for (QObject* o : dlg->children())
        if (o->isWidgetType())
            topLevel << o->objectName();
    EXPECT_EQ(topLevel.mid(topLevel.indexOf("m_tabGlob")),
              QStringList({"m_tabGlob", "widget", "m_tabAlone", "label_87", "m_btnClearMidiCode",
                           "m_midiCodeView", "m_connectMask", "selectColorStyle"}))
        << "only the colour host lies above the mask";
    EXPECT_TRUE(child<QWidget>("selectColorStyle")->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "the colour host does not take clicks meant for the controls beneath";

    const QStringList hotNames = {"m_btnPod_1",  "m_btnPod_2",  "m_btnPod_3",  "m_btnPod_4",  "m_btnPod_5",
                                  "m_btnPod_6",  "m_btnPod_7",  "m_btnPod_8",  "m_btnKnob_1", "m_btnKnob_2",
                                  "m_btnKnob_3", "m_btnKnob_4", "m_btnKnob_5", "m_btnKnob_6", "m_btnKnob_7",
                                  "m_btnKnob_8", "m_btnPlay",   "m_btnPause",  "m_btnRec",    "m_btnMps_1",
                                  "m_btnMps_2",  "m_btnKeybed"};
    ASSERT_EQ(dlg->hot_spots().size(), 22);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(dlg->hot_spots()[i]->objectName(), hotNames[i]);
    EXPECT_EQ(button("m_btnPod_8")->geometry(), QRect(204, 76, 57, 57));
    EXPECT_EQ(button("m_btnKeybed")->geometry(), QRect(25, 190, 568, 159));
}

// Every control writes its own bytes once, at their address in the global
// block or in the current preset (2, from address 948), as the device
// stores them.
TEST_F(MidiKeyboard, EachEditWritesItsField)
{
    open();
    // The scale and arpeggiator record lies at byte 5 of the global block.
    std::vector<SEditCase> cases = arpScaleEdits(AREA_GLOBAL, 5);
    // clang-format off
    const std::vector<SEditCase> own = {
        {"pad curve", [&] { combo("m_cbPadcurve")->setCurrentIndex(3); }, {AREA_GLOBAL, 1, {3}}},
        {"key curve", [&] { combo("m_cbKeycurve")->setCurrentIndex(0); }, {AREA_GLOBAL, 2, {0}}},
        {"pitch step", [&] { spin("m_sbPitchdet")->setValue(200); }, {AREA_GLOBAL, 3, {200}}},
        {"pad aftertouch off", [&] { flip(child<SwitchControl>("m_sbPadaft")); }, {AREA_GLOBAL, 4, {0}}},
        {"tempo 120", [&] { spin("m_sbTempo")->setValue(120); }, {AREA_GLOBAL, 16, {0x78, 0x00}}},
        // Preset 2 starts at 2 x 474 = 948.
        {"key 25 note", [&] { spin("key25_note")->setValue(70); }, {AREA_PRESETS, 948 + 5 + 24, {0x80 | 70}}},
        // Transport t at 948 + 30 + 70t.
        {"PLAY mode", [&] { combo("transport1_mode")->setCurrentIndex(3); }, {AREA_PRESETS, 978, {3}}},
        {"PLAY value1", [&] { spin("transport1_value1")->setValue(64); }, {AREA_PRESETS, 980, {64}}},
        {"PLAY value2", [&] { spin("transport1_value2")->setValue(65); }, {AREA_PRESETS, 981, {65}}},
        {"PLAY value3", [&] { spin("transport1_value3")->setValue(66); }, {AREA_PRESETS, 982, {66}}},
        {"STOP channel 10", [&] { combo("transport2_channel")->setCurrentIndex(9); }, {AREA_PRESETS, 1049, {9}}},
        {"REC mode MCP", [&] { combo("transport3_mode")->setCurrentIndex(5); }, {AREA_PRESETS, 1118, {5}}},
        // Knob k at 948 + 240 + 6k.
        {"knob 1 type", [&] { combo("knob1_type")->setCurrentIndex(3); }, {AREA_PRESETS, 1188, {3}}},
        {"knob 1 speed", [&] { combo("knob1_speed")->setCurrentIndex(4); }, {AREA_PRESETS, 1189, {4}}},
        {"knob 1 channel", [&] { combo("knob1_channel")->setCurrentIndex(15); }, {AREA_PRESETS, 1190, {15}}},
        {"knob 1 cc", [&] { spin("knob1_cc")->setValue(74); }, {AREA_PRESETS, 1191, {74}}},
        {"knob 1 min", [&] { spin("knob1_min")->setValue(3); }, {AREA_PRESETS, 1192, {3}}},
        {"knob 1 max", [&] { spin("knob1_max")->setValue(99); }, {AREA_PRESETS, 1193, {99}}},
        {"knob 16 max", [&] { spin("knob16_max")->setValue(1); }, {AREA_PRESETS, 1283, {1}}},
        // Pad k at 948 + 336 + 8k.
        {"pad 1 type", [&] { combo("pad1_type")->setCurrentIndex(4); }, {AREA_PRESETS, 1284, {4}}},
        {"pad 5 channel", [&] { combo("pad5_channel")->setCurrentIndex(0); }, {AREA_PRESETS, 1317, {0}}},
        {"pad 5 data1", [&] { spin("pad5_data1")->setValue(60); }, {AREA_PRESETS, 1318, {60}}},
        {"pad 5 data2", [&] { spin("pad5_data2")->setValue(61); }, {AREA_PRESETS, 1319, {61}}},
        {"pad 5 data3", [&] { spin("pad5_data3")->setValue(62); }, {AREA_PRESETS, 1320, {62}}},
        {"pad 16 data3", [&] { spin("pad16_data3")->setValue(0); }, {AREA_PRESETS, 1408, {0}}},
        // Strips and pedal at 948 + 464 on; the pedal's "Down" is the preset's last byte.
        {"pitch channel", [&] { combo("m_cbMpPictchChan")->setCurrentIndex(0); }, {AREA_PRESETS, 1412, {0}}},
        {"mod channel", [&] { combo("m_cbMpModChan")->setCurrentIndex(9); }, {AREA_PRESETS, 1413, {9}}},
        {"mod cc", [&] { spin("m_sbMpModCC")->setValue(99); }, {AREA_PRESETS, 1414, {99}}},
        {"mod min", [&] { spin("m_sbMpModMin")->setValue(6); }, {AREA_PRESETS, 1415, {6}}},
        {"mod max", [&] { spin("m_sbMpModMax")->setValue(7); }, {AREA_PRESETS, 1416, {7}}},
    };
    // clang-format on
    cases.insert(cases.end(), own.begin(), own.end());
    // Preset 2's keybed at 948, its pedal at 948 + 469.
    for (const std::vector<SEditCase>& more :
         {keybedEdits(AREA_PRESETS, 948), pedalEdits(AREA_PRESETS, 1417)})
        cases.insert(cases.end(), more.begin(), more.end());
    expectEdits(cases,
                [&](uint8_t area)
                {
                    return area == AREA_GLOBAL ? reinterpret_cast<const BYTE*>(&dlg->glob())
                                               : reinterpret_cast<const BYTE*>(dlg->presets());
                });
    EXPECT_TRUE(prompts().messages().isEmpty()) << "a write that succeeded says nothing";
    expectArpScaleReservedKept(AREA_GLOBAL, 5);
    EXPECT_EQ(label("m_sbMpModCCStr")->text(), "NRPN MSB") << "the name follows the number";
}

// Choosing a preset writes its number and shows it; the refill that shows
// it writes nothing back, not even bytes the controls cannot show.
TEST_F(MidiKeyboard, ChoosingAPresetWritesItsNumberOnly)
{
    SImage image = Sample(2);
    SKeyboardPreset& odd = image.presets[3];
    odd.keybed.octave = 9;           // past the box's 3
    odd.pad[0].type = 9;             // past the last item
    odd.pad[1].data1 = 200;          // past the box and the name table
    odd.knob[2].channel = 20;        // past "Channel 16"
    odd.transport[0].sysex.len = 40; // more than a text can hold
    for (int i = 0; i < 40; ++i)
        odd.transport[0].sysex.data[i] = BYTE(i + 1);
    odd.transport[1].sysex.len = 1; // bytes past its length
    odd.transport[1].sysex.data[0] = 0xF0;
    odd.transport[1].sysex.data[5] = 0x55;
    open(image);

    combo("m_cbPreset")->setCurrentIndex(3);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_GLOBAL, 0, {3}}}));
    EXPECT_EQ(dlg->current_preset(), 3);
    EXPECT_EQ(combo("m_cbKeybedChan")->currentIndex(), 3);
    EXPECT_EQ(spin("m_sbKeybedOctave")->value(), 3);
    EXPECT_EQ(combo("pad1_type")->currentIndex(), -1);
    EXPECT_EQ(spin("pad2_data1")->value(), 127);
    EXPECT_EQ(label("pad2_name")->text(), QString::fromLatin1(MIDI_NAME_PLACEHOLDER));
    EXPECT_EQ(combo("knob3_channel")->currentIndex(), -1);
    EXPECT_EQ(spin("key1_note")->value(), 39);
    EXPECT_EQ(child<QTextEdit>("transport1_sysex")->toPlainText().count(' '), 40);
    EXPECT_EQ(bytes_of(dlg->presets()), bytes_of(image.presets)) << "the mirror keeps the device's bytes";

    // A poll finds nothing new, so nothing is shown again or written.
    dev->clearLog();
    dlg->poll_tick();
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 3 * 474, 30}}));
    EXPECT_TRUE(writes().empty());

    // Back to preset 2: its own values come back.
    combo("m_cbPreset")->setCurrentIndex(2);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_GLOBAL, 0, {2}}}));
    EXPECT_EQ(combo("pad1_type")->currentIndex(), 0);
    EXPECT_EQ(spin("m_sbKeybedOctave")->value(), 1);
}

// A key's switch and note are two parts of one byte; each edit keeps the
// other part.
TEST_F(MidiKeyboard, KeySwitchAndNoteShareTheKeyByte)
{
    SImage image = Sample(0);
    image.presets[0].keys[0] = 0x3C;
    open(image);
    QPushButton* key = button("key1_switch");
    QSpinBox* note = spin("key1_note");
    EXPECT_EQ(key->text(), "OFF");
    EXPECT_FALSE(note->isEnabled());
    EXPECT_EQ(label("key1_name")->text(), "C (4)");
    EXPECT_EQ(label("key1_name")->text(), QString::fromLatin1(midi_note_name(60).toLatin1()));

    key->click();
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESETS, 5, {0xBC}}}));
    EXPECT_EQ(key->text(), "ON");
    EXPECT_TRUE(key->styleSheet().contains("color:rgb(255, 255, 255);}QPushButton::hover"));
    EXPECT_TRUE(note->isEnabled());

    dev->clearLog();
    note->setValue(64);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESETS, 5, {0xC0}}}));
    EXPECT_EQ(label("key1_name")->text(), "E (4)");

    dev->clearLog();
    key->click();
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESETS, 5, {0x40}}}));
    EXPECT_EQ(key->text(), "OFF");
    EXPECT_TRUE(key->styleSheet().contains("color:rgb(51, 234, 184);}QPushButton::hover"));
    EXPECT_FALSE(note->isEnabled());
    EXPECT_EQ(dlg->presets()[0].keys[0], 0x40);
}

// The SysEx text writes the whole 65-byte field when the code it stands for
// changed, and nothing for a keystroke that changes no byte.
TEST_F(MidiKeyboard, SysExTextWritesTheFieldWhenItsCodeChanges)
{
    open(Sample(0));
    QTextEdit* text = child<QTextEdit>("transport1_sysex");
    ASSERT_TRUE(text->toPlainText().isEmpty());
    typeText(text, "F0 7E 7F 06 01 F7");
    const std::vector<SWrite> w = writes();
    ASSERT_EQ(w.size(), 6u) << "one write per completed pair";
    for (const SWrite& one : w)
    {
        EXPECT_EQ(one.area, AREA_PRESETS);
        EXPECT_EQ(one.addr, 35u) << "preset 0, PLAY, past mode, channel and values";
        EXPECT_EQ(one.data.size(), 65u);
    }
    std::vector<uint8_t> field(65, 0);
    const uint8_t code[] = {6, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    std::copy(std::begin(code), std::end(code), field.begin());
    EXPECT_EQ(w.back().data, field);
    EXPECT_EQ(w.front().data[0], 1);
    EXPECT_EQ(w.front().data[1], 0xF0);

    dev->clearLog();
    typeText(text, " ");
    EXPECT_TRUE(writes().empty());
}

// The colour button opens one chooser on the pad's colour; each colour it
// reports is the pad's red, green and blue in one write.
TEST_F(MidiKeyboard, PadColourChooserWritesEachColour)
{
    open(Sample(1));
    button("pad5_color")->click();
    QPointer<QColorDialog> chooser = dlg->color_dialog();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->parentWidget(), child<QWidget>("selectColorStyle"));
    EXPECT_TRUE(chooser->testOption(QColorDialog::NoButtons));
    EXPECT_FALSE(chooser->isModal());
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->currentColor(), QColor(40, 24, 251)) << "pad 5's stored colour";
    EXPECT_TRUE(writes().empty());

    chooser->setCurrentColor(QColor(10, 20, 30));
    // Preset 1, pad 5 (k = 4): 474 + 336 + 32 + 5.
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESETS, 847, {10, 20, 30}}}));
    EXPECT_EQ(button("pad5_color")->styleSheet(), "QPushButton{background-color:rgb(10,20,30)}");

    // Another pad's button replaces the chooser.
    dev->clearLog();
    button("pad6_color")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chooser.isNull()) << "the earlier chooser is closed";
    ASSERT_NE(dlg->color_dialog(), nullptr);
    dlg->color_dialog()->setCurrentColor(QColor(1, 2, 3));
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESETS, 855, {1, 2, 3}}}));
    EXPECT_EQ(button("pad5_color")->styleSheet(), "QPushButton{background-color:rgb(10,20,30)}");
    dlg->color_dialog()->close();
}

// The rows show the captions and controls that their type uses; the name
// beside the first number is a note or a controller name by type.
TEST_F(MidiKeyboard, RowsFollowTheirType)
{
    open();
    auto captions = [&](const QString& row, const QStringList& fields)
    {
        QStringList out;
        for (const QString& f : fields)
            out << label(qPrintable(row + "_" + f + "Caption"))->text();
        return out;
    };
    auto visible = [&](const QString& row, const QStringList& parts)
    {
        std::vector<bool> out;
        for (const QString& part : parts)
            out.push_back(shown(row + "_" + part));
        return out;
    };

    // Pad 1's first number is 36, which names a note and a controller.
    const QStringList padParts = {"channel", "channelCaption", "data2", "data2Caption",
                                  "data3",   "data3Caption",   "name"};
    const struct
    {
        int type;
        std::vector<bool> shown; // padParts in order
        QStringList captions;    // data1, data2, data3
        QString name;            // null: hidden
    } pads[] = {
        {3, {1, 1, 1, 1, 1, 1, 0}, {"LSB", "MSB", "Program"}, QString()},
        {4, {0, 0, 0, 0, 0, 0, 1}, {"Note", "MSB", "Program"}, midi_note_name(36)},
        {0, {1, 1, 1, 1, 1, 1, 1}, {"Note", "MinVel", "MaxVel"}, midi_note_name(36)},
        {1, {1, 1, 1, 1, 1, 1, 1}, {"CC", "Value1", "Value2"}, midi_controller_name(36)},
        {2, {1, 1, 1, 1, 1, 1, 1}, {"CC", "Up", "Down"}, midi_controller_name(36)},
    };
    for (const auto& p : pads)
    {
        SCOPED_TRACE(p.type);
        combo("pad1_type")->setCurrentIndex(p.type);
        EXPECT_EQ(visible("pad1", padParts), p.shown);
        EXPECT_EQ(visible("pad1", {"type", "data1", "color"}), std::vector<bool>(3, true));
        EXPECT_EQ(captions("pad1", {"data1", "data2", "data3"}), p.captions);
        if (!p.name.isNull())
        {
            EXPECT_EQ(label("pad1_name")->text(), p.name);
        }
    }
    EXPECT_NE(midi_note_name(36), midi_controller_name(36));

    const struct
    {
        int type;
        bool ccShown;
        QStringList captions; // min, max
    } knobs[] = {
        {0, true, {"Min", "Max"}},
        {1, false, {"Min", "Max"}},
        {2, false, {"Min", "Max"}},
        {3, true, {"Left", "Right"}},
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE(k.type);
        combo("knob2_type")->setCurrentIndex(k.type);
        EXPECT_EQ(visible("knob2", {"cc", "ccCaption", "name"}), std::vector<bool>(3, k.ccShown));
        EXPECT_EQ(captions("knob2", {"min", "max"}), k.captions);
    }
    spin("knob2_cc")->setValue(7);
    EXPECT_EQ(label("knob2_name")->text(), midi_controller_name(7));

    const QStringList pprParts = {"channel", "value1", "value2", "value3", "name", "sysExCaption", "sysex"};
    const struct
    {
        int mode;
        std::vector<bool> shown; // pprParts in order
        QStringList captions;    // value1, value2, value3
    } modes[] = {
        {0, {1, 1, 1, 0, 1, 0, 0}, {"CC", "Value1", "Value2"}},
        {1, {1, 1, 1, 1, 1, 0, 0}, {"CC", "Value1", "Value2"}},
        {2, {1, 1, 1, 1, 1, 0, 0}, {"CC", "Value1", "Value2"}},
        {3, {1, 1, 1, 1, 0, 0, 0}, {"LSB", "MSB", "Program"}},
        {4, {0, 0, 0, 0, 1, 1, 1}, {"LSB", "MSB", "Program"}},
        {5, {0, 1, 0, 0, 1, 0, 0}, {"Note", "MSB", "Program"}},
    };
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.mode);
        combo("transport3_mode")->setCurrentIndex(m.mode);
        EXPECT_EQ(visible("transport3", pprParts), m.shown);
        EXPECT_TRUE(shown("transport3_mode"));
        EXPECT_EQ(captions("transport3", {"value1", "value2", "value3"}), m.captions);
    }
    EXPECT_EQ(label("transport3_name")->text(), midi_note_name(22)) << "MCP names the note of value1";
    combo("transport3_mode")->setCurrentIndex(0);
    EXPECT_EQ(label("transport3_name")->text(), midi_controller_name(22));
}

// A press on a hot-spot opens its page (a bank's second page when its first
// is open) and marks its group; hovering outlines a group that is not open;
// the tab bar marks the group of the page it opens.
TEST_F(MidiKeyboard, HotSpotsOpenTheirPagesAndMarkTheirGroup)
{
    open();
    QList<QPushButton*> hot = dlg->hot_spots();
    const struct
    {
        const char* name;
        int hotSpot;
        int page;
        QStringList styles;
    } presses[] = {
        {"pads 1-4 from the keybed", 1, 0, marked(0, 4, CYAN)},
        {"pads 1-4 again: pads 9-12", 3, 2, marked(0, 4, BLUE)},
        {"pads 1-4 back to the first bank", 0, 0, marked(0, 4, CYAN)},
        {"pads 5-8", 7, 1, marked(4, 4, CYAN)},
        {"knobs 5-8", 12, 6, marked(12, 4, CYAN)},
        {"knobs 5-8 again: knobs 13-16", 15, 8, marked(12, 4, BLUE)},
        {"knobs 1-4", 8, 5, marked(8, 4, CYAN)},
        {"transport", 17, 10, marked(16, 3, CYAN)},
        {"transport again stays", 18, 10, marked(16, 3, CYAN)},
        {"strips", 20, 9, marked(19, 2, CYAN)},
        {"keybed", 21, 4, marked(21, 1, CYAN)},
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE(p.name);
        Press(hot[p.hotSpot]);
        EXPECT_EQ(alone()->currentIndex(), p.page);
        EXPECT_EQ(hotSpotStyles(), p.styles);
    }

    // Hovering a group that is not open outlines it, leaving removes it; an
    // open group keeps its mark.
    Hover(hot[5], QEvent::HoverEnter);
    QStringList hovered = marked(21, 1, CYAN);
    for (int i = 4; i < 8; ++i)
        hovered[i] = WHITE;
    EXPECT_EQ(hotSpotStyles(), hovered);
    Hover(hot[5], QEvent::HoverLeave);
    EXPECT_EQ(hotSpotStyles(), marked(21, 1, CYAN));
    Hover(hot[21], QEvent::HoverEnter);
    Hover(hot[21], QEvent::HoverLeave);
    EXPECT_EQ(hotSpotStyles(), marked(21, 1, CYAN));

    // The tab bar.
    QTabBar* bar = alone()->tabBar();
    auto clickTab = [&](int index)
    {
        QMouseEvent e(QEvent::MouseButtonPress, bar->tabRect(index).center(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &e);
    };
    clickTab(8);
    EXPECT_EQ(hotSpotStyles(), marked(12, 4, BLUE)) << "Knob 13-16";
    clickTab(0);
    EXPECT_EQ(hotSpotStyles(), marked(0, 4, CYAN));
    clickTab(9);
    EXPECT_EQ(hotSpotStyles(), marked(19, 2, CYAN));
    QMetaObject::invokeMethod(bar, "tabBarClicked", Q_ARG(int, -1));
    EXPECT_EQ(hotSpotStyles(), marked(0, 0, QString())) << "beside the tabs: only cleared";
    EXPECT_TRUE(writes().empty());
}

// The poll follows what the player changes on the device: the global block
// and the head of the current preset; changes are shown, never written.
TEST_F(MidiKeyboard, PollShowsTheDevicesChanges)
{
    CInstantWaits instant;
    open();
    dev->setMemory(AREA_GLOBAL, 10, {70});         // gate
    dev->setMemory(AREA_PRESETS, 948, {9});        // preset 2's keys channel
    dev->setMemory(AREA_PRESETS, 948 + 5, {0x40}); // preset 2's first key, off
    dev->setMemory(AREA_PRESETS, 1284, {1});       // pad 1's type: outside the poll
    QTimerEvent tick(dlg->poll_timer_id());
    QCoreApplication::sendEvent(dlg.get(), &tick);
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 948, 30}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(spin("m_sbGate")->value(), 70);
    EXPECT_EQ(combo("m_cbKeybedChan")->currentIndex(), 9);
    EXPECT_EQ(button("key1_switch")->text(), "OFF");
    EXPECT_EQ(spin("key1_note")->value(), 0x40);
    EXPECT_EQ(dlg->presets()[2].pad[0].type, 0) << "bytes outside the poll are not taken";

    // The device moves to preset 5: the pages show it.
    dev->clearLog();
    dev->setMemory(AREA_GLOBAL, 0, {5});
    dlg->poll_tick();
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 5 * 474, 30}}));
    EXPECT_EQ(combo("m_cbPreset")->currentIndex(), 5);
    EXPECT_EQ(combo("m_cbKeybedChan")->currentIndex(), 5);
    EXPECT_EQ(combo("pad2_channel")->currentIndex(), 6);
    EXPECT_TRUE(writes().empty());

    // A number past the last preset shows the last one.
    dev->setMemory(AREA_GLOBAL, 0, {9});
    dlg->poll_tick();
    EXPECT_EQ(dlg->current_preset(), 7);
    EXPECT_EQ(combo("m_cbPreset")->currentIndex(), 7);
    EXPECT_EQ(combo("m_cbKeybedChan")->currentIndex(), 7);

    dev->setMemory(AREA_GLOBAL, 10, {80});
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 0, -1});
    dlg->poll_tick();
    EXPECT_EQ(dlg->glob().arp.gate, 70) << "a failed read changes nothing";
    EXPECT_TRUE(prompts().messages().isEmpty()) << "and says nothing";
    EXPECT_TRUE(writes().empty());
}

// Save asks the device to keep its edit buffer and says how it went.
TEST_F(MidiKeyboard, SaveStoresTheEditBuffer)
{
    open();
    expectSaveOutcomes(button("m_btnSaveConfig"), 0);
}

// Export writes the 474 bytes of the current preset (the last one for a
// number past it) and remembers the folder; nothing is remembered for a
// cancelled or failed export.
TEST_F(MidiKeyboard, ExportWritesTheCurrentPreset)
{
    QTemporaryDir dir;
    ZERE::writeConfig(EXPORT_KEY, "");
    open(Sample(9));
    const QString path = dir.filePath("lead.mkc");

    prompts().answerFiles({});
    button("m_btnExportConfig")->click();
    EXPECT_TRUE(prompts().messages().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ZERE::readConfig(EXPORT_KEY), "");

    prompts().answerFile(dir.filePath("missing/lead.mkc"));
    button("m_btnExportConfig")->click();
    EXPECT_EQ(
        prompts().messages(),
        QStringList({"Open file 'lead.mkc' failed, it may be occupied by other process", "Export failure!"}));
    EXPECT_EQ(ZERE::readConfig(EXPORT_KEY), "");

    prompts().reset();
    prompts().answerFile(path);
    button("m_btnExportConfig")->click();
    EXPECT_EQ(prompts().prompts()[0].strText, "Save config");
    EXPECT_EQ(prompts().prompts()[0].strFilter, "MKC Files(*.mkc)");
    EXPECT_EQ(prompts().messages(), QStringList({"Export success!"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), RawBytes(Sample().presets[7]));
    EXPECT_EQ(ZERE::readConfig(EXPORT_KEY), dir.path() + "/");
    EXPECT_TRUE(dev->requests().empty()) << "an export asks the device nothing";
}

// Import takes a file of exactly one preset into the current preset with one
// write; a file of another size changes nothing; success is reported only
// once the device has the bytes.
TEST_F(MidiKeyboard, ImportReplacesTheCurrentPresetInOneWrite)
{
    QTemporaryDir dir;
    SKeyboardPreset imported = SamplePreset(6);
    imported.keybed.channel = 12;
    imported.pad[3].red = 77;
    const QByteArray exact = RawBytes(imported);
    const std::vector<SWrite> oneWrite = {{AREA_PRESETS, 948, bytes_of(imported)}};
    const QString sizeText = "The file 'in.mkc' is not a configuration of 474 bytes; nothing was changed.";

    const struct
    {
        const char* name;
        QByteArray file; // null: no file
        bool cancel;
        bool failWrite;
        std::vector<SWrite> writes;
        QStringList messages;
    } cases[] = {
        {"cancelled", exact, true, false, {}, {}},
        {"one preset", exact, false, false, oneWrite, {"Import success!"}},
        {"one byte short", exact.left(473), false, false, {}, {sizeText}},
        {"one byte long", exact + QByteArray(1, '\0'), false, false, {}, {sizeText}},
        {"empty", QByteArray(""), false, false, {}, {sizeText}},
        {"no file",
         QByteArray(),
         false,
         false,
         {},
         {"Open file 'in.mkc' failed, it may be occupied by other process"}},
        {"the write fails", exact, false, true, oneWrite, {"Write data failed !"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstantWaits instant;
        ZERE::writeConfig(IMPORT_KEY, "");
        open();
        const QString path = dir.filePath("in.mkc");
        QFile::remove(path);
        if (!c.file.isNull())
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        prompts().answerFiles(c.cancel ? QStringList() : QStringList({path}));
        if (c.failWrite)
            dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
        button("m_btnImportConfig")->click();

        EXPECT_EQ(prompts().prompts()[0].strText, "Open config");
        EXPECT_EQ(transfers(), c.writes);
        EXPECT_EQ(prompts().messages(), c.messages);
        // The preset shows what the device holds: a write it refused is
        // read back (this device keeps the bytes it refuses).
        const bool taken = !c.writes.empty();
        EXPECT_EQ(bytes_of(dlg->presets()[2]), dev->memory(AREA_PRESETS, 948, PRESET_BYTES));
        EXPECT_EQ(bytes_of(dlg->presets()[2]), bytes_of(taken ? imported : SamplePreset(2)));
        if (c.failWrite)
        {
            EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_PRESETS, 948, PRESET_BYTES}}));
        }
        EXPECT_EQ(combo("m_cbKeybedChan")->currentIndex(), taken ? 12 : 2);
        EXPECT_EQ(bytes_of(dlg->presets()[1]), bytes_of(SamplePreset(1))) << "other presets stay";
        const bool opened = !c.cancel && !c.file.isNull();
        EXPECT_EQ(ZERE::readConfig(IMPORT_KEY), opened ? dir.path() + "/" : QString());
    }
}

// An exported preset imported into another preset gives the same 474 bytes.
TEST_F(MidiKeyboard, ExportedPresetImportsUnchanged)
{
    QTemporaryDir dir;
    open(Sample(4));
    const QString path = dir.filePath("round.mkc");
    prompts().answerFile(path);
    button("m_btnExportConfig")->click();
    combo("m_cbPreset")->setCurrentIndex(0);
    dev->clearLog();
    prompts().reset();
    prompts().answerFile(path);
    button("m_btnImportConfig")->click();
    EXPECT_EQ(transfers(), (std::vector<SWrite>{{AREA_PRESETS, 0, bytes_of(SamplePreset(4))}}));
    EXPECT_EQ(bytes_of(dlg->presets()[0]), bytes_of(SamplePreset(4)));
    EXPECT_EQ(dev->memory(AREA_PRESETS, 0, PRESET_BYTES), bytes_of(SamplePreset(4)));
}

// The factory restore writes the file's eight presets in one write, only
// from a file of exactly that size, and leaves the global block alone.
TEST_F(MidiKeyboard, FactoryRestoreWritesAllPresetsOrNothing)
{
    TKeyboardPresets factory;
    for (int p = 0; p < KEYBOARD_PRESET_COUNT; ++p)
    {
        factory[p] = SamplePreset(7 - p);
        factory[p].keybed.maxVel = BYTE(50 + p);
    }
    const QByteArray image = RawBytes(factory);
    const std::vector<SWrite> all = {{AREA_PRESETS, 0, bytes_of(factory)}};
    const QString sizeText = "The file 'DEZ.bin' is not a configuration of 3792 bytes; nothing was changed.";

    const SFactoryCase cases[] = {
        {"answer No", false, image, false, {}, {}},
        {"eight presets", true, image, false, all, {RESTORED}},
        {"one byte short", true, image.left(3791), false, {}, {sizeText}},
        {"one byte long", true, image + QByteArray(1, '\x7F'), false, {}, {sizeText}},
        {"no file",
         true,
         QByteArray(),
         false,
         {},
         {"Open file 'DEZ.bin' failed, it may be occupied by other process"}},
        {"the write fails", true, image, true, {}, {"Write data failed !"}},
    };
    const SImage sample = Sample();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstantWaits instant;
        open();
        restoreFactory(KEYBOARD_FACTORY_FILE, c.file, c.yes, c.failWrite, button("m_btnResetFactory"));
        if (c.failWrite)
        {
            // The first packet is refused; nothing follows it.
            ASSERT_EQ(transfers().size(), 1u);
            EXPECT_EQ(transfers()[0].addr, 0u);
            EXPECT_LT(transfers()[0].data.size(), size_t(PRESETS_BYTES));
        }
        else
        {
            EXPECT_EQ(transfers(), c.writes);
        }
        EXPECT_EQ(prompts().messages(), c.messages);
        // Whatever happened, the mirror and the pages are what the device
        // holds: a restore stopped part of the way reads the image back.
        EXPECT_EQ(bytes_of(dlg->presets()), dev->memory(AREA_PRESETS, 0, PRESETS_BYTES));
        EXPECT_EQ(bytes_of(dlg->glob()), bytes_of(sample.global)) << "the global block is not in the file";
        EXPECT_EQ(spin("m_sbKeybedMax")->value(), dev->memory(AREA_PRESETS, 2 * PRESET_BYTES + 4, 1)[0]);
        if (c.failWrite)
        {
            EXPECT_EQ(readTransfers(),
                      (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 0, PRESETS_BYTES}}));
            // The first chunk reached the device, the rest did not: the
            // presets are shown as the device holds them, not as the file.
            EXPECT_NE(bytes_of(dlg->presets()), bytes_of(factory));
            EXPECT_EQ(combo("pad1_channel")->currentIndex(),
                      dev->memory(AREA_PRESETS, 2 * PRESET_BYTES + 337, 1)[0]);
        }
        else
        {
            EXPECT_EQ(spin("m_sbKeybedMax")->value(), c.writes.empty() ? 102 : 52);
        }
    }
}

// Reads that fail leave the editor without an image: it says so once,
// shows and writes nothing, and lets nothing be edited until a tick reads
// the whole image.
TEST_F(MidiKeyboard, FailedReadsShowANoticeAndNeitherRefillNorWrite)
{
    CInstantWaits instant;
    openDevice("VRK25");
    setDevice(Sample());
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 1, REQUEST_ATTEMPTS});
    dlg.reset(new MidiKeyboardDlg(link.get()));
    EXPECT_EQ(prompts().messages(), QStringList({READ_FAILED}));
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(dlg->is_image_read());
    for (const char* part : {"m_tabGlob", "m_tabAlone", "widget"})
        EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
    EXPECT_EQ(combo("m_cbPreset")->currentIndex(), 0) << "nothing was shown";
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), 0);

    // The next tick reads the whole image and shows it.
    dev->clearLog();
    prompts().reset();
    dlg->poll_tick();
    EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 0, PRESETS_BYTES}}));
    EXPECT_TRUE(dlg->is_image_read());
    EXPECT_TRUE(child<QWidget>("m_tabAlone")->isEnabled());
    EXPECT_EQ(combo("m_cbPreset")->currentIndex(), 2);
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), 102);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(prompts().messages().isEmpty());

    // A reconnection whose read fails: the same, and the pages keep what
    // they showed.
    dlg->OnDeviceConnectStatusChanged(0);
    dev->setMemory(AREA_PRESETS, 952, {1});
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 0, REQUEST_ATTEMPTS});
    dev->clearLog();
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_EQ(prompts().messages(), QStringList({READ_FAILED}));
    EXPECT_FALSE(dlg->is_image_read());
    EXPECT_FALSE(child<QWidget>("m_tabGlob")->isEnabled());
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), 102);
    EXPECT_TRUE(writes().empty());
    dlg->poll_tick();
    EXPECT_TRUE(dlg->is_image_read());
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), 1);
    EXPECT_TRUE(writes().empty());
}

// An edit while the link is closed (the editor was not told) is said, and
// the control shows the device's value again; nothing is kept that a
// reconnection would silently take back. Told of the loss, the editor
// greys its pages under the mask, so that no key reaches a control.
TEST_F(MidiKeyboard, EditWhileTheDeviceIsGoneIsSaidOrImpossible)
{
    CInstantWaits instant;
    open();
    link->close();
    spin("m_sbKeybedMax")->setValue(90);
    spin("m_sbSwing")->setValue(70);
    EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !", "Write data failed !"}));
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), 102);
    EXPECT_EQ(dlg->presets()[2].keybed.maxVel, 102);
    EXPECT_EQ(spin("m_sbSwing")->value(), 55);
    EXPECT_EQ(dlg->glob().arp.swing, 55);
    ASSERT_TRUE(OpenLinkTo(*link, *dev));

    prompts().reset();
    dev->clearLog();
    dlg->OnDeviceConnectStatusChanged(0);
    for (const char* part : {"m_tabGlob", "m_tabAlone", "widget"})
        EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(spin("m_sbKeybedMax"), &up);
    EXPECT_EQ(spin("m_sbKeybedMax")->value(), 102);
    EXPECT_TRUE(dev->requests().empty());
    dlg->OnDeviceConnectStatusChanged(1);
    for (const char* part : {"m_tabGlob", "m_tabAlone", "widget"})
        EXPECT_TRUE(child<QWidget>(part)->isEnabled()) << part;
    EXPECT_TRUE(prompts().messages().isEmpty());
}

// Lost: the mask covers the window and the ticks idle. Back: the whole
// image is read again and every page shows it, without a write.
TEST_F(MidiKeyboard, ConnectionStatusMasksAndReloads)
{
    open();
    expectLostConnectionIdles();

    SImage changed = Sample(4);
    changed.global.arp.swing = 66;
    changed.presets[4].knob[0].max = 77;
    setDevice(changed);
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_TRUE(label("m_connectMask")->isHidden());
    EXPECT_TRUE(dlg->is_connected());
    EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_GLOBAL, 0, 20}, {AREA_PRESETS, 0, PRESETS_BYTES}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(combo("m_cbPreset")->currentIndex(), 4);
    EXPECT_EQ(spin("knob1_max")->value(), 77);
    EXPECT_EQ(spin("m_sbSwing")->value(), 66) << "the global pages show the device too";
}

// What the device sends shows in the monitor; Clear empties it.
TEST_F(MidiKeyboard, MonitorShowsWhatTheDeviceSends)
{
    open();
    dev->sendRaw({0x90, 0x3C, 0x64, 0xF8, 0x80, 0x3C, 0x00});
    QTimerEvent tick(dlg->monitor_timer_id());
    QCoreApplication::sendEvent(dlg.get(), &tick);
    QPlainTextEdit* monitor = child<QPlainTextEdit>("m_midiCodeView");
    EXPECT_EQ(monitor->toPlainText(), "Note ON - 90 3C 64 \nNote OFF - 80 3C 00 ");
    button("m_btnClearMidiCode")->click();
    EXPECT_TRUE(monitor->toPlainText().isEmpty());
    EXPECT_TRUE(writes().empty());
}
