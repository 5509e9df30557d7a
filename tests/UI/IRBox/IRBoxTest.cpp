// The IR and EQ box editor against a simulated box: what each edit, the
// preset list, the poll, the store, the files and the factory restore send.
#include "support/ControlTestUtil.h"
#include "support/MidiEditorFixture.h"
#include "support/SimIRBox.h"
#include "support/TestWav.h"
#include "support/SoxTool.h"
#include "support/WidgetTestUtil.h"
#include "support/WindowInput.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "Eq/EQPic.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/InputAscii/InputAsciiDialog.h"
#include "ZERE/EventBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t AREA_CTRL = CSimIRBox::AREA_CTRL;
constexpr uint8_t AREA_DATA = CSimIRBox::AREA_DATA;
constexpr uint32_t REFRESH = CSimIRBox::REFRESH_ADDR;
constexpr uint32_t EQ_AT = 7168;
constexpr uint32_t PRESET_SIZE = CSimIRBox::PRESET_SIZE;

void put16(std::vector<uint8_t>& p, size_t at, int v)
{
    p[at] = uint8_t(v & 0xFF);
    p[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// A preset image as the device holds it, laid out by hand: a name, the
// switches, "patch", a cab record with its own name and level, patterned
// samples and reserved bytes, and an EQ block whose values all lie within
// their ranges (so showing it changes nothing).
std::vector<uint8_t> Preset(int seed, const std::string& name)
{
    std::vector<uint8_t> p(PRESET_SIZE);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 7 + size_t(seed) * 31 + (i >> 8)) & 0xFF);
    for (size_t i = 0; i < 17; ++i)
        p[i] = i < name.size() ? uint8_t(name[i]) : 0;
    p[17] = 0; // IR off
    p[18] = 1; // EQ on
    const char* patch = "patch";
    std::copy(patch, patch + 5, p.begin() + 19);
    const char cab[] = {'C', 'A', 'B', '\0'};
    std::copy(cab, cab + 4, p.begin() + 24);
    const std::string cabName = "Cab" + std::to_string(seed);
    for (size_t i = 0; i < 14; ++i)
        p[28 + i] = i < cabName.size() ? uint8_t(cabName[i]) : 0;
    p[42] = 2;
    p[43] = uint8_t(40 + seed);
    const uint8_t enable[9] = {1, 0, 1, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 9; ++i)
        p[EQ_AT + i] = enable[i];
    for (int k = 0; k < 5; ++k)
    {
        p[EQ_AT + 9 + k] = uint8_t(5 + 10 * k + seed % 3);  // Q
        p[EQ_AT + 14 + k] = uint8_t(int8_t(-20 + 10 * k));  // gain
        put16(p, EQ_AT + 22 + 2 * k, 100 + 500 * k + seed); // frequency
    }
    p[EQ_AT + 19] = uint8_t(int8_t(-35)); // low-shelf gain
    p[EQ_AT + 20] = 45;                   // high-shelf gain
    p[EQ_AT + 21] = 0x5A;                 // reserved
    put16(p, EQ_AT + 32, 120);            // low shelf
    put16(p, EQ_AT + 34, 9000);           // high shelf
    put16(p, EQ_AT + 36, 16000);          // low-pass
    put16(p, EQ_AT + 38, 60);             // high-pass
    return p;
}

std::string SlotName(int n)
{
    return "Preset " + std::to_string(n);
}

// A user's flip of a switch: press and release over it.
void Flip(SwitchControl* s)
{
    Click(s, QPoint(5, 5));
}

std::vector<uint8_t> FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

QByteArray Pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 13 + seed * 7 + (i >> 9)) & 0xFF);
    return b;
}

std::vector<uint8_t> Vec(const QByteArray& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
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

class IRBoxEditor : public CMidiEditorTest
{
  protected:
    void SetUp() override
    {
        CMidiEditorTest::SetUp();
        IRBox::set_poll_period(TIMER_OFF_MS);
        openDevice("ZENTRA-R");
        box.reset(new CSimIRBox(*dev));
        for (int n = 0; n < 32; ++n)
            box->setSlot(n, Preset(n, SlotName(n)));
        box->changePreset(0);
        dev->clearLog();
    }

    void TearDown() override
    {
        dlg.reset();
        box.reset();
        IRBox::set_poll_period(0);
        CMidiEditorTest::TearDown();
    }

    QObject* editorUnderTest() const override { return dlg.get(); }

    void open()
    {
        dlg.reset(new IRBox(link.get()));
        dev->clearLog();
        prompts().reset();
    }

    // Writes as the editor meant them; refresh commands follow writes but
    // are no part of them.
    std::vector<SWrite> transfers() const { return CMidiEditorTest::transfers(REFRESH); }

    std::vector<uint32_t> erases() const
    {
        std::vector<uint32_t> out;
        for (const SSimRequest& r : dev->packets(PACKET_CMD_FLASH_ERASE))
            out.push_back(r.addr);
        return out;
    }

    std::vector<uint8_t> copy() const { return bytes_of(dlg->preset()); }

    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QComboBox* presets() { return child<QComboBox>("m_comboxBank"); }
    QLabel* importMask() { return child<QLabel>("m_ImportMask"); }

    static SWrite refresh(int code) { return SWrite{AREA_DATA, REFRESH, {uint8_t(code)}}; }

    std::unique_ptr<CSimIRBox> box;
    std::unique_ptr<IRBox> dlg;
    QTemporaryDir tmp;
};

// Opening shows the live preset at once, with the list at preset 1, the
// values corrected to their ranges in the editor's copy only: nothing is
// written.
TEST_F(IRBoxEditor, OpensOnTheLivePresetWithoutWriting)
{
    std::vector<uint8_t> live = Preset(0, SlotName(0));
    live[17] = 1;
    live[EQ_AT + 1] = 2;            // enable flag 2 counts as on
    live[EQ_AT + 9] = 0;            // Q 0 shows as 0.1
    live[EQ_AT + 10] = 200;         // Q above 16.0
    live[EQ_AT + 14] = 0x80;        // gain -12.8 dB
    put16(live, EQ_AT + 22, 10);    // peak 1 below 30 Hz
    put16(live, EQ_AT + 34, 20000); // high shelf above 18 kHz
    box->setLive(live);
    dev->clearLog();
    dlg.reset(new IRBox(link.get()));

    EXPECT_TRUE(transfers().empty());
    const std::vector<SRead> expectReads = {{AREA_DATA, 0, PRESET_SIZE}, {AREA_DATA, 0x80000000, 544}};
    EXPECT_EQ(readTransfers(), expectReads);

    EXPECT_EQ(dlg->windowTitle(), "Edit");
    EXPECT_EQ(dlg->size(), QSize(1313, 807));
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    QTabWidget* tabs = child<QTabWidget>("m_tabEdit");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "m_editEq");
    EXPECT_EQ(tabs->tabText(0), "Edit IR");
    EXPECT_EQ(tabs->tabText(1), "Edit EQ");
    EXPECT_TRUE(importMask()->isHidden());
    EXPECT_TRUE(child<QLabel>("m_connectMask")->isHidden());

    ASSERT_EQ(presets()->count(), 32);
    EXPECT_EQ(presets()->itemText(0), "(1) - Preset 0");
    EXPECT_EQ(presets()->itemText(31), "(32) - Preset 31");
    EXPECT_EQ(presets()->currentIndex(), 0);

    EXPECT_TRUE(child<SwitchControl>("ir_on")->isToggled());
    EXPECT_TRUE(child<SwitchControl>("eq_on")->isToggled());
    EXPECT_EQ(child<QSpinBox>("level")->value(), 40);
    EXPECT_EQ(child<QSlider>("m_irlv")->value(), 40);
    EXPECT_TRUE(child<QCheckBox>("m_eqLsEn")->isChecked());
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eq1Q")->value(), 0.1);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eq2Q")->value(), 16.0);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eq1Db")->value(), -12.0);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eq2Db")->value(), -1.0);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eqLsDb")->value(), -3.5);
    EXPECT_EQ(child<QSpinBox>("m_eq1Hz")->value(), 30);
    EXPECT_EQ(child<QSpinBox>("m_eqHsHz")->value(), 18000);
    EXPECT_EQ(child<QSpinBox>("m_eqHpHz")->value(), 60);

    // The corrections stay in the copy; the device keeps its bytes.
    std::vector<uint8_t> corrected = live;
    corrected[EQ_AT + 1] = 1;
    corrected[EQ_AT + 9] = 1;
    corrected[EQ_AT + 10] = 160;
    corrected[EQ_AT + 14] = uint8_t(int8_t(-120));
    put16(corrected, EQ_AT + 22, 30);
    put16(corrected, EQ_AT + 34, 18000);
    EXPECT_EQ(copy(), corrected);
    EXPECT_EQ(box->live(), live);
}

// Every edit writes its changed bytes at their image offset, then the
// refresh code of what it changed.
TEST_F(IRBoxEditor, EachEditWritesItsBytesThenItsRefreshCode)
{
    CInstantWaits instant;
    open();
    auto dspin = [this](const char* n) { return child<QDoubleSpinBox>(n); };
    auto spin = [this](const char* n) { return child<QSpinBox>(n); };
    auto drag = [this](int hz, int db, int type)
    { emit child<EQPic>("m_eqPic")->peakChange(uint16_t(hz), int8_t(db), type); };
    struct
    {
        const char* what;
        std::function<void()> act;
        std::vector<SWrite> expect;
        // clang-format off
    } cases[] = {
        {"IR on",           [&] { Flip(child<SwitchControl>("ir_on")); },       {{AREA_DATA, 17, {1}}, refresh(1)}},
        {"EQ off",          [&] { Flip(child<SwitchControl>("eq_on")); },       {{AREA_DATA, 18, {0}}, refresh(1)}},
        {"level slider",    [&] { child<QSlider>("m_irlv")->setValue(100); },   {{AREA_DATA, 43, {100}}, refresh(3)}},
        {"level box",       [&] { spin("level")->setValue(7); },                           {{AREA_DATA, 43, {7}}, refresh(3)}},
        {"LS on",           [&] { child<QCheckBox>("m_eqLsEn")->click(); },     {{AREA_DATA, 7169, {1}}, refresh(2)}},
        {"HP off",          [&] { child<QCheckBox>("m_eqHpEn")->click(); },     {{AREA_DATA, 7168, {0}}, refresh(2)}},
        {"Q of peak 3",     [&] { dspin("m_eq3Q")->setValue(3.3); },                       {{AREA_DATA, 7179, {33}}, refresh(2)}},
        {"gain of peak 1",  [&] { dspin("m_eq1Db")->setValue(-3.7); },                     {{AREA_DATA, 7182, {0xDB}}, refresh(2)}},
        {"LS gain",         [&] { dspin("m_eqLsDb")->setValue(1.5); },                     {{AREA_DATA, 7187, {15}}, refresh(2)}},
        {"HS gain",         [&] { dspin("m_eqHsDb")->setValue(-12.0); },                   {{AREA_DATA, 7188, {0x88}}, refresh(2)}},
        {"peak 3 Hz",       [&] { spin("m_eq3Hz")->setValue(1234); },                      {{AREA_DATA, 7194, {0xD2, 0x04}}, refresh(2)}},
        {"LS Hz",           [&] { spin("m_eqLsHz")->setValue(90); },                       {{AREA_DATA, 7200, {90, 0}}, refresh(2)}},
        {"HS Hz",           [&] { spin("m_eqHsHz")->setValue(9001); },                     {{AREA_DATA, 7202, {0x29, 0x23}}, refresh(2)}},
        {"LP Hz",           [&] { spin("m_eqLpHz")->setValue(15000); },                    {{AREA_DATA, 7204, {0x98, 0x3A}}, refresh(2)}},
        {"HP Hz",           [&] { spin("m_eqHpHz")->setValue(40); },                       {{AREA_DATA, 7206, {40, 0}}, refresh(2)}},
        {"drag peak 5",     [&] { drag(5000, -25, 6); },   {{AREA_DATA, 7198, {0x88, 0x13}}, refresh(2), {AREA_DATA, 7186, {0xE7}}, refresh(2)}},
        {"drag HP",         [&] { drag(120, 50, 0); },     {{AREA_DATA, 7206, {120, 0}}, refresh(2)}},
        {"drag LS",         [&] { drag(200, 30, 1); },     {{AREA_DATA, 7200, {200, 0}}, refresh(2), {AREA_DATA, 7187, {30}}, refresh(2)}},
        {"drag HS",         [&] { drag(11000, -60, 7); },  {{AREA_DATA, 7202, {0xF8, 0x2A}}, refresh(2), {AREA_DATA, 7188, {0xC4}}, refresh(2)}},
        {"drag LP",         [&] { drag(17000, 10, 8); },   {{AREA_DATA, 7204, {0x68, 0x42}}, refresh(2)}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dev->clearLog();
        c.act();
        EXPECT_EQ(transfers(), c.expect);
        EXPECT_TRUE(reads().empty());
        const std::vector<uint8_t> now = copy();
        for (const SWrite& w : c.expect)
        {
            if (w.addr == REFRESH)
                continue;
            EXPECT_EQ(std::vector<uint8_t>(now.begin() + w.addr, now.begin() + w.addr + w.data.size()),
                      w.data);
        }
    }
    // A drag's values show in the band's boxes.
    EXPECT_EQ(spin("m_eq5Hz")->value(), 5000);
    EXPECT_DOUBLE_EQ(dspin("m_eq5Db")->value(), -2.5);
    EXPECT_EQ(spin("m_eqHpHz")->value(), 120);
    EXPECT_EQ(spin("m_eqLsHz")->value(), 200);
    EXPECT_DOUBLE_EQ(dspin("m_eqLsDb")->value(), 3.0);
    EXPECT_EQ(box->live(), copy());
    EXPECT_EQ(prompts().messageCount(), 0);

    // A field write that fails is reported; the copy keeps the new value and
    // the refresh code still goes out.
    dev->clearLog();
    dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
    spin("m_eq1Hz")->setValue(250);
    const std::vector<SWrite> failed = {{AREA_DATA, 7190, {250, 0}}, refresh(2)};
    EXPECT_EQ(transfers(), failed);
    EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
    EXPECT_EQ(dlg->preset().eq.peakFreq[0], 250);

    // With the link closed the field cannot be sent: that is said too.
    dev->clearLog();
    prompts().reset();
    link->close();
    spin("m_eq1Hz")->setValue(260);
    EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
    EXPECT_TRUE(dev->requests().empty());
}

// A handle dragged with the mouse on the curve goes out as the widget
// reported it, frequency then gain.
TEST_F(IRBoxEditor, MouseDragOfAPeakHandleWritesWhatTheCurveReports)
{
    CInstantWaits instant;
    open();
    dlg->show();
    EQPic* pic = child<EQPic>("m_eqPic");
    ASSERT_TRUE(WaitFor([&] { return pic->dragBlockRect(6).isValid(); }));
    int hz = -1, db = 0, type = -1;
    QObject::connect(pic, &EQPic::peakChange,
                     [&](uint16_t h, int8_t d, int t)
                     {
                         hz = h;
                         db = d;
                         type = t;
                     });
    dev->clearLog();
    const QPoint from = pic->dragBlockRect(6).center();
    Press(pic, from);
    Move(pic, from + QPoint(-40, 30));
    Release(pic, from + QPoint(-40, 30));
    ASSERT_EQ(type, 6);
    const std::vector<SWrite> expect = {{AREA_DATA, 7198, {uint8_t(hz & 0xFF), uint8_t(hz >> 8)}},
                                        refresh(2),
                                        {AREA_DATA, 7186, {uint8_t(int8_t(db))}},
                                        refresh(2)};
    EXPECT_EQ(transfers(), expect);
    EXPECT_EQ(child<QSpinBox>("m_eq5Hz")->value(), hz);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eq5Db")->value(), db / 10.0);
}

// "Reset EQ" writes the 40 bytes of the defaults (the reserved byte kept)
// and refresh 2, and every box shows its default.
TEST_F(IRBoxEditor, ResetEqWritesTheDefaults)
{
    CInstantWaits instant;
    open();
    button("m_reseteq")->click();
    // clang-format off
    const std::vector<uint8_t> defaults = {
        0, 0, 0, 0, 0, 0, 0, 0, 0,            // all sections off
        5, 5, 5, 5, 5,                        // Q 0.5
        0, 0, 0, 0, 0,                        // peak gains
        0, 0,                                 // shelf gains
        0x5A,                                 // reserved, kept
        100, 0, 0x90, 0x01, 0xE8, 0x03, 0xD0, 0x07, 0xA0, 0x0F, // 100, 400, 1,000, 2,000, 4,000 Hz
        80, 0,                                // low shelf
        0xE0, 0x2E,                           // high shelf 12,000 Hz
        0x50, 0x46,                           // low-pass 18,000 Hz
        30, 0,                                // high-pass
    };
    // clang-format on
    const std::vector<SWrite> expect = {{AREA_DATA, EQ_AT, defaults}, refresh(2)};
    EXPECT_EQ(transfers(), expect);
    for (const char* q : {"m_eq1Q", "m_eq2Q", "m_eq3Q", "m_eq4Q", "m_eq5Q"})
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(q)->value(), 0.5) << q;
    for (const char* en : {"m_eqHpEn", "m_eqLsEn", "m_eq1En", "m_eq5En", "m_eqLpEn"})
        EXPECT_FALSE(child<QCheckBox>(en)->isChecked()) << en;
    EXPECT_EQ(child<QSpinBox>("m_eq4Hz")->value(), 2000);
    EXPECT_EQ(child<QSpinBox>("m_eqHsHz")->value(), 12000);
    EXPECT_EQ(child<QSpinBox>("m_eqHpHz")->value(), 30);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("m_eqLsDb")->value(), 0.0);
}

// Choosing a list entry selects that preset (the value n at 0xE0000000 + n)
// and shows the edit buffer read 200 ms later.
TEST_F(IRBoxEditor, ChoosingAPresetSelectsItAndShowsIt)
{
    CInstantWaits instant;
    open();
    presets()->setCurrentIndex(5);
    const std::vector<SWrite> expect = {{AREA_CTRL, 0xE0000005, {5}}};
    EXPECT_EQ(transfers(), expect);
    const std::vector<SRead> expectReads = {{AREA_DATA, 0, PRESET_SIZE}};
    EXPECT_EQ(readTransfers(), expectReads);
    EXPECT_EQ(copy(), Preset(5, SlotName(5)));
    EXPECT_EQ(dlg->current_preset(), 5);
    EXPECT_EQ(child<QSpinBox>("level")->value(), 45);
    EXPECT_EQ(prompts().messageCount(), 0);

    // A select that fails is reported; the wait and the reload still run.
    dev->clearLog();
    dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
    presets()->setCurrentIndex(8);
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});
    EXPECT_EQ(dlg->current_preset(), 8);
    EXPECT_EQ(readTransfers(), expectReads);
}

// The poll reads the current-preset byte; a preset chosen on the device
// itself is loaded and shown, a number outside the list leaves it without a
// current entry.
TEST_F(IRBoxEditor, PollFollowsThePresetChosenOnTheDevice)
{
    CInstantWaits instant;
    open();
    const SRead poll = {AREA_CTRL, 0x20000000, 1};
    QTimerEvent tick(dlg->poll_timer_id());
    QCoreApplication::sendEvent(dlg.get(), &tick);
    EXPECT_EQ(readTransfers(), std::vector<SRead>{poll}) << "same preset: nothing more";

    box->changePreset(7);
    dev->clearLog();
    QCoreApplication::sendEvent(dlg.get(), &tick);
    const std::vector<SRead> reload = {poll, {AREA_DATA, 0, PRESET_SIZE}};
    EXPECT_EQ(readTransfers(), reload);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(presets()->currentIndex(), 7);
    EXPECT_EQ(copy(), Preset(7, SlotName(7)));

    box->changePreset(40);
    dev->clearLog();
    dlg->poll_tick();
    EXPECT_EQ(readTransfers(), reload);
    EXPECT_EQ(presets()->currentIndex(), -1);
    EXPECT_TRUE(writes().empty());
}

// The poll does nothing while another operation runs (the tick is dropped,
// the next one looks) and nothing behind the disconnection cover; the
// cover's going re-reads nothing.
TEST_F(IRBoxEditor, PollIdlesDuringAnOperationAndBehindTheCover)
{
    CInstantWaits instant;
    open();
    const QString path = tmp.filePath("p.ibx");
    ASSERT_TRUE(WriteBytes(
        path, QByteArray(reinterpret_cast<const char*>(Preset(9, "From file").data()), int(PRESET_SIZE))));
    box->changePreset(3);
    dev->clearLog();
    bool tickedInside = false;
    QTimer::singleShot(0,
                       [&]
                       {
                           tickedInside = dlg->is_operation_running();
                           QTimerEvent tick(dlg->poll_timer_id());
                           QCoreApplication::sendEvent(dlg.get(), &tick);
                       });
    prompts().answerFile(path);
    button("m_importCurrentPreset")->click();
    ASSERT_TRUE(tickedInside);
    for (const SRead& r : readTransfers())
        EXPECT_NE(r.area, AREA_CTRL) << "no poll read during the import";
    EXPECT_EQ(prompts().lastMessage(), "Import success!");

    QLabel* cover = child<QLabel>("m_connectMask");
    dlg->OnDeviceConnectStatusChanged(0);
    EXPECT_FALSE(cover->isHidden());
    EXPECT_FALSE(dlg->is_connected());
    box->changePreset(4);
    dev->clearLog();
    dlg->poll_tick();
    EXPECT_TRUE(dev->requests().empty());

    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_TRUE(cover->isHidden());
    EXPECT_TRUE(dev->requests().empty()) << "nothing is re-read on reconnection";
    dlg->poll_tick();
    const std::vector<SRead> reload = {{AREA_CTRL, 0x20000000, 1}, {AREA_DATA, 0, PRESET_SIZE}};
    EXPECT_EQ(readTransfers(), reload);
    EXPECT_EQ(presets()->currentIndex(), 4);
}

// An edit that arrives during another operation goes out once afterwards
// with its last value, although the operation read the preset meanwhile.
TEST_F(IRBoxEditor, EditDuringAnOperationGoesOutAfterwardsWithItsLastValue)
{
    CInstantWaits instant;
    open();
    const QString path = tmp.filePath("p.ibx");
    const std::vector<uint8_t> file = Preset(9, "From file");
    ASSERT_TRUE(WriteBytes(path, QByteArray(reinterpret_cast<const char*>(file.data()), int(PRESET_SIZE))));
    QSpinBox* level = child<QSpinBox>("level");
    QTimer::singleShot(0,
                       [&]
                       {
                           level->setValue(70);
                           level->setValue(77);
                       });
    prompts().answerFile(path);
    button("m_importCurrentPreset")->click();
    ASSERT_TRUE(WaitFor([&] { return !transfers().empty() && transfers().back() == refresh(3); }));
    const std::vector<SWrite> all = transfers();
    const std::vector<SWrite> expect = {{AREA_DATA, 0, file}, refresh(1), {AREA_DATA, 43, {77}}, refresh(3)};
    EXPECT_EQ(all, expect);
    EXPECT_EQ(level->value(), 77);
    EXPECT_EQ(dlg->preset().cab.level, 77);
}

// A live preset that cannot be read whole leaves the copy as it was: the
// bytes of the chunks that did arrive never mix into it. Until the preset
// is read, nothing writes the copy back or exports it (it is another
// preset's): the EQ import, the store and both exports say "Read data
// failed !" and do nothing; the next poll tick reads the preset again.
TEST_F(IRBoxEditor, FailedLiveReadKeepsTheCopyWholeAndUnused)
{
    CInstantWaits instant;
    open();
    const std::vector<uint8_t> before = copy();
    box->changePreset(4);
    // The poll's one byte, two chunks of the preset, then silence.
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 3, REQUEST_ATTEMPTS, 0});
    dlg->poll_tick();
    EXPECT_EQ(dlg->current_preset(), 4);
    EXPECT_EQ(copy(), before);
    EXPECT_EQ(prompts().messageCount(), 0) << "reads are not reported";

    const std::vector<uint8_t> other = Preset(11, "x");
    const QString eq = tmp.filePath("eq.ieq");
    ASSERT_TRUE(WriteBytes(eq, QByteArray(reinterpret_cast<const char*>(other.data()) + EQ_AT, 40)));
    const QString exported = tmp.filePath("out.file");
    dev->clearLog();
    for (const char* name : {"m_importEQ", "m_exportCurrentPreset", "m_exportEQ", "m_saveIrAndEq"})
    {
        SCOPED_TRACE(name);
        prompts().reset();
        prompts().answerFile(name == std::string("m_importEQ") ? eq : exported);
        button(name)->click();
        EXPECT_EQ(prompts().messages(), QStringList({"Read data failed !"}));
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(QFile::exists(exported));

    // The next tick finds the same preset number and reads the preset again.
    dev->clearLog();
    prompts().reset();
    dlg->poll_tick();
    const std::vector<uint8_t> live = bytes_of(dlg->preset());
    EXPECT_NE(live, before);
    EXPECT_TRUE(writes().empty());
    prompts().answerFile(exported);
    button("m_exportCurrentPreset")->click();
    EXPECT_EQ(prompts().messages(), QStringList({"Export success!"}));
    EXPECT_TRUE(QFile::exists(exported));
}

// Storing writes the name (zeros behind its terminator), the switches and
// "patch", then the store command of the chosen slot; the list shows the
// new name only once both went through.
TEST_F(IRBoxEditor, StoreUnderANameWritesTheHeaderThenTheCommand)
{
    CInstantWaits instant;
    std::vector<uint8_t> live = Preset(9, SlotName(9));
    const char oldName[17] = {'O', 'l', 'd', '\0', 'x', 'x', 'x', 'x', 'x',
                              'x', 'x', 'x', 'x',  'x', 'x', 'x', 'x'};
    std::copy(oldName, oldName + 17, live.begin());
    box->setSlot(9, live);
    open();
    presets()->setCurrentIndex(9);
    ASSERT_EQ(presets()->currentText(), "(10) - Old");
    struct
    {
        const char* name;
        int slot;
        int nakAt; // the write that fails (-1: none)
        const char* message;
        // clang-format off
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", 31, -1, "Save successfully!"},
        {"Abc",               2, -1, "Save successfully!"},
        {"Lost",              3,  0, "Data write failure!"},
        {"Lost",              4,  1, "Data write failure!"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString before = presets()->itemText(c.slot);
        QString proposed;
        AnswerNameEntry(c.name, c.slot, &proposed);
        dev->clearLog();
        prompts().reset();
        if (c.nakAt >= 0)
            dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, c.nakAt, 1, 1});
        button("m_saveIrAndEq")->click();
        EXPECT_EQ(proposed, "Old") << "the entry's text behind \"(10) - \"";
        std::vector<uint8_t> header(24, 0);
        const std::string name = c.name;
        std::copy(name.begin(), name.end(), header.begin());
        header[17] = live[17];
        header[18] = live[18];
        const char* patch = "patch";
        std::copy(patch, patch + 5, header.begin() + 19);
        std::vector<SWrite> expect = {{AREA_DATA, 0, header},
                                      {AREA_DATA, 0xF0000100u + uint32_t(c.slot), {0}}};
        if (c.nakAt == 0)
            expect.pop_back();
        EXPECT_EQ(transfers(), expect);
        EXPECT_EQ(prompts().messages(), QStringList{c.message});
        if (c.nakAt < 0)
        {
            EXPECT_EQ(presets()->itemText(c.slot), QString("(%1) - %2").arg(c.slot + 1).arg(c.name));
            const std::vector<uint8_t> stored = box->slot(c.slot);
            EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 24), header);
        }
        else
        {
            EXPECT_EQ(presets()->itemText(c.slot), before) << "a failed store leaves the list";
        }
    }

    // Cancelled: nothing is written.
    AnswerNameEntry(nullptr);
    dev->clearLog();
    button("m_saveIrAndEq")->click();
    EXPECT_TRUE(dev->requests().empty());
}

// The store command is sent once: the box copies its edit buffer into the
// slot for seconds, and a second command arriving meanwhile would start
// another copy over it. With its acknowledgement lost, the store fails.
// The store command is sent once, whatever comes back. When its reply is
// lost, the device is asked what happened: a store it did is reported done,
// one it did not is reported failed.
TEST_F(IRBoxEditor, AStoreCommandWhoseReplyIsLostIsSentOnceAndReportedAsItWent)
{
    CInstantWaits instant;
    open();
    auto& bus = CVirtualMidiBus::instance();
    AnswerNameEntry("Once", 7);
    bus.countMessages();
    button("m_saveIrAndEq")->click();
    ASSERT_EQ(prompts().messages(), QStringList{"Save successfully!"});
    ASSERT_EQ(box->storedSlots(), std::vector<int>{7});
    // The store command is the host's second message (after the name), and
    // its acknowledgement the device's last.
    const size_t replies = bus.messageCount(CVirtualMidiBus::TO_HOST);
    ASSERT_EQ(bus.messageCount(CVirtualMidiBus::TO_DEVICE), 2u);

    struct
    {
        const char* name;
        const char* presetName;
        CVirtualMidiBus::EDirection lost;
        size_t number;
        const char* said;
        std::vector<int> stored;
    } cases[] = {
        {"acknowledgement lost, a new name",
         "Twice",
         CVirtualMidiBus::TO_HOST,
         replies - 1,
         "Save successfully!",
         {7, 7}},
        {"acknowledgement lost, the name it had",
         "Twice",
         CVirtualMidiBus::TO_HOST,
         replies - 1,
         "Save successfully!",
         {7, 7, 7}},
        {"command lost", "Thrice", CVirtualMidiBus::TO_DEVICE, 1, "Data write failure!", {7, 7, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnswerNameEntry(c.presetName, 7);
        prompts().reset();
        bus.countMessages();
        bus.dropMessage(c.lost, c.number);
        button("m_saveIrAndEq")->click();
        EXPECT_EQ(bus.droppedCount(), 1u);
        EXPECT_EQ(prompts().messages(), QStringList{c.said});
        EXPECT_EQ(box->storedSlots(), c.stored) << "sent once";
    }
    // The list names what the device holds.
    EXPECT_TRUE(child<QComboBox>("m_comboxBank")->itemText(7).endsWith("Twice"));
}

// The preset store's export reads 260 chunks; a device that answers each
// 700 ms late (its name too) gets each read once, and the file is whole.
TEST_F(IRBoxEditor, AnExportAnsweredLateReadsEachChunkOnce)
{
    CPollClock clock;
    open();
    for (int n = 0; n < 32; ++n)
        box->setSlot(n, Preset(n, "Slow"));
    const std::vector<uint8_t> store = box->store();
    QTemporaryDir tmp;
    const QString aibx = tmp.filePath("all.aibx");
    dev->setWorkPolls(-1, 700);
    dev->clearLog();
    prompts().answerFile(aibx);
    button("m_exportAllPreset")->click();
    dev->setWorkPolls(-1, 0);
    EXPECT_EQ(prompts().messages(), QStringList{"Export success!"});
    EXPECT_EQ(FileBytes(aibx), store);
    const UINT chunk = CUSBConnect::s_dwReadPacketSize - READ_REPLY_OVERHEAD;
    EXPECT_EQ(dev->packets(PACKET_CMD_FLASH_READ).size(), (CSimIRBox::STORE_SIZE + chunk - 1) / chunk);
}

// Storing under a name is a save: the editor is greyed while it runs, and
// keys, a click and wheel steps that come meanwhile are dropped, not applied
// to the live preset once it is over. The store completes with its message,
// the controls show the device's live preset and the focus is where it was.
TEST_F(IRBoxEditor, InputDuringAStoreIsDropped)
{
    open();
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); }));
    QSpinBox* freq = child<QSpinBox>("m_eq1Hz");
    auto* irSwitch = child<SwitchControl>("ir_on");
    QSlider* level = child<QSlider>("m_irlv");
    ASSERT_TRUE(freq->isVisible() && irSwitch->isVisible() && level->isVisible());
    freq->setFocus(Qt::TabFocusReason);
    freq->selectAll();
    ASSERT_EQ(dlg->focusWidget(), freq);
    TWindowInput during = CWindowInput::repeated(CWindowInput::key(freq, Qt::Key_Up), 3);
    CWindowInput::append(during, CWindowInput::typed(freq, "5"));
    CWindowInput::append(during, CWindowInput::click(irSwitch, QPoint(5, 5)));
    CWindowInput::append(during, CWindowInput::wheel(level, 3));
    // Queued when the name reaches the device's edit buffer.
    CInputDuringRequest input(*dev);
    input.arm(during, PACKET_CMD_FLASH_WRITE, 0);
    const std::vector<uint8_t> live = box->live();
    AnswerNameEntry("Kept", 5);
    prompts().reset();
    bool greyedAtMessage = false;
    prompts().setCallback(
        [&](const ZERE::SPrompt& p, ZERE::SPromptAnswer&)
        {
            if (p.strText == "Save successfully!")
                greyedAtMessage = !dlg->isEnabled();
            return false;
        });
    button("m_saveIrAndEq")->click();
    ASSERT_TRUE(input.delivered());
    DrainInput();
    prompts().setCallback(nullptr);
    EXPECT_TRUE(greyedAtMessage);
    EXPECT_EQ(prompts().messages(), QStringList{"Save successfully!"});

    std::vector<uint8_t> header(live.begin(), live.begin() + 24);
    std::fill(header.begin(), header.begin() + 17, 0);
    const std::string name = "Kept";
    std::copy(name.begin(), name.end(), header.begin());
    const std::vector<SWrite> stored = {{AREA_DATA, 0, header}, {AREA_DATA, 0xF0000100u + 5, {0}}};
    EXPECT_EQ(transfers(), stored) << "nothing typed, clicked or turned went out live";
    EXPECT_EQ(box->storedSlots(), std::vector<int>{5});
    const std::vector<uint8_t> slot = box->slot(5);
    EXPECT_EQ(std::vector<uint8_t>(slot.begin(), slot.begin() + 24), header);
    EXPECT_EQ(presets()->itemText(5), "(6) - Kept");

    // The device's live preset, as the controls show it.
    const std::vector<uint8_t> now = box->live();
    EXPECT_EQ(copy(), now);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 24, now.end()),
              std::vector<uint8_t>(live.begin() + 24, live.end()));
    EXPECT_EQ(freq->value(), now[EQ_AT + 22] | now[EQ_AT + 23] << 8);
    EXPECT_EQ(irSwitch->isToggled(), now[17] != 0);
    EXPECT_EQ(level->value(), now[43]);
    EXPECT_EQ(child<QSpinBox>("level")->value(), now[43]);
    EXPECT_TRUE(dlg->isEnabled());
    EXPECT_EQ(dlg->focusWidget(), freq);
}

// Each file kind, exported and imported again, restores its bytes; ".ibx"
// and ".ieq" go to the edit buffer with refresh 1, ".aibx" replaces the
// preset store (64 sectors erased in order) and ends on preset 1.
TEST_F(IRBoxEditor, ExportThenImportRestoresEachFileKind)
{
    CInstantWaits instant;
    open();
    const std::vector<uint8_t> p0 = Preset(0, SlotName(0));

    // The live preset.
    const QString ibx = tmp.filePath("live.ibx");
    prompts().answerFile(ibx);
    button("m_exportCurrentPreset")->click();
    EXPECT_EQ(prompts().lastMessage(), "Export success!");
    EXPECT_EQ(FileBytes(ibx), p0);
    EXPECT_TRUE(dev->requests().empty()) << "the preset export writes the copy";
    EXPECT_EQ(ZERE::readConfig("/Config/DrxMixerExportDir"), tmp.path() + "/");
    Flip(child<SwitchControl>("ir_on"));
    child<QSpinBox>("m_eq2Hz")->setValue(777);
    dev->clearLog();
    prompts().answerFile(ibx);
    button("m_importCurrentPreset")->click();
    EXPECT_EQ(prompts().lastMessage(), "Import success!");
    const std::vector<SWrite> ibxWrites = {{AREA_DATA, 0, p0}, refresh(1)};
    EXPECT_EQ(transfers(), ibxWrites);
    EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_DATA, 0, PRESET_SIZE}}));
    EXPECT_EQ(copy(), p0);
    EXPECT_EQ(ZERE::readConfig("/Config/DrxMixerImportDir"), tmp.path() + "/");

    // The EQ block: 40 bytes out, the whole image in.
    const QString ieq = tmp.filePath("live.ieq");
    prompts().answerFile(ieq);
    button("m_exportEQ")->click();
    EXPECT_EQ(FileBytes(ieq), std::vector<uint8_t>(p0.begin() + EQ_AT, p0.end()));
    button("m_reseteq")->click();
    ASSERT_NE(copy(), p0);
    dev->clearLog();
    prompts().answerFile(ieq);
    button("m_importEQ")->click();
    EXPECT_EQ(transfers(), ibxWrites);
    EXPECT_EQ(box->live(), p0);

    // The preset store.
    const std::vector<uint8_t> store = box->store();
    const QString aibx = tmp.filePath("all.aibx");
    dev->clearLog();
    prompts().answerFile(aibx);
    button("m_exportAllPreset")->click();
    EXPECT_EQ(prompts().lastMessage(), "Export success!");
    EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_DATA, 0x70000000, 262144}}));
    EXPECT_EQ(FileBytes(aibx), store);
    for (int n = 0; n < 32; ++n)
        box->setSlot(n, Preset(100 + n, "Changed"));
    presets()->setCurrentIndex(6);
    dev->clearLog();
    bool maskShown = false;
    QTimer::singleShot(0, [&] { maskShown = !importMask()->isHidden(); });
    prompts().answerFile(aibx);
    button("m_importAllPreset")->click();
    EXPECT_TRUE(maskShown);
    EXPECT_TRUE(importMask()->isHidden());
    EXPECT_EQ(prompts().lastMessage(), "Import success!");
    std::vector<uint32_t> sectors;
    for (uint32_t i = 0; i < 64; ++i)
        sectors.push_back(0x70000000 + 4096 * i);
    EXPECT_EQ(erases(), sectors);
    const std::vector<SWrite> storeWrites = {{AREA_DATA, 0x70000000, store}, {AREA_CTRL, 0xE0000000, {0}}};
    EXPECT_EQ(transfers(), storeWrites);
    const std::vector<SRead> reload = {{AREA_DATA, 0, PRESET_SIZE},
                                       {AREA_DATA, 0, PRESET_SIZE},
                                       {AREA_DATA, 0x80000000, 544},
                                       {AREA_DATA, 0, PRESET_SIZE}};
    EXPECT_EQ(readTransfers(), reload);
    EXPECT_EQ(box->store(), store);
    EXPECT_EQ(presets()->currentIndex(), 0);
    EXPECT_EQ(presets()->itemText(3), "(4) - Preset 3");
    EXPECT_EQ(copy(), p0);
}

// A file of any other size than its structure is refused with a message
// before anything reaches the copy or the device: no erase at all for the
// preset store.
TEST_F(IRBoxEditor, WrongSizeFilesAreRefusedBeforeAnything)
{
    CInstantWaits instant;
    open();
    const std::vector<uint8_t> before = copy();
    struct
    {
        const char* button;
        const char* file;
        int size;
        int want;
        // clang-format off
    } cases[] = {
        {"m_importCurrentPreset", "short.ibx", 10,     7208},
        {"m_importCurrentPreset", "long.ibx",  7209,   7208},
        {"m_importEQ",            "short.ieq", 39,     40},
        {"m_importEQ",            "long.ieq",  41,     40},
        {"m_importAllPreset",     "short.aibx", 262143, 262144},
        {"m_importAllPreset",     "long.aibx",  262145, 262144},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const QString path = tmp.filePath(c.file);
        ASSERT_TRUE(WriteBytes(path, Pattern(c.size, 3)));
        prompts().reset();
        dev->clearLog();
        prompts().answerFile(path);
        button(c.button)->click();
        EXPECT_EQ(
            prompts().messages(),
            QStringList{QString("The file '%1' is not a configuration of %2 bytes; nothing was changed.")
                            .arg(c.file)
                            .arg(c.want)});
        EXPECT_TRUE(dev->requests().empty());
        EXPECT_EQ(copy(), before);
    }
}

// The store export reads the device first: a failed read leaves an
// existing file as it was, and says so.
TEST_F(IRBoxEditor, FailedStoreReadLeavesAnExistingExportFile)
{
    CInstantWaits instant;
    open();
    const QString path = tmp.filePath("kept.aibx");
    const QByteArray old = Pattern(1000, 5);
    ASSERT_TRUE(WriteBytes(path, old));
    dev->injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 3, REQUEST_ATTEMPTS, 0});
    prompts().answerFile(path);
    button("m_exportAllPreset")->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Failed to read data!"});
    EXPECT_EQ(FileBytes(path), Vec(old));
}

// The store export opens its file before it reads the device: a file that
// cannot be created gets the open's message alone and costs no read; one
// that can receives the store.
TEST_F(IRBoxEditor, StoreExportOpensItsFileBeforeReadingTheDevice)
{
    CInstantWaits instant;
    open();
    ASSERT_TRUE(WriteBytes(tmp.filePath("plain"), Pattern(10, 1)));
    const struct
    {
        const char* path;
        bool written;
        // clang-format off
    } cases[] = {
        {"missing/all.aibx", false},  // no such folder
        {"plain/all.aibx",   false},  // a file where its folder should be
        {"all.aibx",         true},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const QString path = tmp.filePath(c.path);
        prompts().reset();
        dev->clearLog();
        const QString folderBefore = ZERE::readConfig("/Config/DrxMixerExportDir");
        prompts().answerFile(path);
        button("m_exportAllPreset")->click();
        if (c.written)
        {
            EXPECT_EQ(prompts().messages(), QStringList{"Export success!"});
            EXPECT_EQ(readTransfers(), (std::vector<SRead>{{AREA_DATA, 0x70000000, 262144}}));
            EXPECT_EQ(FileBytes(path), box->store());
        }
        else
        {
            EXPECT_EQ(prompts().messages(),
                      QStringList{"Open file 'all.aibx' failed, it may be occupied by other process"});
            EXPECT_TRUE(dev->requests().empty());
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(ZERE::readConfig("/Config/DrxMixerExportDir"), folderBefore);
        }
    }
}

// The factory restore: asked first; No erases nothing; a file of the
// store's size is written after the 64 sectors; a file of another size or
// none is refused before any erase; a failed erase stops there.
TEST_F(IRBoxEditor, FactoryRestore)
{
    CInstantWaits instant;
    open();
    const QByteArray factory = Pattern(262144, 9);
    std::vector<uint32_t> sectors;
    for (uint32_t i = 0; i < 64; ++i)
        sectors.push_back(0x70000000 + 4096 * i);
    const QString missing = "Open file 'GWE.bin' failed, it may be occupied by other process";
    struct
    {
        const char* what;
        int size; // -1: no file
        bool yes;
        int failingErase;
        QStringList messages;
        size_t erased;
        // clang-format off
    } cases[] = {
        {"declined",    262144, false, -1, {},                                                      0},
        {"restored",    262144, true,  -1, {"Successful recovery"},                                 64},
        {"long file",   262145, true,  -1, {"The file 'GWE.bin' is not a configuration of 262144 bytes; nothing was changed.", "Recovery failure!"}, 0},
        {"short file",  262143, true,  -1, {"Recovery failure! Configuration file loss!"},          0},
        {"no file",     -1,     true,  -1, {missing, "Recovery failure! Configuration file loss!"}, 0},
        {"erase fails", 262144, true,  2,  {"Failed to erase data!", "Recovery failure!"},          3},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 32; ++n)
            box->setSlot(n, Preset(n, SlotName(n)));
        const std::vector<uint8_t> storeBefore = box->store();
        QFile::remove(ZERE::GetAppDir() + "bin/GWE.bin");
        if (c.size >= 0)
            makeFactoryFile("bin/GWE.bin",
                            factory.left(c.size) + QByteArray(qMax(0, c.size - 262144), '\x11'));
        if (c.failingErase >= 0)
            dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_ERASE, c.failingErase, 1, 1});
        prompts().reset();
        dev->clearLog();
        prompts().answerButton(c.yes ? ZERE::BUTTON_YES : ZERE::BUTTON_NO);
        button("m_resetFactory")->click();
        EXPECT_EQ(prompts().questions(), QStringList{"Continue to Config to factory setting ?"});
        EXPECT_EQ(prompts().messages(), c.messages);
        EXPECT_EQ(erases(), std::vector<uint32_t>(sectors.begin(), sectors.begin() + long(c.erased)));
        EXPECT_TRUE(importMask()->isHidden());
        if (c.messages == QStringList{"Successful recovery"})
        {
            EXPECT_EQ(box->store(), Vec(factory));
            EXPECT_EQ(transfers().front(), (SWrite{AREA_DATA, 0x70000000, Vec(factory)}));
            EXPECT_EQ(presets()->currentIndex(), 0);
        }
        else
        {
            EXPECT_TRUE(transfers().empty());
            if (c.erased == 0)
            {
                EXPECT_EQ(box->store(), storeBefore);
            }
        }
    }
}

// An import or a factory restore whose write went through says success only
// once the device has acted on it and shown it back. The device leaving
// before its refresh, or at the read-back, gives one box, the failure.
TEST_F(IRBoxEditor, AnImportOrRestoreThatCannotBeShownBackIsNoSuccess)
{
    CInstantWaits instant;
    const std::vector<uint8_t> preset = Preset(21, "Imported");
    const QString ibx = tmp.filePath("one.ibx");
    const QString ieq = tmp.filePath("one.ieq");
    const QString aibx = tmp.filePath("all.aibx");
    const QByteArray store = Pattern(262144, 4);
    ASSERT_TRUE(
        WriteBytes(ibx, QByteArray(reinterpret_cast<const char*>(preset.data()), int(preset.size()))));
    ASSERT_TRUE(WriteBytes(ieq, QByteArray(reinterpret_cast<const char*>(preset.data()) + EQ_AT, 40)));
    ASSERT_TRUE(WriteBytes(aibx, store));
    makeFactoryFile("bin/GWE.bin", store);
    // The EQ file changes only the EQ of the live preset, slot 1's.
    std::vector<uint8_t> withEq = Preset(0, SlotName(0));
    std::copy(preset.begin() + EQ_AT, preset.end(), withEq.begin() + EQ_AT);
    // The preset goes out in chunks; the request after them is its refresh.
    const int presetChunks =
        int((PRESET_SIZE + CUSBConnect::s_dwWritePacketSize - 1) / CUSBConnect::s_dwWritePacketSize);
    const SSimFault atReadBack{SSimFault::DISAPPEAR, PACKET_CMD_FLASH_READ};
    const SSimFault atRefresh{SSimFault::DISAPPEAR, PACKET_CMD_FLASH_WRITE, presetChunks};
    const struct
    {
        const char* name;
        const char* button;
        QString file; // empty: the factory restore's question is answered
        SSimFault fault;
        QStringList messages;
        std::vector<uint8_t> live; // the live preset the write left; empty: the store holds the file
    } cases[] = {
        {"preset, at the read-back",
         "m_importCurrentPreset",
         ibx,
         atReadBack,
         {"Read data failed !"},
         preset},
        {"preset, at the refresh", "m_importCurrentPreset", ibx, atRefresh, {"Write data failed !"}, preset},
        {"EQ, at the read-back", "m_importEQ", ieq, atReadBack, {"Read data failed !"}, withEq},
        {"all presets, at the read-back", "m_importAllPreset", aibx, atReadBack, {"Read data failed !"}, {}},
        {"factory restore, at the read-back",
         "m_resetFactory",
         QString(),
         atReadBack,
         {"Recovery failure!"},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dlg.reset();
        if (!dev->isPlugged())
        {
            dev->plug();
            link->close();
            ASSERT_TRUE(OpenLinkTo(*link, *dev));
        }
        for (int n = 0; n < 32; ++n)
            box->setSlot(n, Preset(n, SlotName(n)));
        box->changePreset(0);
        open();
        if (c.file.isEmpty())
            prompts().answerYes();
        else
            prompts().answerFile(c.file);
        dev->injectFault(c.fault);
        button(c.button)->click();
        EXPECT_FALSE(dev->isPlugged()) << "the device left where the case says";
        EXPECT_EQ(prompts().messages(), c.messages);
        if (c.live.empty())
        {
            EXPECT_EQ(box->store(), Vec(store)) << "the write itself went through";
        }
        else
        {
            EXPECT_EQ(box->live(), c.live) << "the write itself went through";
        }
        EXPECT_TRUE(importMask()->isHidden());
    }
}

// A busy MIDI system loses a message now and then. An import of all presets
// and a factory restore each go through with one request, or one reply,
// lost: the store holds the file, and only success is said. A run sends
// about 330 messages each way and takes most of a second under the
// sanitizers, so the lost one is each of the first and last dozen (the
// first erases; the last writes, the read-back and the select) and every
// 32nd between them (every kind of exchange in the middle).
class IRBoxLostMessages : public IRBoxEditor
{
  protected:
    static std::vector<size_t> LossPositions(size_t count)
    {
        const size_t ends = 12;
        const size_t stride = 32;
        std::vector<size_t> at;
        for (size_t i = 0; i < count; ++i)
            if (i < ends || i + ends >= count || i % stride == 0)
                at.push_back(i);
        return at;
    }

    void outlastOneLostMessage(const char* buttonName, bool file, const char* success)
    {
        CInstantWaits instant;
        const QByteArray image = Pattern(262144, 6);
        const QString aibx = tmp.filePath("all.aibx");
        ASSERT_TRUE(WriteBytes(aibx, image));
        makeFactoryFile("bin/GWE.bin", image);
        auto& bus = CVirtualMidiBus::instance();
        open();
        // The store as the user had it; the run writes the image over it.
        auto run = [&]()
        {
            for (int n = 0; n < 32; ++n)
                box->setSlot(n, Preset(n, SlotName(n)));
            prompts().reset();
            if (file)
                prompts().answerFile(aibx);
            else
                prompts().answerYes();
            button(buttonName)->click();
        };
        bus.countMessages();
        run();
        ASSERT_EQ(prompts().messages(), QStringList{success});
        ASSERT_EQ(box->store(), Vec(image));
        const size_t sent[2] = {bus.messageCount(CVirtualMidiBus::TO_DEVICE),
                                bus.messageCount(CVirtualMidiBus::TO_HOST)};
        ASSERT_GT(sent[CVirtualMidiBus::TO_DEVICE], 300u) << "every sector erased and written";
        for (auto direction : {CVirtualMidiBus::TO_DEVICE, CVirtualMidiBus::TO_HOST})
        {
            for (size_t lost : LossPositions(sent[direction]))
            {
                SCOPED_TRACE((direction == CVirtualMidiBus::TO_DEVICE ? "request " : "reply ") +
                             std::to_string(lost) + " of " + std::to_string(sent[direction]) + " lost");
                bus.countMessages();
                bus.dropMessage(direction, lost);
                run();
                ASSERT_EQ(bus.droppedCount(), 1u);
                ASSERT_EQ(prompts().messages(), QStringList{success});
                ASSERT_EQ(box->store(), Vec(image));
                EXPECT_TRUE(importMask()->isHidden());
            }
        }
    }
};

TEST_F(IRBoxLostMessages, ImportOfAllPresetsOutlastsOneLostMessage)
{
    outlastOneLostMessage("m_importAllPreset", true, "Import success!");
}

TEST_F(IRBoxLostMessages, FactoryRestoreOutlastsOneLostMessage)
{
    outlastOneLostMessage("m_resetFactory", false, "Successful recovery");
}

// The progress of a long write shows on the import cover as a percentage.
TEST_F(IRBoxEditor, ProgressShowsOnTheImportCover)
{
    open();
    CEventBase progress(EVENT_TYPE_PROGRESS, 4, 7);
    QCoreApplication::sendEvent(dlg.get(), &progress);
    EXPECT_EQ(importMask()->text(), "57%");
}

// The converter's delay as the cab conversion removes it: half the filter
// length (the latency speex reports, in input samples) taken to 44,100 Hz
// and cut to whole output samples (z). The fraction cut off stays behind as
// a lag of the taps; 2,048 + z input frames give about (2,048 + z) × 44,100 /
// rate samples, z of which are dropped.
struct SCabConversion
{
    int z;
    double lag;
    int converted;
};

SCabConversion ExpectedConversion(int rate)
{
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(1, spx_uint32_t(rate), 44100, 10, &err);
    const int latency = speex_resampler_get_input_latency(st);
    speex_resampler_destroy(st);
    SCabConversion c;
    c.z = int(float(2 * latency) * 44100.0f * 0.5f / float(rate));
    c.lag = latency * 44100.0 / rate - c.z;
    c.converted = std::min(2048, int((2048 + c.z) * 44100.0 / rate) - c.z);
    return c;
}

// WAV files made by another program, at three rates: the record written at
// 24 holds "CAB\0", the device's cab name, length code 2, the slider's
// level and 2,048 taps: the first channel resampled to 44,100 Hz, zeros
// behind the converted part.
TEST_F(IRBoxEditor, CabImportFromWavFilesAtThreeRates)
{
    CInstantWaits instant;
    open();
    const double FREQ = 300.0;
    const double AMPLITUDE = 0.5;
    // The file starts abruptly at its first frame: the converter's band
    // limit rings over the first taps, and the last ones see the end of its
    // input.
    const int SETTLE = 8;
    const int SLACK = 3;
    // clang-format off
    const struct
    {
        int rate;
        int channels;
        int bits;
    } cases[] = {
        {44100, 1, 16},
        {48000, 2, 24},
        {96000, 1, 24},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const SCabConversion expect = ExpectedConversion(c.rate);
        const QString wav = tmp.filePath(QString("ir%1.wav").arg(c.rate));
        QStringList args = {"-D",
                            "-n",
                            "-r",
                            QString::number(c.rate),
                            "-b",
                            QString::number(c.bits),
                            "-c",
                            QString::number(c.channels),
                            "-t",
                            "wavpcm",
                            wav,
                            "synth",
                            "0.2",
                            "sine",
                            QString::number(FREQ)};
        if (c.channels == 2)
            args << "whitenoise"; // a right channel that must not reach the record
        args << "vol" << QString::number(AMPLITUDE);
        ASSERT_TRUE(wavetest::RunSox(args));

        prompts().reset();
        prompts().answerFiles({wav});
        button("m_btnOpenIR")->click();
        QListWidget* list = child<QListWidget>("m_listCAB");
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(ZERE::readConfig("/Config/ConvIRDir"), tmp.path() + "/");
        child<QSlider>("m_irlv")->setValue(77);
        dev->clearLog();
        list->setCurrentRow(0);
        emit list->itemClicked(list->item(0));
        EXPECT_EQ(prompts().messageCount(), 0);
        const std::vector<SWrite> w = transfers();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[1], refresh(1));
        EXPECT_EQ(w[0].area, AREA_DATA);
        EXPECT_EQ(w[0].addr, 24u);
        ASSERT_EQ(w[0].data.size(), 6164u);
        const std::vector<uint8_t> header = {'C', 'A', 'B', 0, 'C', 'a', 'b', '0', 0, 0,
                                             0,   0,   0,   0, 0,   0,   0,   0,   2, 77};
        EXPECT_EQ(std::vector<uint8_t>(w[0].data.begin(), w[0].data.begin() + 20), header);
        double worst = 0;
        int nonZeroTail = 0;
        for (int k = 0; k < 2048; ++k)
        {
            const uint8_t* s = w[0].data.data() + 20 + 3 * k;
            int32_t v = s[0] | (s[1] << 8) | (s[2] << 16);
            if (v & 0x800000)
                v -= 0x1000000;
            const double ideal = AMPLITUDE * std::sin(2 * M_PI * FREQ * (k - expect.lag) / 44100.0);
            if (k >= SETTLE && k < expect.converted - SLACK)
                worst = std::max(worst, std::fabs(v / 8388607.0 - ideal));
            else if (k >= expect.converted + SLACK)
                nonZeroTail += v != 0;
        }
        EXPECT_LT(worst, 1e-3);
        EXPECT_EQ(nonZeroTail, 0);
        EXPECT_EQ(ZERE::readConfig("/Config/WavLoadDir"), tmp.path() + "/");
    }
}

// The cab list's own refusals: no selection, a file that is no WAV (the
// loader's box and the list's), a file of no rate (the loader's box alone).
TEST_F(IRBoxEditor, CabImportRefusesWhatItCannotUse)
{
    CInstantWaits instant;
    open();
    const QString bad = tmp.filePath("bad.wav");
    ASSERT_TRUE(WriteBytes(bad, "not a wave file at all"));
    prompts().answerFiles({bad});
    button("m_btnOpenIR")->click();
    QListWidget* list = child<QListWidget>("m_listCAB");
    ASSERT_EQ(list->count(), 1);
    const std::vector<uint8_t> before = copy();

    list->clearSelection();
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(prompts().messages(), QStringList{"You need to select the import location !"});

    prompts().reset();
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(prompts().messages(),
              QStringList({QString("Wave file '%1' has no RIFF flag").arg(bad), "Load File Failure!"}));
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(copy(), before);

    // A format chunk that states 0 Hz: the loader's box says what is wrong,
    // and no other follows it.
    const QString zero = tmp.filePath("zero.wav");
    ASSERT_TRUE(WriteTestWav(zero, 1, 0, 16, std::vector<int>(3000, 1000)));
    prompts().answerFiles({zero});
    button("m_btnOpenIR")->click();
    ASSERT_EQ(list->count(), 1);
    prompts().reset();
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(prompts().messages(),
              QStringList{QString("Wave file '%1' has an invalid format chunk").arg(zero)});
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(copy(), before);

    // A cancelled file dialog keeps the list.
    button("m_btnOpenIR")->click();
    EXPECT_EQ(list->count(), 1);

    // A record that cannot be written is reported and not refreshed.
    const QString good = tmp.filePath("good.wav");
    ASSERT_TRUE(WriteTestWav(good, 1, 44100, 16, TestImpulse(600)));
    prompts().answerFiles({good});
    button("m_btnOpenIR")->click();
    list->setCurrentRow(0);
    prompts().reset();
    dev->clearLog();
    dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 2, 1, 1});
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});
    for (const SWrite& w : transfers())
        EXPECT_NE(w.addr, REFRESH);
    EXPECT_TRUE(importMask()->isHidden());
}
