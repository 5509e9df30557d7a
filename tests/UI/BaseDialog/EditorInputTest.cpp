// Input that reaches an editor while one of its device exchanges runs: keys,
// wheel steps and clicks wait for the exchange and then take effect in
// order; Enter commits a value box and presses no button.
#include "support/ControlTestUtil.h"
#include "support/MidiEditorFixture.h"
#include "support/SimIRBox.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/MicPhone/MicPhone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr uint8_t AREA_DATA = CSimIRBox::AREA_DATA;
constexpr uint32_t REFRESH = CSimIRBox::REFRESH_ADDR;
constexpr uint32_t EQ_AT = 7168;
constexpr uint32_t PEAK1_GAIN_AT = EQ_AT + 14;
constexpr uint32_t PEAK1_FREQ_AT = EQ_AT + 22;
constexpr uint32_t LOW_SHELF_ON_AT = EQ_AT + 1;
constexpr uint8_t MIC_AREA = FLASH_TYPE_CTRL_PANEL;
constexpr uint32_t MIC_VOLUME_AT = 2;

// The events of one user action on a widget, made anew for every delivery
// (a posted event belongs to the queue that delivers it).
typedef std::function<std::vector<QEvent*>(QWidget*)> Action;

Action Key(int key, const QString& text = QString())
{
    return [key, text](QWidget*)
    {
        return std::vector<QEvent*>{new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text),
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text)};
    };
}

Action Typed(const QString& text)
{
    return [text](QWidget* w)
    {
        std::vector<QEvent*> out;
        for (QChar c : text)
            for (QEvent* e : Key(c.toLatin1(), QString(c))(w))
                out.push_back(e);
        return out;
    };
}

Action Wheel(int steps)
{
    return [steps](QWidget* w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        return std::vector<QEvent*>{new QWheelEvent(at, w->mapToGlobal(at.toPoint()), QPoint(),
                                                    QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                                                    Qt::NoScrollPhase, false)};
    };
}

Action LeftClick()
{
    return [](QWidget* w)
    {
        // Near the left edge, where a check box has its box.
        const QPoint at(10, w->height() / 2);
        return std::vector<QEvent*>{new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier),
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier)};
    };
}

Action Repeated(const Action& a, int times)
{
    return [a, times](QWidget* w)
    {
        std::vector<QEvent*> out;
        for (int i = 0; i < times; ++i)
            for (QEvent* e : a(w))
                out.push_back(e);
        return out;
    };
}

void SendNow(QWidget* w, const Action& a)
{
    for (QEvent* e : a(w))
    {
        QCoreApplication::sendEvent(w, e);
        delete e;
    }
}

// Delivers input while the device is still answering: on the first write
// request that reaches it, the device thread posts the events, and the host
// takes them up between the chunks of that very write. No timing is
// involved: the events are queued before the reply leaves the device.
class CInputDuringWrite
{
  public:
    explicit CInputDuringWrite(CSimDevice& dev) : m_dev(dev) {}
    ~CInputDuringWrite() { m_dev.setRequestHook(nullptr); }

    // Each (widget, action) pair in order, once.
    void arm(std::vector<std::pair<QWidget*, Action>> input)
    {
        m_boDone = false;
        m_dev.setRequestHook(
            [this, input](const SSimRequest& r)
            {
                if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != PACKET_CMD_FLASH_WRITE ||
                    m_boDone.exchange(true))
                    return;
                for (const auto& p : input)
                    for (QEvent* e : p.second(p.first))
                        QCoreApplication::postEvent(p.first, e);
            });
    }
    bool delivered() const { return m_boDone; }

  private:
    CSimDevice& m_dev;
    std::atomic<bool> m_boDone{false};
};
} // namespace

class EditorInput : public CMidiEditorTest
{
  protected:
    void TearDown() override
    {
        if (dev)
            dev->setRequestHook(nullptr);
        other.reset();
        irbox.reset();
        mic.reset();
        box.reset();
        IRBox::set_poll_period(0);
        CMidiEditorTest::TearDown();
    }

    QObject* editorUnderTest() const override
    {
        if (other)
            return other.get();
        return irbox ? static_cast<QObject*>(irbox.get()) : static_cast<QObject*>(mic.get());
    }

    // A new device of the name, every editor of the one before gone.
    void reopen(const std::string& name)
    {
        other.reset();
        irbox.reset();
        box.reset();
        openDevice(name);
    }

    void openIRBox()
    {
        IRBox::set_poll_period(TIMER_OFF_MS);
        reopen("ZENTRA-R");
        box.reset(new CSimIRBox(*dev));
        const std::vector<uint8_t> preset(CSimIRBox::PRESET_SIZE, 0);
        for (int n = 0; n < int(CSimIRBox::SLOTS); ++n)
            box->setSlot(n, preset);
        box->changePreset(0);
        irbox.reset(new IRBox(link.get()));
        irbox->show();
        dev->clearLog();
    }

    void openMic()
    {
        dev.reset(new CSimDevice("Mic"));
        dev->setName("Micphone");
        dev->setMemory(MIC_AREA, 0, {0xFD, 0x02, 12, 0x09, 0x01, 0x00}); // volume 12
        link.reset(new CUSBConnect());
        ASSERT_TRUE(link->open(PortOf(*dev)));
        mic.reset(new MicPhone(link.get()));
        mic->show();
        dev->clearLog();
    }

    // The one-byte writes that reached the microphone, as values.
    std::vector<int> micWrites() const
    {
        std::vector<int> out;
        for (const SSimRequest& r : dev->packets(PACKET_CMD_FLASH_WRITE))
        {
            EXPECT_EQ(r.addr, MIC_VOLUME_AT);
            out.push_back(r.data.empty() ? -1 : r.data[0]);
        }
        return out;
    }

    static SWrite refresh(int code) { return SWrite{AREA_DATA, REFRESH, {uint8_t(code)}}; }

    std::unique_ptr<CSimIRBox> box;
    std::unique_ptr<IRBox> irbox;
    std::unique_ptr<MicPhone> mic;
    std::unique_ptr<CDeviceEditorBase> other;
};

// Text typed into a value box while the write of its first keystroke runs
// ends on the device as typed: each value goes out once its keys have
// reached the box, the data and refresh of one edit never interleave with
// another's, and a click on a switch meanwhile is acted on after them.
TEST_F(EditorInput, TextTypedDuringALiveWriteReachesTheDevice)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        const char* box;
        const char* idle;   // typed with the editor idle; its last key starts a write
        const char* during; // typed while that write runs
        bool click;         // the low-shelf switch is clicked after the text
        std::vector<SWrite> expect;
        // clang-format off
    } cases[] = {
        {"gain 3.5", "m_eq1Db", "3", ".5", false,
         {{AREA_DATA, PEAK1_GAIN_AT, {30}}, refresh(2), {AREA_DATA, PEAK1_GAIN_AT, {35}}, refresh(2)}},
        {"frequency 2500", "m_eq1Hz", "250", "0", false,
         {{AREA_DATA, PEAK1_FREQ_AT, {0xFA, 0x00}}, refresh(2), {AREA_DATA, PEAK1_FREQ_AT, {0xC4, 0x09}}, refresh(2)}},
        {"gain -7.5 and a click", "m_eq1Db", "-7", ".5", true,
         {{AREA_DATA, PEAK1_GAIN_AT, {0xBA}}, refresh(2), {AREA_DATA, PEAK1_GAIN_AT, {0xB5}}, refresh(2),
          {AREA_DATA, LOW_SHELF_ON_AT, {1}}, refresh(2)}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openIRBox();
        auto* box = child<QAbstractSpinBox>(c.box);
        auto* lowShelf = child<QCheckBox>("m_eqLsEn");
        ASSERT_FALSE(lowShelf->isChecked());
        CInputDuringWrite input(*dev);
        std::vector<std::pair<QWidget*, Action>> during = {{box, Typed(c.during)}};
        if (c.click)
            during.push_back({lowShelf, LeftClick()});
        input.arm(during);
        box->selectAll();
        SendNow(box, Typed(c.idle));
        ASSERT_TRUE(input.delivered()) << "the last idle key started a write";
        EXPECT_TRUE(WaitFor([&] { return transfers(REFRESH).size() >= c.expect.size(); }));
        EXPECT_FALSE(irbox->is_operation_running());
        EXPECT_EQ(transfers(REFRESH), c.expect);
        EXPECT_EQ(box->text(), QString(c.idle) + c.during);
        EXPECT_EQ(lowShelf->isChecked(), c.click);
        EXPECT_EQ(prompts().messageCount(), 0);
        irbox.reset();
    }
}

// Ten quick steps of a dial, by key or by wheel, of which nine arrive while
// the first one's write runs: the dial steps ten times and the device sees
// each step once, in order, one write after the other.
TEST_F(EditorInput, RepeatedStepsDuringAWriteAllTakeEffect)
{
    CInstantWaits instant;
    openMic();
    QDial* volume = mic->findChild<QDial*>("m_hpvol");
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->value(), 12);
    const struct
    {
        const char* name;
        Action step;
        std::vector<int> expect;
    } cases[] = {
        {"Down key", Key(Qt::Key_Down), {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {"wheel up", Wheel(1), {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        CInputDuringWrite input(*dev);
        input.arm({{volume, Repeated(c.step, 9)}});
        SendNow(volume, c.step);
        ASSERT_TRUE(input.delivered());
        EXPECT_TRUE(WaitFor([&] { return micWrites().size() >= c.expect.size(); }));
        EXPECT_FALSE(mic->is_operation_running());
        EXPECT_EQ(micWrites(), c.expect);
        EXPECT_EQ(volume->value(), c.expect.back());
        EXPECT_EQ(dev->memory(MIC_AREA, MIC_VOLUME_AT, 1), std::vector<uint8_t>{uint8_t(c.expect.back())});
    }
}

// Enter in a value box commits its value, as Tab would: no push button is
// the dialog's default, nothing is pressed, no file dialog opens, and the
// value reaches the device once.
TEST_F(EditorInput, EnterInAValueBoxPressesNoButton)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        std::function<void()> open;
        const char* box;
        int key; // changes the box's value
        std::vector<SWrite> expect;
        // clang-format off
    } cases[] = {
        {"IR box", [this]() { openIRBox(); }, "m_eq1Hz", Qt::Key_Up,
         {{AREA_DATA, PEAK1_FREQ_AT, {31, 0}}, refresh(2)}},
        {"extended foot controller",
         [this]()
         {
             reopen("FootCtrlPlus");
             dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0, std::vector<uint8_t>(23646, 0));
             other.reset(new FootCtrlPlusDlg(link.get()));
         },
         "m_customModeB", Qt::Key_Down, {{FLASH_TYPE_CTRL_PANEL, 6, {1}}}},
        {"control surface",
         [this]()
         {
             reopen("DRX-Mixer");
             dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0, {3}); // the fourth preset
             dev->setMemory(FLASH_TYPE_DATA, 0, std::vector<uint8_t>(sizeof(TSurfacePresets), 0));
             other.reset(new DrxMixer(link.get()));
         },
         "sp_slider5", Qt::Key_Up, {{FLASH_TYPE_DATA, 12355, {1}}}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.open();
        auto* editor = static_cast<QDialog*>(editorUnderTest());
        editor->show();
        QCoreApplication::processEvents();
        for (QPushButton* b : editor->findChildren<QPushButton*>())
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
        QWidget* box = child<QWidget>(c.box);
        box->setFocus();
        dev->clearLog();
        prompts().reset();
        SendNow(box, Key(c.key));
        EXPECT_EQ(writes(), c.expect);
        for (int key : {Qt::Key_Return, Qt::Key_Enter})
            SendNow(box, Key(key, "\r"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(prompts().prompts().empty()) << "nothing was pressed";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(writes(), c.expect) << "Enter sends the value no second time";
        EXPECT_TRUE(editor->isVisible());
        other.reset();
        irbox.reset();
    }
}
