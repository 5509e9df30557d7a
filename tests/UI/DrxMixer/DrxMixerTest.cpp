#include "support/MidiEditorFixture.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace
{
constexpr uint8_t AREA_PRESET = 4;
constexpr uint8_t AREA_USER = 5;
constexpr uint32_t ALL_PRESETS = 34078;
constexpr uint32_t ONE_PRESET = 3098;

// The eleven presets as a value.
typedef std::array<SSurfacePreset, SURFACE_PRESET_COUNT> TPresets;
static_assert(sizeof(TPresets) == ALL_PRESETS, "the presets back to back");

// Every field of every preset holds a value of its own, told apart by the
// preset p and the control's number.
TPresets SamplePresets()
{
    TPresets all;
    std::memset(&all, 0, sizeof(all));
    for (int p = 0; p < SURFACE_PRESET_COUNT; ++p)
    {
        SSurfacePreset& s = all[p];
        for (int k = 0; k < SURFACE_KNOB_COUNT; ++k)
            s.knob[k] = {BYTE(k % 4),      BYTE(k % 5), BYTE((p + k) % 16),
                         BYTE(10 + p + k), BYTE(k),     BYTE(100 + k)};
        for (int k = 0; k < SURFACE_SLIDER_COUNT; ++k)
            s.slider[k] = {BYTE(k % 3), BYTE((p + 2 * k) % 16), BYTE(20 + p + k), BYTE(1 + k), BYTE(110 + k)};
        for (int i = 0; i < SURFACE_TRACK_COUNT; ++i)
            for (int j = 0; j < SURFACE_TRACK_BUTTONS; ++j)
            {
                SButtonRecord& b = s.track[i][j];
                b.mode = BYTE((i + j) % 6);
                b.channel = BYTE((i + j + p) % 16);
                b.value1 = BYTE(30 + 4 * i + j);
                b.value2 = BYTE(40 + p);
                b.value3 = BYTE(50 + j);
                b.sysex.len = 3;
                b.sysex.data[0] = 0xF0;
                b.sysex.data[1] = BYTE(p);
                b.sysex.data[2] = BYTE(4 * i + j);
            }
        for (int k = 0; k < SURFACE_GLOBE_COUNT; ++k)
        {
            SButtonRecord& b = s.globe[k];
            b.mode = BYTE(k % 6);
            b.channel = BYTE((k + p) % 16);
            b.value1 = BYTE(60 + k);
            b.value2 = BYTE(70 + p);
            b.value3 = BYTE(80 + k);
            b.sysex.len = 2;
            b.sysex.data[0] = 0xF0;
            b.sysex.data[1] = 0xF7;
        }
    }
    return all;
}

template <class T> QByteArray Raw(const T& image)
{
    return QByteArray(reinterpret_cast<const char*>(&image), int(sizeof(T)));
}

const char* const RESTORED = "The configuration has been restored to factory Settings but has not been "
                             "persisted. Click Save Config to persist";
} // namespace

class DrxMixerTest : public CMidiEditorTest
{
  protected:
    // One transfer of the link, its chunks joined.
    struct STransfer
    {
        bool boWrite;
        uint8_t area;
        uint32_t addr;
        uint32_t len;

        bool operator==(const STransfer& o) const
        {
            return boWrite == o.boWrite && area == o.area && addr == o.addr && len == o.len;
        }
        friend void PrintTo(const STransfer& t, std::ostream* os)
        {
            *os << (t.boWrite ? "write" : "read") << " area " << int(t.area) << " at " << t.addr << ", "
                << t.len << " bytes";
        }
    };

    void TearDown() override
    {
        dlg.reset();
        CMidiEditorTest::TearDown();
    }

    // A surface whose current preset is presetByte, with the presets given,
    // and an editor opened on it; the log starts after construction.
    void open(uint8_t presetByte = 3, const TPresets& presets = SamplePresets())
    {
        construct(presetByte, presets);
        dev->clearLog();
    }
    void construct(uint8_t presetByte = 3, const TPresets& presets = SamplePresets())
    {
        openDevice("DRX-Mixer");
        dev->setMemory(AREA_PRESET, 0, {presetByte});
        setDeviceImage(AREA_USER, presets);
        dlg.reset(new DrxMixer(link.get()));
    }

    // Reads and writes in order; a transfer's chunks, all but the last of
    // the full chunk size, count as one.
    std::vector<STransfer> transfers() const
    {
        const uint32_t readChunk = CUSBConnect::s_dwReadPacketSize - READ_REPLY_OVERHEAD;
        const uint32_t writeChunk = CUSBConnect::s_dwWritePacketSize;
        std::vector<STransfer> out;
        uint32_t lastPiece = 0;
        for (const SSimRequest& r : dev->requests())
        {
            if (r.eKind != SSimRequest::KIND_PACKET)
                continue;
            const bool write = r.cmd == PACKET_CMD_FLASH_WRITE;
            if (!write && r.cmd != PACKET_CMD_FLASH_READ)
                continue;
            if (write && r.len == 0)
                continue; // a store command
            const uint32_t chunk = write ? writeChunk : readChunk;
            if (!out.empty() && out.back().boWrite == write && out.back().area == r.type &&
                out.back().addr + out.back().len == r.addr && lastPiece == chunk)
                out.back().len += r.len;
            else
                out.push_back({write, r.type, r.addr, r.len});
            lastPiece = r.len;
        }
        return out;
    }

    QObject* editorUnderTest() const override { return dlg.get(); }
    QString title(const char* box) const { return child<QGroupBox>(box)->title(); }

    // The selector buttons of a container, in the order they were made.
    QList<QPushButton*> selectors(const char* container) const
    {
        return child<QWidget>(container)->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QList<QPushButton*> knobSelectors() const { return selectors("widget_knob"); }
    QList<QPushButton*> sliderSelectors() const { return selectors("widget_center").mid(0, 8); }
    QList<QPushButton*> trackSelectors() const { return selectors("widget_center").mid(8); }
    QList<QPushButton*> globeSelectors() const { return selectors("widget_bottom"); }

    static int disabledIndex(const QList<QPushButton*>& group)
    {
        int found = -1;
        for (int i = 0; i < group.size(); ++i)
            if (!group[i]->isEnabled())
            {
                if (found >= 0)
                    return -2; // more than one
                found = i;
            }
        return found;
    }

    std::vector<uint8_t> mirror(uint32_t addr, uint32_t len) const
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&dlg->usr());
        return std::vector<uint8_t>(p + addr, p + addr + len);
    }

    // A file of the test's own folder holding data.
    QString makeFile(const QString& name, const QByteArray& data)
    {
        const QString path = tmp.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(data), data.size());
        return path;
    }

    QTemporaryDir tmp;
    std::unique_ptr<DrxMixer> dlg;
};

// Construction reads the preset number and all presets, shows the current
// preset with the first control of each kind selected, and writes nothing.
TEST_F(DrxMixerTest, ConstructionReadsTheImageAndWritesNothing)
{
    construct(3);
    EXPECT_EQ(transfers(),
              (std::vector<STransfer>{{false, AREA_PRESET, 0, 1}, {false, AREA_USER, 0, ALL_PRESETS}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(SamplePresets()));
    EXPECT_EQ(dlg->preset(), 3);
    EXPECT_EQ(combo("cb_preset")->currentIndex(), 3);

    // Knob 1, slider 1, track button [1][1] and global button 1 of preset 3.
    const std::vector<SShown> combos = {
        {"cb_knob1", 0},  {"cb_knob2", 0},  {"cb_knob3", 3},  {"cb_slider1", 0}, {"cb_slider3", 3},
        {"cb_track1", 0}, {"cb_track2", 3}, {"cb_globe1", 0}, {"cb_globe2", 3},
    };
    const std::vector<SShown> spins = {
        {"sp_knob4", 13},  {"sp_knob5", 0},     {"sp_knob6", 100}, {"sp_slider4", 23},
        {"sp_slider5", 1}, {"sp_slider6", 110}, {"sp_track3", 30}, {"sp_track4", 43},
        {"sp_track5", 50}, {"sp_globe3", 60},   {"sp_globe4", 73}, {"sp_globe5", 80},
    };
    expectShown(combos, spins);
    EXPECT_EQ(child<QTextEdit>("txt_trackSys")->toPlainText(), "F0 03 00 ");
    EXPECT_EQ(child<QTextEdit>("txt_globeSys")->toPlainText(), "F0 F7 ");
    EXPECT_EQ(title("g_knob"), "Knob[1]");
    EXPECT_EQ(title("g_Slider"), "Slider[1]");
    EXPECT_EQ(title("g_trackButton"), "Track Button[1][1]");
    EXPECT_EQ(title("g_globeButton"), "Globe Button[1]");

    EXPECT_EQ(knobSelectors().size(), 8);
    EXPECT_EQ(sliderSelectors().size(), 8);
    EXPECT_EQ(trackSelectors().size(), 32);
    EXPECT_EQ(globeSelectors().size(), 11);
    for (const auto& group : {knobSelectors(), sliderSelectors(), trackSelectors(), globeSelectors()})
        EXPECT_EQ(disabledIndex(group), 0);

    expectEditorForm("DrxMixer", "DrxMixer", "txtEdit_midiCodeView");
    EXPECT_TRUE(dlg->is_connected());
    EXPECT_TRUE(dlg->is_send_enabled());
}

// The lists whose item index is the stored value, the texts, and the
// selector buttons where the surface picture has its controls.
TEST_F(DrxMixerTest, FormListsTextsAndSelectors)
{
    open();
    const QStringList modes = {"CC Single", "CC Toggle", "CC Push", "Program", "Custom", "Note"};
    EXPECT_EQ(itemsOf("cb_track1"), modes);
    EXPECT_EQ(itemsOf("cb_globe1"), modes);
    EXPECT_EQ(itemsOf("cb_knob_daw"), QStringList({"Custom", "Aftertouch", "DAW", "CW"}));
    EXPECT_EQ(itemsOf("cb_knob1"), QStringList({"CC", "Aftertouch", "Note", "CW"}));
    EXPECT_EQ(itemsOf("cb_knob2"), QStringList({"Lowest", "Low", "Normal", "Fast", "Fastest"}));
    EXPECT_EQ(itemsOf("cb_slider1"), QStringList({"CC", "Aftertouch", "DAW"}));
    EXPECT_EQ(itemsOf("cb_preset"),
              QStringList({"Preset-Ableton live", "Preset-Fl studio", "Preset-Cubase", "Preset-Logic Pro X",
                           "Preset-Bitwig", "Preset-Reason", "Preset-Studio One", "Preset-8",
                           "Preset-Custom1", "Preset-Custom2", "Preset-Custom3"}));
    expectChannelLists({"cb_knob3", "cb_slider3", "cb_track2", "cb_globe2"});
    for (const char* name : {"sp_knob4", "sp_knob5", "sp_knob6", "sp_slider4", "sp_slider5", "sp_slider6",
                             "sp_track3", "sp_track4", "sp_track5", "sp_globe3", "sp_globe4", "sp_globe5"})
    {
        EXPECT_EQ(spin(name)->minimum(), 0) << name;
        EXPECT_EQ(spin(name)->maximum(), 127) << name;
    }
    EXPECT_EQ(child<QPushButton>("btn_savePreset")->text(), "Saving current configuration");
    EXPECT_EQ(child<QPushButton>("btn_resetFactory")->text(), "Reset Preset");
    EXPECT_EQ(child<QPushButton>("m_btnImportConfig")->text(), "Import config");
    EXPECT_EQ(label("m_connectMask")->text(), "The device is disconnected and waiting to be connected");

    EXPECT_EQ(knobSelectors()[7]->geometry(), QRect(787, 10, 63, 63));
    EXPECT_EQ(sliderSelectors()[1]->geometry(), QRect(121, 10, 50, 225));
    EXPECT_EQ(trackSelectors()[7 * 4 + 3]->geometry(), QRect(852, 179, 33, 33));
    const int globeLeft[] = {10, 87, 165, 243, 321, 399, 476, 554, 632, 710, 788};
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(globeSelectors()[k]->geometry(), QRect(globeLeft[k], 10, 50, 25)) << k;
    for (QPushButton* b : knobSelectors() + trackSelectors())
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
}

// Each selector disables itself, titles its panel with the control's number
// and shows that control of the current preset, without writing.
TEST_F(DrxMixerTest, SelectorsFillTheirPanel)
{
    open(3);
    knobSelectors()[2]->click();
    EXPECT_EQ(disabledIndex(knobSelectors()), 2);
    EXPECT_EQ(title("g_knob"), "Knob[3]");
    expectShown({{"cb_knob1", 2}, {"cb_knob2", 2}, {"cb_knob3", 5}},
                {{"sp_knob4", 15}, {"sp_knob5", 2}, {"sp_knob6", 102}});

    sliderSelectors()[7]->click();
    EXPECT_EQ(disabledIndex(sliderSelectors()), 7);
    EXPECT_EQ(title("g_Slider"), "Slider[8]");
    expectShown({{"cb_slider1", 1}, {"cb_slider3", 1}}, {{"sp_slider4", 30}});

    trackSelectors()[7 * 4 + 3]->click();
    EXPECT_EQ(disabledIndex(trackSelectors()), 31);
    EXPECT_EQ(title("g_trackButton"), "Track Button[8][4]");
    EXPECT_EQ(combo("cb_track1")->currentIndex(), BUTTON_MODE_CUSTOM);
    EXPECT_EQ(child<QTextEdit>("txt_trackSys")->toPlainText(), "F0 03 1F ");
    EXPECT_EQ(spin("sp_track3")->value(), 61);

    globeSelectors()[10]->click();
    EXPECT_EQ(disabledIndex(globeSelectors()), 10);
    EXPECT_EQ(title("g_globeButton"), "Globe Button[11]");
    EXPECT_EQ(combo("cb_globe1")->currentIndex(), BUTTON_MODE_CUSTOM);
    EXPECT_EQ(spin("sp_globe5")->value(), 90);

    EXPECT_TRUE(dev->requests().empty());
}

// Every field writes its one byte at preset × 3,098 + its offset in the
// preset, with the value shown.
TEST_F(DrxMixerTest, EachEditWritesItsByte)
{
    open(3);
    knobSelectors()[2]->click();
    sliderSelectors()[7]->click();
    trackSelectors()[31]->click();
    globeSelectors()[10]->click();
    // Preset 3 starts at 9,294; knob 2 at 3,022 in it, slider 7 at 3,093,
    // track button (7, 3) at 2,170, global button 10 at 2,940.
    const struct
    {
        const char* name;
        int value;
        uint32_t addr;
    } cases[] = {
        {"cb_knob1", 3, 12316},   {"cb_knob2", 4, 12317},    {"cb_knob3", 15, 12318},
        {"sp_knob4", 127, 12319}, {"sp_knob5", 5, 12320},    {"sp_knob6", 6, 12321},
        {"cb_slider1", 2, 12387}, {"cb_slider3", 0, 12388},  {"sp_slider4", 64, 12389},
        {"sp_slider5", 9, 12390}, {"sp_slider6", 99, 12391}, {"cb_track1", 5, 11464},
        {"cb_track2", 2, 11465},  {"sp_track3", 62, 11466},  {"sp_track4", 44, 11467},
        {"sp_track5", 54, 11468}, {"cb_globe1", 3, 12234},   {"cb_globe2", 1, 12235},
        {"sp_globe3", 71, 12236}, {"sp_globe4", 74, 12237},  {"sp_globe5", 91, 12238},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        if (QComboBox* box = dlg->findChild<QComboBox*>(c.name))
            box->setCurrentIndex(c.value);
        else
            spin(c.name)->setValue(c.value);
        const std::vector<uint8_t> byte = {uint8_t(c.value)};
        EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_USER, c.addr, byte}}));
        EXPECT_EQ(dev->memory(AREA_USER, c.addr, 1), byte);
        EXPECT_EQ(mirror(c.addr, 1), byte);
    }
    EXPECT_TRUE(prompts().messages().isEmpty());
}

// The track-button and global-button panels follow the mode shown: which
// rows are seen or greyed, their captions and the name beside the first
// value.
TEST_F(DrxMixerTest, ButtonPanelsFollowTheirMode)
{
    open();
    struct SPanel
    {
        const char* mode;
        const char*
            widgets[8]; // caption 2, channel, caption 3, value 1, caption 4, caption 5, SysEx caption, SysEx
        const char* values[3]; // channel, value 2, value 3: enabled or not
        const char* name;
        const char* value1;
    };
    const SPanel panels[] = {
        {"cb_track1",
         {"lbl_track2", "cb_track2", "lbl_track3", "sp_track3", "lbl_track4", "lbl_track5", "lbl_trackSys",
          "txt_trackSys"},
         {"cb_track2", "sp_track4", "sp_track5"},
         "lbl_trackCC",
         "sp_track3"},
        {"cb_globe1",
         {"lbl_globe2", "cb_globe2", "lbl_globe3", "sp_globe3", "lbl_globe4", "lbl_globe5", "lbl_globeSys",
          "txt_globeSys"},
         {"cb_globe2", "sp_globe4", "sp_globe5"},
         "lbl_globeCC",
         "sp_globe3"},
    };
    const struct
    {
        int mode;
        std::vector<bool> shown;   // in the order of widgets
        std::vector<bool> enabled; // channel, value 2, value 3
        QStringList captions;      // captions 3, 4 and 5
        bool nameShown;
        QString name; // of value 1 = 1
    } modes[] = {
        {0, {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 0}, {"CC", "Value1", "Value2"}, true, "Modulation Wheel MSB"},
        {1, {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1}, {"CC", "Value1", "Value2"}, true, "Modulation Wheel MSB"},
        {2, {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1}, {"CC", "Value1", "Value2"}, true, "Modulation Wheel MSB"},
        {3, {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1}, {"LSB", "MSB", "Program"}, false, "Modulation Wheel MSB"},
        // Note keeps the captions of the value rows it greys.
        {5, {1, 1, 1, 1, 1, 1, 0, 0}, {0, 0, 0}, {"Note", "MSB", "Program"}, true, "C# (-1)"},
        {4, {0, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0}, {"Note", "MSB", "Program"}, true, "C# (-1)"},
    };
    for (const SPanel& p : panels)
    {
        combo(p.mode)->setCurrentIndex(0);
        spin(p.value1)->setValue(1);
        for (const auto& m : modes)
        {
            SCOPED_TRACE(std::string(p.mode) + " mode " + std::to_string(m.mode));
            combo(p.mode)->setCurrentIndex(m.mode);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(!child<QWidget>(p.widgets[i])->isHidden(), m.shown[size_t(i)]) << p.widgets[i];
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(child<QWidget>(p.values[i])->isEnabled(), m.enabled[size_t(i)]) << p.values[i];
            EXPECT_EQ(QStringList({label(p.widgets[2])->text(), label(p.widgets[4])->text(),
                                   label(p.widgets[5])->text()}),
                      m.captions);
            EXPECT_EQ(!label(p.name)->isHidden(), m.nameShown);
            EXPECT_EQ(label(p.name)->text(), m.name);
        }
    }
}

// The knob and slider panels follow their type; the DAW list only switches
// the knob settings, is stored nowhere and survives knob and preset changes.
TEST_F(DrxMixerTest, KnobAndSliderPanelsFollowTheirType)
{
    open();
    QWidget* settings = child<QWidget>("wgt_knob");
    EXPECT_FALSE(settings->isEnabled()) << "\"Custom\" leaves the knob settings off";
    combo("cb_knob_daw")->setCurrentIndex(2);
    EXPECT_TRUE(settings->isEnabled());
    knobSelectors()[5]->click();
    combo("cb_preset")->setCurrentIndex(7);
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_EQ(combo("cb_knob_daw")->currentIndex(), 2);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESET, 0, {7}}})) << "only the preset's own write";
    combo("cb_knob_daw")->setCurrentIndex(0);
    EXPECT_FALSE(settings->isEnabled());
    combo("cb_knob_daw")->setCurrentIndex(1);

    const struct
    {
        int type;
        bool cc;
        QString min, max;
    } knobs[] = {{0, true, "Min", "Max"},
                 {1, false, "Min", "Max"},
                 {2, false, "Min", "Max"},
                 {3, true, "Left", "Right"}};
    spin("sp_knob4")->setValue(1);
    for (const auto& k : knobs)
    {
        SCOPED_TRACE(k.type);
        combo("cb_knob1")->setCurrentIndex(k.type);
        EXPECT_EQ(spin("sp_knob4")->isEnabled(), k.cc);
        EXPECT_EQ(!label("lbl_knobCC")->isHidden(), k.cc);
        if (k.cc)
        {
            EXPECT_EQ(label("lbl_knobCC")->text(), "Modulation Wheel MSB");
        }
        EXPECT_EQ(label("lbl_knob5")->text(), k.min);
        EXPECT_EQ(label("lbl_knob6")->text(), k.max);
    }
    spin("sp_slider4")->setValue(0);
    for (int type : {0, 1, 2})
    {
        SCOPED_TRACE(type);
        combo("cb_slider1")->setCurrentIndex(type);
        EXPECT_EQ(spin("sp_slider4")->isEnabled(), type == 0);
        EXPECT_EQ(!label("lbl_sliderCC")->isHidden(), type == 0);
    }
    EXPECT_EQ(label("lbl_sliderCC")->text(), "Bank Select MSB");
}

// A SysEx text writes the 65-byte field of the selected button each time the
// bytes it stands for change, and only then.
TEST_F(DrxMixerTest, SysExTextWritesItsFieldWhenTheBytesChange)
{
    open(3);
    trackSelectors()[31]->click(); // a "Custom" button: preset 3, track (7, 3)
    QTextEdit* text = child<QTextEdit>("txt_trackSys");
    ASSERT_FALSE(text->isHidden());
    const uint32_t field = 9294 + 2170 + 5;
    text->clear();
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_USER, field, std::vector<uint8_t>(65, 0)}}));

    dev->clearLog();
    typeText(text, "f0 7e 7f 06 01 f7");
    const std::vector<SWrite> w = writes();
    ASSERT_EQ(w.size(), 6u) << "one write per completed pair";
    std::vector<uint8_t> expected(65, 0);
    expected[0] = 6;
    const uint8_t message[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    std::memcpy(&expected[1], message, sizeof(message));
    EXPECT_EQ(w.back(), (SWrite{AREA_USER, field, expected}));
    EXPECT_EQ(mirror(field, 65), expected);
    EXPECT_EQ(dev->memory(AREA_USER, field, 65), expected);

    // The global panel's box writes its own button's field.
    dev->clearLog();
    globeSelectors()[4]->click(); // mode 4, "Custom"
    child<QTextEdit>("txt_globeSys")->setPlainText("F0 41 F7");
    std::vector<uint8_t> globe(65, 0);
    globe[0] = 3;
    globe[1] = 0xF0;
    globe[2] = 0x41;
    globe[3] = 0xF7;
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_USER, 9294 + 2240 + 4 * 70 + 5, globe}}));
}

// Picking a preset writes its number and nothing else, and shows the same
// selected controls of the new preset.
TEST_F(DrxMixerTest, PresetPickWritesOnlyItsByte)
{
    open(3);
    knobSelectors()[2]->click();
    combo("cb_preset")->setCurrentIndex(9); // "Preset-Custom2"
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESET, 0, {9}}}));
    EXPECT_TRUE(saves().empty());
    EXPECT_EQ(dev->memory(AREA_PRESET, 0, 1), Bytes({9}));
    EXPECT_EQ(dlg->preset(), 9);
    EXPECT_EQ(title("g_knob"), "Knob[3]");
    EXPECT_EQ(spin("sp_knob4")->value(), 21) << "knob 3 of preset 9";
    EXPECT_EQ(combo("cb_knob3")->currentIndex(), 11);
    EXPECT_EQ(spin("sp_slider4")->value(), 29);
    EXPECT_EQ(spin("sp_track4")->value(), 49);
    EXPECT_EQ(spin("sp_globe4")->value(), 79);

    // Edits now go to preset 9: knob 2's cc at 9 × 3,098 + 3,025.
    dev->clearLog();
    spin("sp_knob4")->setValue(22);
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_USER, 27882 + 3025, {22}}}));
}

// The poll follows a preset switched on the device and writes the number
// back once; a number above 10 shows preset 10 and is never written.
TEST_F(DrxMixerTest, PollFollowsThePresetOfTheDevice)
{
    open(3);
    dev->setMemory(AREA_PRESET, 0, {5});
    dlg->poll_tick();
    EXPECT_TRUE(WaitFor([&] { return !writes().empty(); }));
    EXPECT_EQ(combo("cb_preset")->currentIndex(), 5);
    EXPECT_EQ(spin("sp_knob4")->value(), 15) << "knob 1 of preset 5";
    dlg->poll_tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(transfers(),
              (std::vector<STransfer>{
                  {false, AREA_PRESET, 0, 1}, {true, AREA_PRESET, 0, 1}, {false, AREA_PRESET, 0, 1}}));
    EXPECT_EQ(writes(), (std::vector<SWrite>{{AREA_PRESET, 0, {5}}})) << "written back once";

    dlg.reset();
    open(12);
    EXPECT_EQ(combo("cb_preset")->currentIndex(), 10);
    EXPECT_EQ(dlg->preset(), 10);
    EXPECT_EQ(spin("sp_knob4")->value(), 20) << "knob 1 of preset 10";
    for (int tick = 0; tick < 2; ++tick)
        dlg->poll_tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), (std::vector<SRead>{{AREA_PRESET, 0, 1}, {AREA_PRESET, 0, 1}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(dev->memory(AREA_PRESET, 0, 1), Bytes({12}));

    dev->setMemory(AREA_PRESET, 0, {2});
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 0, -1});
    CInstantWaits instant;
    dlg->poll_tick();
    EXPECT_EQ(combo("cb_preset")->currentIndex(), 10) << "a failed read changes nothing";
    EXPECT_TRUE(prompts().messages().isEmpty());
}

// Save stores the current preset on the device and reports one outcome.
TEST_F(DrxMixerTest, SaveStoresTheCurrentPreset)
{
    open(3);
    expectSaveOutcomes(child<QPushButton>("btn_savePreset"), 3);
}

// Each export button's caption says what it exports: "Export all config"
// all eleven presets into a ".bin" file, "Export  config" the current preset
// into a ".drx" file. Both remember their folder; a cancelled dialog does
// nothing.
TEST_F(DrxMixerTest, ExportButtonsExportWhatTheirCaptionSays)
{
    open(3);
    QPushButton* all = child<QPushButton>("m_btnExportConfig");
    QPushButton* current = child<QPushButton>("m_btnExportAllConfig");
    EXPECT_EQ(all->text(), "Export all config");
    EXPECT_EQ(current->text(), "Export  config");

    const TPresets sample = SamplePresets();
    const struct
    {
        QPushButton* button;
        QString file, title, filter;
        QByteArray content;
    } cases[] = {
        {all, "all.bin", "Save config", "Bin Files(*.bin)", Raw(sample)},
        {current, "one.drx", "Export the current configuration", "DRX Files(*.drx)", Raw(sample[3])},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        prompts().reset();
        ZERE::writeConfig(PRESET_EXPORT_DIR_KEY, "/nowhere/");
        const QString path = tmp.filePath(c.file);
        prompts().answerFile(path);
        c.button->click();
        ASSERT_FALSE(prompts().prompts().empty());
        const ZERE::SPrompt& dialog = prompts().prompts().front();
        EXPECT_EQ(dialog.eKind, ZERE::PROMPT_SAVE_FILE);
        EXPECT_EQ(dialog.strText, c.title);
        EXPECT_EQ(dialog.strFilter, c.filter);
        EXPECT_EQ(dialog.strDir, "/nowhere/");
        EXPECT_EQ(prompts().messages(), QStringList({"Export success!"}));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.content);
        EXPECT_EQ(ZERE::readConfig(PRESET_EXPORT_DIR_KEY), tmp.path() + "/");

        prompts().reset();
        ASSERT_TRUE(QFile::remove(path));
        c.button->click(); // cancelled
        EXPECT_TRUE(prompts().messages().isEmpty());
        EXPECT_FALSE(QFile::exists(path));

        // A file that cannot be written is said, never taken for a success.
        prompts().reset();
        prompts().answerFile(tmp.filePath("no-such-folder/") + c.file);
        c.button->click();
        EXPECT_EQ(prompts().lastMessage(), "Export failure!");
        EXPECT_FALSE(prompts().messages().contains("Export success!"));
    }
    EXPECT_TRUE(dev->requests().empty());
}

// Importing a ".drx" file into preset 3 writes its 3,098 bytes at 9,294,
// then reads the whole image again; success is said only after the write
// succeeded, and a file of another size changes nothing.
TEST_F(DrxMixerTest, ImportWritesThePresetThenReadsTheImageAgain)
{
    CInstantWaits instant;
    SSurfacePreset imported = SamplePresets()[8];
    imported.knob[0].cc = 77;
    const QString good = makeFile("good.drx", Raw(imported));
    const struct
    {
        const char* name;
        QString file;
        bool failWrite;
        std::vector<STransfer> transfers;
        QStringList messages;
        bool imported; // on the device and in the mirror
    } cases[] = {
        {"a preset file",
         good,
         false,
         {{true, AREA_USER, 9294, ONE_PRESET},
          {false, AREA_PRESET, 0, 1},
          {false, AREA_USER, 0, ALL_PRESETS}},
         {"Import success!"},
         true},
        {"the write fails",
         good,
         true,
         {{true, AREA_USER, 9294, 0}, {false, AREA_PRESET, 0, 1}, {false, AREA_USER, 0, ALL_PRESETS}},
         {"Write data failed !"},
         false},
        {"one byte short",
         makeFile("short.drx", Raw(imported).left(ONE_PRESET - 1)),
         false,
         {},
         {"The file 'short.drx' is not a configuration of 3098 bytes; nothing was changed."},
         false},
        {"one byte long",
         makeFile("long.drx", Raw(imported) + "x"),
         false,
         {},
         {"The file 'long.drx' is not a configuration of 3098 bytes; nothing was changed."},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dlg.reset();
        open(3);
        prompts().reset();
        prompts().answerFile(c.file);
        if (c.failWrite)
            dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
        child<QPushButton>("m_btnImportConfig")->click();

        const ZERE::SPrompt& dialog = prompts().prompts().front();
        EXPECT_EQ(dialog.eKind, ZERE::PROMPT_OPEN_FILE);
        EXPECT_EQ(dialog.strText, "Importing configuration");
        EXPECT_EQ(dialog.strFilter, "DRX Files(*.drx)");
        EXPECT_EQ(ZERE::readConfig(PRESET_IMPORT_DIR_KEY), tmp.path() + "/");
        std::vector<STransfer> expected = c.transfers;
        if (c.failWrite)
            expected[0].len = CUSBConnect::s_dwWritePacketSize; // the refused first chunk
        EXPECT_EQ(transfers(), expected);
        EXPECT_EQ(prompts().messages(), c.messages);
        // The editor shows what the device holds; a refused write leaves
        // the bytes of the chunks before it there.
        const TPresets sample = SamplePresets();
        std::vector<uint8_t> held = bytes_of(c.imported ? imported : sample[3]);
        if (c.failWrite)
        {
            const std::vector<uint8_t> first = bytes_of(imported);
            std::copy(first.begin(), first.begin() + expected[0].len, held.begin());
        }
        EXPECT_EQ(dev->memory(AREA_USER, 9294, ONE_PRESET), held);
        EXPECT_EQ(bytes_of(dlg->usr()[3]), held);
        EXPECT_EQ(spin("sp_knob4")->value(), c.imported ? 77 : 13);
        EXPECT_EQ(bytes_of(dlg->usr()[2]), bytes_of(sample[2])) << "the other presets stay";
    }

    // A cancelled dialog touches nothing.
    dlg.reset();
    open(3);
    prompts().reset();
    child<QPushButton>("m_btnImportConfig")->click();
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_TRUE(prompts().messages().isEmpty());
}

// The factory restore writes the file's eleven presets, reads the image
// back and shows it; "No" reads and writes nothing.
TEST_F(DrxMixerTest, FactoryRestoreWritesAllPresetsAndReadsThemBack)
{
    CInstantWaits instant;
    TPresets factory = SamplePresets();
    factory[3].slider[0].cc = 99;
    factory[0].globe[0].value1 = 1;
    makeFactoryFile(SURFACE_FACTORY_FILE, Raw(factory));

    open(3);
    prompts().answerNo();
    child<QPushButton>("btn_resetFactory")->click();
    EXPECT_EQ(prompts().questions(), QStringList({"Continue to Config to factory setting ?"}));
    EXPECT_TRUE(dev->requests().empty());

    prompts().reset();
    prompts().answerYes();
    child<QPushButton>("btn_resetFactory")->click();
    EXPECT_EQ(prompts().prompts()[0].strTitle, "Revert Config Tip");
    EXPECT_EQ(transfers(), (std::vector<STransfer>{{true, AREA_USER, 0, ALL_PRESETS},
                                                   {false, AREA_PRESET, 0, 1},
                                                   {false, AREA_USER, 0, ALL_PRESETS}}));
    EXPECT_TRUE(saves().empty()) << "kept only once the user saves";
    EXPECT_EQ(prompts().messages(), QStringList({RESTORED}));
    EXPECT_EQ(dev->memory(AREA_USER, 0, ALL_PRESETS), bytes_of(factory));
    EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(factory));
    EXPECT_EQ(spin("sp_slider4")->value(), 99);
}

namespace
{
// Everything that shows, changes, saves or exports presets.
const char* const PRESET_PARTS[] = {
    "cb_preset",      "g_knob",           "g_Slider",          "g_trackButton",        "g_globeButton",
    "btn_savePreset", "btn_resetFactory", "m_btnExportConfig", "m_btnExportAllConfig", "m_btnImportConfig",
};
} // namespace

// A read that fails, of the preset number or of the first or a middle chunk
// of the presets: "Read data failed !" once; no panel, list or command that
// touches presets can be used, so nothing of the unread bytes is shown,
// edited, written or exported; the monitor stays usable. The next poll tick
// reads the whole image and shows it.
TEST_F(DrxMixerTest, FailedReadLeavesNothingToEditOrExportUntilAPollReadsIt)
{
    const struct
    {
        const char* name;
        int skip; // reads that succeed before the one that fails
    } cases[] = {{"preset number", 0}, {"first chunk", 1}, {"middle chunk", 12}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstantWaits instant;
        dlg.reset();
        prompts().reset();
        openDevice("DRX-Mixer");
        dev->setMemory(AREA_PRESET, 0, {3});
        setDeviceImage(AREA_USER, SamplePresets());
        dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, c.skip, REQUEST_ATTEMPTS});
        dlg.reset(new DrxMixer(link.get()));
        EXPECT_EQ(prompts().messages(), QStringList({"Read data failed !"}));
        for (const char* part : PRESET_PARTS)
            EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
        EXPECT_TRUE(child<QWidget>("txtEdit_midiCodeView")->isEnabled());
        EXPECT_TRUE(child<QWidget>("btn_clearMidiCode")->isEnabled());
        EXPECT_EQ(combo("cb_preset")->currentIndex(), 0) << "nothing of the image is shown";
        EXPECT_NE(spin("sp_track3")->value(), 30);
        // A selector chooses nothing: its panel would show unread bytes.
        knobSelectors()[2]->click();
        EXPECT_EQ(title("g_knob"), "Knob[1]");
        EXPECT_EQ(disabledIndex(knobSelectors()), 0);

        // Neither export nor the import asks for a file, and nothing reaches
        // the device.
        for (const char* name : {"m_btnExportConfig", "m_btnExportAllConfig", "m_btnImportConfig"})
            child<QPushButton>(name)->click();
        EXPECT_EQ(prompts().messages(), QStringList({"Read data failed !"}));
        EXPECT_EQ(prompts().prompts().size(), 1u) << "no file dialog";
        EXPECT_TRUE(writes().empty());

        dev->clearLog();
        prompts().reset();
        dlg->poll_tick();
        EXPECT_EQ(transfers(),
                  (std::vector<STransfer>{{false, AREA_PRESET, 0, 1}, {false, AREA_USER, 0, ALL_PRESETS}}));
        for (const char* part : PRESET_PARTS)
            EXPECT_TRUE(child<QWidget>(part)->isEnabled()) << part;
        EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(SamplePresets()));
        EXPECT_EQ(combo("cb_preset")->currentIndex(), 3);
        EXPECT_EQ(spin("sp_track3")->value(), 30);
        EXPECT_TRUE(writes().empty());
        EXPECT_TRUE(prompts().messages().isEmpty());
    }

    // A reconnection whose read fails: the same, until a tick reads it all.
    dlg->OnDeviceConnectStatusChanged(0);
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 5, REQUEST_ATTEMPTS});
    dev->clearLog();
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_EQ(prompts().messages(), QStringList({"Read data failed !"}));
    EXPECT_TRUE(label("m_connectMask")->isHidden());
    EXPECT_FALSE(child<QWidget>("m_btnExportConfig")->isEnabled());
    EXPECT_TRUE(writes().empty());
    dlg->poll_tick();
    EXPECT_TRUE(child<QWidget>("m_btnExportConfig")->isEnabled());
}

// An import or a factory restore whose write went through but whose
// read-back finds the device gone (it leaves as the first read arrives)
// says that one failure, never success: what the device took cannot be
// shown, so nothing of the presets can be edited until it is read.
TEST_F(DrxMixerTest, ImportOrRestoreWhoseReadBackIsLostIsNoSuccess)
{
    CInstantWaits instant;
    TPresets factory = SamplePresets();
    factory[5].knob[2].cc = 66;
    makeFactoryFile(SURFACE_FACTORY_FILE, Raw(factory));
    SSurfacePreset imported = SamplePresets()[8];
    imported.knob[0].cc = 77;
    const QString file = makeFile("good.drx", Raw(imported));
    const struct
    {
        const char* name;
        const char* button;
        std::function<void()> answer;
        uint32_t addr;              // where the write goes
        std::vector<uint8_t> bytes; // ... and what the device holds there afterwards
    } cases[] = {
        {"import", "m_btnImportConfig", [&] { prompts().answerFile(file); }, 9294, bytes_of(imported)},
        {"factory restore", "btn_resetFactory", [&] { prompts().answerYes(); }, 0, bytes_of(factory)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dlg.reset();
        open(3);
        prompts().reset();
        c.answer();
        dev->injectFault({SSimFault::DISAPPEAR, PACKET_CMD_FLASH_READ});
        child<QPushButton>(c.button)->click();
        EXPECT_FALSE(dev->isPlugged()) << "the device left at the read-back";
        EXPECT_EQ(prompts().messages(), QStringList({"Read data failed !"}));
        EXPECT_EQ(dev->memory(AREA_USER, c.addr, uint32_t(c.bytes.size())), c.bytes)
            << "the write itself went through";
        for (const char* part : PRESET_PARTS)
            EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
    }
}

// An edit while the link is closed (the editor was not told) is said and
// taken back; told of the loss, the editor greys its presets under the
// mask, and gives them back with the device.
TEST_F(DrxMixerTest, EditWhileTheDeviceIsGoneIsSaidOrImpossible)
{
    CInstantWaits instant;
    open(3);
    link->close();
    spin("sp_knob4")->setValue(99);
    combo("cb_preset")->setCurrentIndex(7);
    EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !", "Write data failed !"}));
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(spin("sp_knob4")->value(), 13);
    EXPECT_EQ(dlg->usr()[3].knob[0].cc, 13);
    EXPECT_EQ(combo("cb_preset")->currentIndex(), 3);
    EXPECT_EQ(dlg->preset(), 3);
    ASSERT_TRUE(OpenLinkTo(*link, *dev));

    prompts().reset();
    dev->clearLog();
    dlg->OnDeviceConnectStatusChanged(0);
    for (const char* part : PRESET_PARTS)
        EXPECT_FALSE(child<QWidget>(part)->isEnabled()) << part;
    dlg->OnDeviceConnectStatusChanged(1);
    for (const char* part : PRESET_PARTS)
        EXPECT_TRUE(child<QWidget>(part)->isEnabled()) << part;
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(prompts().messages().isEmpty());
}

// Lost: the mask covers the editor and the ticks idle. Back: the image is
// read again and shown with the selections kept, writing nothing.
TEST_F(DrxMixerTest, ConnectionStatusMasksAndReloads)
{
    open(3);
    knobSelectors()[2]->click();
    expectLostConnectionIdles("txtEdit_midiCodeView");

    TPresets changed = SamplePresets();
    changed[4].knob[2].cc = 88;
    setDeviceImage(AREA_USER, changed);
    dev->setMemory(AREA_PRESET, 0, {4});
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_TRUE(label("m_connectMask")->isHidden());
    EXPECT_EQ(transfers(),
              (std::vector<STransfer>{{false, AREA_PRESET, 0, 1}, {false, AREA_USER, 0, ALL_PRESETS}}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(combo("cb_preset")->currentIndex(), 4);
    EXPECT_EQ(title("g_knob"), "Knob[3]");
    EXPECT_EQ(spin("sp_knob4")->value(), 88);

    // What the device sends shows in the monitor again; Clear empties it.
    dev->sendRaw({0x90, 0x3C, 0x64});
    dlg->monitor_tick();
    EXPECT_EQ(child<QPlainTextEdit>("txtEdit_midiCodeView")->toPlainText(), "Note ON - 90 3C 64 ");
    child<QPushButton>("btn_clearMidiCode")->click();
    EXPECT_TRUE(child<QPlainTextEdit>("txtEdit_midiCodeView")->toPlainText().isEmpty());
}

// Bytes a control cannot show are shown as well as it can and stay in the
// mirror as the device has them; nothing is written.
TEST_F(DrxMixerTest, OddBytesAreShownAndNeverWritten)
{
    TPresets odd = SamplePresets();
    odd[3].knob[0].type = 9;
    odd[3].knob[0].cc = 200;
    odd[3].slider[0].channel = 20;
    odd[3].track[0][0].mode = BUTTON_MODE_CUSTOM;
    odd[3].track[0][0].sysex.len = 40;
    for (int i = 0; i < 40; ++i)
        odd[3].track[0][0].sysex.data[i] = BYTE(i);
    open(3, odd);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(combo("cb_knob1")->currentIndex(), -1);
    EXPECT_EQ(spin("sp_knob4")->value(), 127);
    EXPECT_EQ(combo("cb_slider3")->currentIndex(), -1);
    EXPECT_EQ(child<QTextEdit>("txt_trackSys")->toPlainText().split(' ', Qt::SkipEmptyParts).size(), 40);
    EXPECT_EQ(bytes_of(dlg->usr()), bytes_of(odd));
}

// The form is taller than common screens: where the screen's available area
// cannot hold it, it sits in a scroll area that reaches its lowest rows;
// where it can, it is the form itself at its size.
TEST_F(DrxMixerTest, FormScrollsOnlyOnScreensTooSmallForIt)
{
    EXPECT_TRUE(DrxMixer::form_fits_screen(QRect(0, 0, 2560, 1400)));
    EXPECT_TRUE(DrxMixer::form_fits_screen(QRect()));
    EXPECT_FALSE(DrxMixer::form_fits_screen(QRect(0, 0, 1920, 1040)));
    EXPECT_FALSE(DrxMixer::form_fits_screen(QRect(0, 0, 1366, 1400)));

    open();
    QWidget* save = child<QWidget>("btn_savePreset");
    QWidget* mask = label("m_connectMask");
    const QRect screen = CDeviceEditorBase::screen_area_of(dlg.get());
    EXPECT_EQ(dlg->is_scrolled(), !DrxMixer::form_fits_screen(screen))
        << "decided on the editor's own screen";

    const QRect tall(0, 0, 2560, 1400);
    dlg->fit_to_screen(tall);
    EXPECT_FALSE(dlg->is_scrolled());
    EXPECT_EQ(dlg->size(), QSize(1400, 1213));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_EQ(save->parentWidget(), dlg.get());
    EXPECT_EQ(save->geometry(), QRect(1180, 530, 211, 31));
    EXPECT_EQ(mask->geometry(), QRect(0, 0, 1400, 1213));
    EXPECT_EQ(topmostChild(), mask) << "the mask lies above every other widget";

    const QRect common(0, 0, 1920, 1040); // a 1080-line screen less its panel
    dlg->fit_to_screen(common);
    ASSERT_TRUE(dlg->is_scrolled());
    EXPECT_LE(dlg->height(), common.height());
    EXPECT_LE(dlg->width(), common.width());
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    QScrollArea* scroll = dlg->scroll_area();
    EXPECT_EQ(scroll->widget()->size(), QSize(1400, 1213));
    EXPECT_EQ(save->parentWidget(), scroll->widget());
    EXPECT_EQ(save->geometry(), QRect(1180, 530, 211, 31)) << "the form keeps its places";
    EXPECT_TRUE(mask->isHidden()) << "hidden widgets stay hidden";
    EXPECT_FALSE(save->isHidden());

    dlg->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the whole width is seen";
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 1213 - scroll->viewport()->height());
    QWidget* lowest = child<QWidget>("g_knob");
    scroll->ensureWidgetVisible(lowest, 0, 0);
    const QRect seen(lowest->mapTo(scroll->viewport(), QPoint(0, 0)), lowest->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(seen)) << "the lowest panel can be scrolled to";

    // Back on a tall screen, the form is as before.
    dlg->fit_to_screen(tall);
    EXPECT_FALSE(dlg->is_scrolled());
    EXPECT_EQ(dlg->size(), QSize(1400, 1213));
    EXPECT_EQ(save->parentWidget(), dlg.get());
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(mask->isHidden());
    dlg->OnDeviceConnectStatusChanged(0);
    EXPECT_TRUE(mask->isVisible());
}
