// Input that reaches an editor while one of its device exchanges runs, put
// into the window system's queue as the platform puts it there. During a
// short exchange Qt keeps it and delivers it afterwards, in order, each key
// and click going where the focus and the pointer are by then; a long
// operation greys the editor and drops it; input meant for a device that
// went away, or for an editor that has closed, never becomes an edit. The
// timing comes from the simulated device: input is queued from its request
// hook, while the host waits for the reply.
#include "support/MidiEditorFixture.h"
#include "support/SimIRBox.h"
#include "support/WidgetTestUtil.h"
#include "support/WindowInput.h"

#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"
#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/MicPhone/MicPhone.h"
#include "UI/Dialog/TambletVey/TambletVey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr uint8_t AREA_DATA = CSimIRBox::AREA_DATA;
constexpr uint32_t REFRESH = CSimIRBox::REFRESH_ADDR;
constexpr uint32_t EQ_AT = 7168;
constexpr uint32_t PEAK3_ON_AT = EQ_AT + EQ_SECTION_PEAK1 + 2;
constexpr uint32_t PEAK1_GAIN_AT = EQ_AT + 14;
constexpr uint32_t PEAK2_GAIN_AT = EQ_AT + 15;
constexpr uint32_t PEAK1_FREQ_AT = EQ_AT + 22;
constexpr uint32_t PEAK2_FREQ_AT = EQ_AT + 24;
constexpr uint32_t LOW_SHELF_ON_AT = EQ_AT + EQ_SECTION_LS;
constexpr uint8_t MIC_AREA = FLASH_TYPE_CTRL_PANEL;
constexpr uint32_t MIC_VOLUME_AT = 2;

typedef CWindowInput In;

// A preset of the box as the factory leaves it: the EQ at its defaults
// (peak 1 at 100 Hz, no gain), every value inside its range, so that what
// the editor shows is what the device holds.
std::vector<uint8_t> DefaultPreset()
{
    SIRBoxPreset p;
    std::memset(&p, 0, sizeof(p));
    InitCabHeader(p.cab, CAB_LENGTH_CODE_2048);
    ResetEqBlock(p.eq);
    const BYTE* b = reinterpret_cast<const BYTE*>(&p);
    return std::vector<uint8_t>(b, b + sizeof(p));
}

std::vector<uint8_t> Word(int v)
{
    return {uint8_t(v & 0xFF), uint8_t(v >> 8)};
}

// Everything the window system holds is delivered now, and what it set off
// (posted closes, deferred deletions) has run: whatever the input was going
// to do has been done.
void DrainInput()
{
    for (int i = 0; i < 3; ++i)
    {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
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
        mic.reset();
        box.reset();
        openDevice(name);
    }

    // The editor on screen and the active window, as the user has it.
    static void activate(QWidget* editor)
    {
        editor->show();
        editor->activateWindow();
        QApplication::setActiveWindow(editor);
        EXPECT_TRUE(WaitFor([editor] { return editor->isActiveWindow(); }));
    }

    // Focus in the box with its text selected, as Tab leaves it.
    static void focusAll(QAbstractSpinBox* box)
    {
        box->setFocus(Qt::TabFocusReason);
        box->selectAll();
        ASSERT_EQ(QApplication::focusWidget(), box);
    }

    void openIRBox()
    {
        IRBox::set_poll_period(TIMER_OFF_MS);
        reopen("ZENTRA-R");
        box.reset(new CSimIRBox(*dev));
        for (int n = 0; n < int(CSimIRBox::SLOTS); ++n)
            box->setSlot(n, DefaultPreset());
        box->changePreset(0);
        irbox.reset(new IRBox(link.get()));
        activate(irbox.get());
        dev->clearLog();
        prompts().reset();
    }

    // A device of an IR editor, identified by its chip.
    void openChip(DWORD chip)
    {
        other.reset();
        irbox.reset();
        mic.reset();
        box.reset();
        link.reset();
        dev.reset(new CSimDevice("Chip Device"));
        dev->setName("Gizmo");
        dev->setHardwareInfo(0x010203, chip, 0x7E000, 0x40000);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        dev->clearLog();
    }

    void openMic()
    {
        reopen("Micphone");
        dev->setMemory(MIC_AREA, 0, {0xFD, 0x02, 12, 0x09, 0x01, 0x00}); // volume 12
        mic.reset(new MicPhone(link.get()));
        activate(mic.get());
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

    // The values written to one field of the box's edit buffer, in order.
    std::vector<std::vector<uint8_t>> writesAt(uint32_t addr) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const SWrite& w : transfers(REFRESH))
            if (w.area == AREA_DATA && w.addr == addr)
                out.push_back(w.data);
        return out;
    }

    // Bytes of the box's live preset (its edit buffer).
    std::vector<uint8_t> deviceBytes(uint32_t addr, uint32_t len) const
    {
        const std::vector<uint8_t> live = box->live();
        return std::vector<uint8_t>(live.begin() + addr, live.begin() + addr + len);
    }

    static SWrite refresh(int code) { return SWrite{AREA_DATA, REFRESH, {uint8_t(code)}}; }

    std::unique_ptr<CSimIRBox> box;
    std::unique_ptr<IRBox> irbox;
    std::unique_ptr<MicPhone> mic;
    std::unique_ptr<CDeviceEditorBase> other;
};

// The link's pumps between chunks leave a key in the window system's queue;
// once the exchange is over the event loop delivers it by itself, with no
// other event arriving to wake it.
TEST_F(EditorInput, HeldInputReachesTheEventLoopAfterAnExchange)
{
    // A check box: no blinking cursor whose timer would wake the loop anyway.
    QWidget window;
    auto* box = new QCheckBox("on", &window);
    activate(&window);
    box->setFocus();
    DrainInput();
    In::send(In::key(box, Qt::Key_Space, Qt::NoModifier, " "));
    ZERE::PeekAndPump();
    EXPECT_FALSE(box->isChecked()) << "held during the exchange";
    QEventLoop loop;
    QObject::connect(box, &QCheckBox::toggled, &loop, &QEventLoop::quit);
    QTimer budget;
    budget.setSingleShot(true);
    QObject::connect(&budget, &QTimer::timeout, &loop, &QEventLoop::quit);
    budget.start(TEST_BUDGET_MS);
    loop.exec();
    EXPECT_TRUE(box->isChecked());
}

// Text typed into a value box while the write of its first keystroke runs
// arrives whole: each value goes out once its keys have reached the box, the
// data and refresh of one edit never interleave with another's, a Tab moves
// on to the next box before the keys behind it are taken, and a click
// meanwhile is acted on after the keys that came before it. A frequency box
// sends its text on Return: the second entry, typed whole during the first
// one's write, goes out once.
TEST_F(EditorInput, TextTypedDuringALiveWriteArrivesWhole)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        const char* box;
        const char* idle;   // typed with the editor idle; starts a write
        const char* during; // typed while that write runs
        bool enter;         // a Return after each of the two texts
        bool tab;           // a Tab before the text typed during the write
        bool click;         // the low-shelf switch is clicked at the end
        std::vector<SWrite> expect;
        const char* focus; // the box with the focus in the end
        const char* text;  // ... and its text
        // clang-format off
    } cases[] = {
        {"gain 3.5", "m_eq1Db", "3", ".5", false, false, false,
         {{AREA_DATA, PEAK1_GAIN_AT, {30}}, refresh(2), {AREA_DATA, PEAK1_GAIN_AT, {35}}, refresh(2)},
         "m_eq1Db", "3.5"},
        {"frequency 250, then 2500", "m_eq1Hz", "250", "2500", true, false, false,
         {{AREA_DATA, PEAK1_FREQ_AT, Word(250)}, refresh(2), {AREA_DATA, PEAK1_FREQ_AT, Word(2500)}, refresh(2)},
         "m_eq1Hz", "2500"},
        {"gain -7.5 and a click", "m_eq1Db", "-7", ".5", false, false, true,
         {{AREA_DATA, PEAK1_GAIN_AT, {0xBA}}, refresh(2), {AREA_DATA, PEAK1_GAIN_AT, {0xB5}}, refresh(2),
          {AREA_DATA, LOW_SHELF_ON_AT, {1}}, refresh(2)},
         "m_eqLsEn", nullptr},
        {"1, Tab, 2", "m_eq1Db", "1", "2", false, true, false,
         {{AREA_DATA, PEAK1_GAIN_AT, {10}}, refresh(2), {AREA_DATA, PEAK2_GAIN_AT, {20}}, refresh(2)},
         "m_eq2Db", "2"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openIRBox();
        auto* box = child<QAbstractSpinBox>(c.box);
        auto* lowShelf = child<QCheckBox>("m_eqLsEn");
        ASSERT_FALSE(lowShelf->isChecked());
        focusAll(box);
        const TWindowInput enter =
            c.enter ? In::key(box, Qt::Key_Return, Qt::NoModifier, "\r") : TWindowInput();
        TWindowInput during;
        if (c.tab)
            In::append(during, In::key(box, Qt::Key_Tab));
        In::append(during, In::typed(box, c.during));
        In::append(during, enter);
        if (c.click)
            In::append(during, In::click(lowShelf, QPoint(10, lowShelf->height() / 2)));
        CInputDuringRequest input(*dev);
        input.arm(during);
        TWindowInput idle = In::typed(box, c.idle);
        In::append(idle, enter);
        In::send(idle);
        EXPECT_TRUE(WaitFor([&] { return transfers(REFRESH).size() >= c.expect.size(); }));
        ASSERT_TRUE(input.delivered()) << "the idle keys started a write";
        DrainInput();
        EXPECT_FALSE(irbox->is_operation_running());
        EXPECT_EQ(transfers(REFRESH), c.expect);
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(c.focus));
        if (c.text)
        {
            EXPECT_EQ(child<QAbstractSpinBox>(c.focus)->text(), c.text);
        }
        EXPECT_EQ(lowShelf->isChecked(), c.click);
        // The device holds what the boxes show.
        for (const SWrite& w : c.expect)
        {
            if (w.addr == REFRESH)
                continue;
            EXPECT_EQ(deviceBytes(w.addr, uint32_t(w.data.size())), writesAt(w.addr).back());
        }
        EXPECT_EQ(prompts().messageCount(), 0);
        irbox.reset();
    }
}

// A click into box A, Ctrl+A, "2501" and a click on box B or on a button,
// all while a slow write runs: the keys go to A (the click has moved the
// focus there before they are taken), the device gets 2501 for A, once, as
// the second click takes the focus away, and what that click asks for
// happens after.
TEST_F(EditorInput, ClickTypeAndClickAwayDuringAWrite)
{
    CInstantWaits instant;
    QTemporaryDir tmp;
    // An EQ file whose peak 1 sits at 1234 Hz.
    SIRBoxEqBlock eq;
    ResetEqBlock(eq);
    eq.peakFreq[0] = 1234;
    const QString eqFile = tmp.filePath("peak.ieq");
    {
        QFile f(eqFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(&eq), sizeof(eq)), qint64(sizeof(eq)));
    }
    const struct
    {
        const char* name;
        const char* second; // clicked last
        int finalFreq;      // the device's peak 1 frequency in the end
        const char* focus;
        bool asksForFile; // the second click opens a file dialog
        QStringList messages;
    } cases[] = {
        {"box B", "m_eq2Hz", 2501, "m_eq2Hz", false, {}},
        {"Import current EQ", "m_importEQ", 1234, "m_importEQ", true, {"Import success!"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openIRBox();
        auto* a = child<QSpinBox>("m_eq1Hz");
        auto* peak3 = child<QCheckBox>("m_eq3En");
        QWidget* second = child<QWidget>(c.second);
        if (c.asksForFile)
            prompts().answerFile(eqFile);
        TWindowInput during = In::click(a);
        In::append(during, In::key(a, Qt::Key_A, Qt::ControlModifier));
        In::append(during, In::typed(a, "2501"));
        In::append(during, In::click(second));
        CInputDuringRequest input(*dev);
        input.arm(during);
        // The write that the rest arrives during: a click on an enable box.
        In::send(In::click(peak3, QPoint(10, peak3->height() / 2)));
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == second; }));
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_EQ(writesAt(PEAK3_ON_AT), (std::vector<std::vector<uint8_t>>{{1}}));
        // The frequency typed went out whole, and before the second click
        // acted.
        EXPECT_EQ(writesAt(PEAK1_FREQ_AT), (std::vector<std::vector<uint8_t>>{Word(2501)}));
        EXPECT_EQ(a->value(), c.finalFreq);
        EXPECT_EQ(deviceBytes(PEAK1_FREQ_AT, 2), Word(c.finalFreq));
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(c.focus));
        EXPECT_EQ(prompts().messages(), c.messages);
        irbox.reset();
    }
}

// Steps, Esc and more steps, the first step's write still running: the steps
// before the Esc go out in order, the editor closes, and nothing is written
// after it was hidden (Qt still hands the held keys to the hidden window).
TEST_F(EditorInput, StepsBehindAnEscAreNotWritten)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        std::function<void()> open;
        const char* control;
        int key;
        std::function<std::vector<int>()> written; // the values, in order
        std::vector<int> expect;
    } cases[] = {
        {"IR box frequency",
         [this] { openIRBox(); },
         "m_eq1Hz",
         Qt::Key_Up,
         [this]
         {
             std::vector<int> out;
             for (const auto& w : writesAt(PEAK1_FREQ_AT))
                 out.push_back(w[0] | (w[1] << 8));
             return out;
         },
         {101, 102, 103}},
        {"microphone volume",
         [this] { openMic(); },
         "m_hpvol",
         Qt::Key_Down,
         [this] { return micWrites(); },
         {11, 10, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.open();
        auto* editor = static_cast<QDialog*>(editorUnderTest());
        QWidget* control = child<QWidget>(c.control);
        control->setFocus(Qt::TabFocusReason);
        const TWindowInput step = In::key(control, c.key);
        TWindowInput during = In::repeated(step, 2);
        In::append(during, In::key(control, Qt::Key_Escape));
        In::append(during, In::repeated(step, 3));
        CInputDuringRequest input(*dev);
        input.arm(during);
        In::send(step);
        EXPECT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_EQ(c.written(), c.expect);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}

// A frequency typed into a band's box goes to the device once, when Return
// commits it: one write and one refresh per Return, none for the values the
// digits pass through on the way (123 Hz before 1234 Hz) and none for a
// Return that changes nothing. A step of the box goes out at once, and an
// entry typed while another write runs goes out whole after it.
TEST_F(EditorInput, ReturnInAFrequencyBoxSendsTheEntryOnce)
{
    CInstantWaits instant;
    typedef std::function<TWindowInput(QWidget*)> Keys;
    const auto entry = [](const char* text) -> Keys
    {
        return [text](QWidget* w)
        {
            TWindowInput in = In::typed(w, text);
            In::append(in, In::key(w, Qt::Key_Return, Qt::NoModifier, "\r"));
            return in;
        };
    };
    const auto keys = [](std::vector<int> list) -> Keys
    {
        return [list](QWidget* w)
        {
            TWindowInput in;
            for (int k : list)
                In::append(in, In::key(w, k, Qt::NoModifier, k == Qt::Key_Return ? "\r" : ""));
            return in;
        };
    };
    const auto both = [](Keys a, Keys b) -> Keys
    {
        return [a, b](QWidget* w)
        {
            TWindowInput in = a(w);
            In::append(in, b(w));
            return in;
        };
    };
    const auto freq = [](uint32_t at, int hz) { return SWrite{AREA_DATA, at, Word(hz)}; };
    const uint32_t HP_AT = EQ_AT + 38;
    const uint32_t HS_AT = EQ_AT + 34;
    const uint32_t LP_AT = EQ_AT + 36;
    const struct
    {
        const char* name;
        const char* box;
        uint32_t at; // the box's two bytes
        Keys idle;   // typed with the editor idle
        Keys during; // typed while the first write runs, or none
        std::vector<SWrite> expect;
        int value; // the box and the device in the end
        // clang-format off
    } cases[] = {
        {"peak 1: 1234", "m_eq1Hz", PEAK1_FREQ_AT, entry("1234"), nullptr,
         {freq(PEAK1_FREQ_AT, 1234), refresh(2)}, 1234},
        {"high-pass: 45", "m_eqHpHz", HP_AT, entry("45"), nullptr, {freq(HP_AT, 45), refresh(2)}, 45},
        {"low-pass: two entries", "m_eqLpHz", LP_AT, both(entry("9000"), entry("12500")), nullptr,
         {freq(LP_AT, 9000), refresh(2), freq(LP_AT, 12500), refresh(2)}, 12500},
        {"high shelf: a step, then Return", "m_eqHsHz", HS_AT, keys({Qt::Key_Down, Qt::Key_Return}), nullptr,
         {freq(HS_AT, 11999), refresh(2)}, 11999},
        {"peak 2: Return alone", "m_eq2Hz", PEAK2_FREQ_AT, keys({Qt::Key_Return}), nullptr, {}, 400},
        {"peak 2: typed during a step's write", "m_eq2Hz", PEAK2_FREQ_AT, keys({Qt::Key_Up}), entry("2345"),
         {freq(PEAK2_FREQ_AT, 401), refresh(2), freq(PEAK2_FREQ_AT, 2345), refresh(2)}, 2345},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openIRBox();
        auto* box = child<QSpinBox>(c.box);
        focusAll(box);
        CInputDuringRequest input(*dev);
        if (c.during)
            input.arm(c.during(box));
        In::send(c.idle(box));
        EXPECT_TRUE(WaitFor([&] { return transfers(REFRESH).size() >= c.expect.size(); }));
        if (c.during)
        {
            ASSERT_TRUE(input.delivered());
        }
        DrainInput();
        EXPECT_EQ(transfers(REFRESH), c.expect);
        EXPECT_EQ(box->value(), c.value);
        EXPECT_EQ(deviceBytes(c.at, 2), Word(c.value));
        EXPECT_EQ(prompts().messageCount(), 0);
        irbox.reset();
    }
}

// A click on another box during a long operation (the IR box's Save To and
// its export, the effect panel's Save) is dropped whole: the clicked box
// keeps its value and does not take the focus, so an Up typed once the
// operation is over steps the box that had the focus before.
TEST_F(EditorInput, AClickDuringALongOperationMovesNoFocus)
{
    CInstantWaits instant;
    QTemporaryDir tmp;
    const struct
    {
        const char* name;
        std::function<void()> open;
        const char* focused;
        const char* clicked;
        std::function<void()> run; // starts the operation
        uint8_t cmd;               // the request during which the click comes
        qint64 addr;
        const char* message; // the operation's own
    } cases[] = {
        {"IR box Save To", [this] { openIRBox(); }, "m_eq1Hz", "m_eq2Hz",
         [this]
         {
             AnswerNameEntry("Kept", 5);
             child<QPushButton>("m_saveIrAndEq")->click();
         },
         PACKET_CMD_FLASH_WRITE, 0, "Save successfully!"},
        {"IR box export", [this] { openIRBox(); }, "m_eq1Hz", "m_eq2Hz",
         [&]
         {
             prompts().answerFile(tmp.filePath("all.aibx"));
             child<QPushButton>("m_exportAllPreset")->click();
         },
         PACKET_CMD_FLASH_READ, qint64(CSimIRBox::STORE_ADDR), "Export success!"},
        {"effect panel Save",
         [this]
         {
             openChip(20230);
             dev->setMemory(FLASH_TYPE_DATA, 0, std::vector<uint8_t>(48, 5));
             other.reset(new CTambletVeyIREditDlg(link.get()));
             activate(other.get());
         },
         "volumeFine", "mixFine", [this] { child<QAbstractButton>("btnSaveEffet")->click(); },
         PACKET_CMD_FLASH_WRITE, 0, "Successful!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.open();
        auto* editor = static_cast<CDeviceEditorBase*>(editorUnderTest());
        auto* focused = child<QSpinBox>(c.focused);
        auto* clicked = child<QSpinBox>(c.clicked);
        focusAll(focused);
        const int focusedBefore = focused->value();
        const int clickedBefore = clicked->value();
        CInputDuringRequest input(*dev);
        input.arm(In::click(clicked), c.cmd, c.addr);
        prompts().reset();
        c.run();
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_EQ(prompts().messages(), QStringList{c.message});
        EXPECT_FALSE(editor->is_operation_running());
        // The window is active again, as a window manager leaves it once the
        // operation's boxes have gone.
        activate(editor);
        EXPECT_EQ(QApplication::focusWidget(), focused);
        In::send(In::key(focused, Qt::Key_Up));
        EXPECT_TRUE(WaitFor([&] { return focused->value() == focusedBefore + 1; }));
        DrainInput();
        EXPECT_EQ(clicked->value(), clickedBefore);
        EXPECT_EQ(QApplication::focusWidget(), focused);
        other.reset();
        irbox.reset();
    }
}

// A short exchange that runs while a prompt is up (the IR box polls its
// device every second) holds the answer to the prompt and whatever the user
// does next; Qt hands them on together once it is over. What came after the
// answer was made while the prompt still stood over the editor, as if the
// editor were blocked: it is dropped whether the prompt was confirmed (a long
// operation starts) or cancelled. A clicked box takes no focus, a clicked
// switch and a turned wheel change nothing and send nothing, and an Up typed
// afterwards steps the box that had the focus before.
TEST_F(EditorInput, InputHeldBehindAPromptsAnswerIsDropped)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        const char* answer; // the name entry's button
        const char* clicked;
        bool wheel; // and a wheel turned over the peak 2 gain
        std::vector<int> stored;
        QStringList messages;
    } cases[] = {
        {"confirmed, a box clicked", "confirm", "m_eq2Hz", false, {5}, {"Save successfully!"}},
        {"confirmed, a switch clicked and a wheel", "confirm", "m_eq3En", true, {5}, {"Save successfully!"}},
        {"cancelled, a box clicked", "cancel", "m_eq2Hz", false, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openIRBox();
        auto* focused = child<QSpinBox>("m_eq1Hz");
        auto* box2 = child<QSpinBox>("m_eq2Hz");
        auto* peak3 = child<QCheckBox>("m_eq3En");
        auto* gain = child<QDoubleSpinBox>("m_eq2Db");
        focusAll(focused);
        CInputDuringRequest input(*dev);
        bool asked = false;
        QTimer::singleShot(0,
                           [&]
                           {
                               auto* ask = qobject_cast<InputAsciiDialog*>(QApplication::activeModalWidget());
                               ASSERT_NE(ask, nullptr);
                               asked = true;
                               ask->findChild<QLineEdit*>()->setText("Kept");
                               ask->findChild<QComboBox*>("m_comboxBank_save")->setCurrentIndex(5);
                               QPushButton* answer = ButtonWithText(ask, c.answer);
                               if (answer == nullptr)
                               {
                                   ADD_FAILURE() << "no button " << c.answer;
                                   ask->reject();
                                   return;
                               }
                               QWidget* clicked = child<QWidget>(c.clicked);
                               TWindowInput held = In::click(answer);
                               In::append(held, In::click(clicked, QPoint(10, clicked->height() / 2)));
                               if (c.wheel)
                                   In::append(held, In::wheel(gain, 2));
                               // The answer and the rest come while the poll
                               // waits for the device's reply.
                               input.arm(held, PACKET_CMD_FLASH_READ, CSimIRBox::CURRENT_ADDR);
                               irbox->poll_tick();
                           });
        child<QPushButton>("m_saveIrAndEq")->click();
        ASSERT_TRUE(asked);
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the prompt was answered";
        EXPECT_FALSE(irbox->is_operation_running());
        EXPECT_EQ(box->storedSlots(), c.stored);
        EXPECT_EQ(prompts().messages(), c.messages);
        EXPECT_TRUE(writesAt(PEAK3_ON_AT).empty());
        EXPECT_TRUE(writesAt(PEAK2_GAIN_AT).empty());
        EXPECT_FALSE(peak3->isChecked());
        EXPECT_EQ(gain->value(), 0.0);
        activate(irbox.get());
        EXPECT_EQ(QApplication::focusWidget(), focused);
        In::send(In::key(focused, Qt::Key_Up));
        EXPECT_TRUE(WaitFor([&] { return focused->value() == 101; }));
        DrainInput();
        EXPECT_EQ(box2->value(), 400);
        EXPECT_EQ(QApplication::focusWidget(), focused);
        irbox.reset();
    }
}

// Input held while the device goes away (its ports vanish during a write,
// before the launcher has closed the link): the write's failure is said
// once, none of the held keys, steps or clicks becomes an edit of the view
// or a request, nothing under the disconnection mask takes input, and once
// the device is back the view shows what the device holds.
TEST_F(EditorInput, InputWhileTheDeviceGoesIsNotApplied)
{
    CInstantWaits instant;
    openIRBox();
    auto* freq = child<QSpinBox>("m_eq1Hz");
    auto* peak3 = child<QCheckBox>("m_eq3En");
    auto* gain = child<QDoubleSpinBox>("m_eq2Db");
    focusAll(freq);
    ASSERT_EQ(freq->value(), 100);

    TWindowInput during = In::repeated(In::key(freq, Qt::Key_Up), 6);
    In::append(during, In::typed(freq, "45"));
    In::append(during, In::click(peak3, QPoint(10, peak3->height() / 2)));
    In::append(during, In::wheel(gain, 2));
    dev->injectFault({SSimFault::DISAPPEAR, PACKET_CMD_FLASH_WRITE});
    CInputDuringRequest input(*dev);
    // The watcher sees the ports go as the device leaves.
    input.arm(during, PACKET_CMD_FLASH_WRITE, -1, [this] { link->signal_device_gone(); });
    In::send(In::key(freq, Qt::Key_Up));
    EXPECT_TRUE(WaitFor([&] { return prompts().messageCount() > 0 && !irbox->is_operation_running(); }));
    ASSERT_TRUE(input.delivered());
    DrainInput();
    EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
    EXPECT_EQ(dev->packets(PACKET_CMD_FLASH_WRITE).size(), 1u) << "only the write that failed";
    EXPECT_EQ(freq->value(), 101) << "the edit whose write failed, nothing held after it";
    EXPECT_FALSE(peak3->isChecked());
    EXPECT_EQ(gain->value(), 0.0);

    // The launcher closes the link and says so: the mask covers the editor,
    // and what is typed, clicked or turned under it goes nowhere.
    link->close();
    irbox->OnDeviceConnectStatusChanged(0);
    ASSERT_TRUE(child<QWidget>("m_connectMask")->isVisible());
    prompts().reset();
    TWindowInput masked = In::repeated(In::key(freq, Qt::Key_Up), 3);
    In::append(masked, In::click(peak3, QPoint(10, peak3->height() / 2)));
    In::append(masked, In::click(gain));
    In::append(masked, In::wheel(gain, 2));
    In::append(masked, In::typed(gain, "5"));
    In::send(masked);
    DrainInput();
    EXPECT_EQ(freq->value(), 101);
    EXPECT_FALSE(peak3->isChecked());
    EXPECT_EQ(gain->value(), 0.0);
    EXPECT_EQ(prompts().messageCount(), 0);

    // Whether the device kept the failed write or not, it is turned on the
    // device itself meanwhile. Plugged in again: the next poll shows the
    // device's preset, and edits reach the device again.
    std::vector<uint8_t> live = box->live();
    live[PEAK1_FREQ_AT] = 150;
    live[PEAK1_FREQ_AT + 1] = 0;
    box->setLive(live);
    dev->plug();
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    irbox->OnDeviceConnectStatusChanged(1);
    irbox->poll_tick();
    EXPECT_EQ(freq->value(), 150) << "the view equals the device";
    dev->clearLog();
    focusAll(freq);
    In::send(In::key(freq, Qt::Key_Up));
    EXPECT_TRUE(WaitFor([&] { return writesAt(PEAK1_FREQ_AT).size() == 1; }));
    EXPECT_EQ(deviceBytes(PEAK1_FREQ_AT, 2), Word(151));
    EXPECT_EQ(prompts().messageCount(), 0);
}

// "Export all preset" reads the whole preset store, some seconds on a real
// device: the editor is greyed meanwhile and keys, clicks and wheel steps
// that come then are dropped, not applied when it ends; the focus is where
// it was. An Esc among them is dropped with them: the editor stays open.
TEST_F(EditorInput, InputDuringTheExportIsDropped)
{
    CInstantWaits instant;
    QTemporaryDir tmp;
    const struct
    {
        const char* name;
        bool esc;
    } cases[] = {{"keys and clicks", false}, {"and an Esc", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openIRBox();
        auto* freq = child<QSpinBox>("m_eq1Hz");
        auto* peak3 = child<QCheckBox>("m_eq3En");
        auto* gain = child<QDoubleSpinBox>("m_eq2Db");
        focusAll(freq);
        TWindowInput during = In::repeated(In::key(freq, Qt::Key_Up), 3);
        In::append(during, In::typed(freq, "5"));
        In::append(during, In::click(peak3, QPoint(10, peak3->height() / 2)));
        In::append(during, In::wheel(gain, 3));
        In::append(during, In::click(child<QWidget>("m_importEQ")));
        if (c.esc)
            In::append(during, In::key(freq, Qt::Key_Escape));
        CInputDuringRequest input(*dev);
        input.arm(during, PACKET_CMD_FLASH_READ, CSimIRBox::STORE_ADDR);
        // The state between two chunks of the read, as the user sees it.
        bool greyedDuring = false;
        QTimer::singleShot(0, irbox.get(), [&] { greyedDuring = !irbox->isEnabled(); });
        const QString path = tmp.filePath(QString("all-%1.aibx").arg(int(c.esc)));
        prompts().answerFile(path);
        child<QPushButton>("m_exportAllPreset")->click();
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_TRUE(greyedDuring);
        EXPECT_EQ(prompts().messages(), QStringList{"Export success!"});
        EXPECT_EQ(prompts().prompts().size(), 2u) << "the export's file and its message, no other";
        EXPECT_EQ(QFileInfo(path).size(), qint64(CSimIRBox::STORE_SIZE));
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(freq->value(), 100);
        EXPECT_FALSE(peak3->isChecked());
        EXPECT_EQ(gain->value(), 0.0);
        EXPECT_TRUE(irbox->isVisible());
        EXPECT_TRUE(irbox->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), freq);
        irbox.reset();
    }
}

// Under the disconnection mask of any editor that has one, no control takes
// input, by key, click or wheel, not even the one that had the focus; the
// window still closes on Esc.
TEST_F(EditorInput, NothingUnderADisconnectionMaskTakesInput)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        std::function<void()> open;
        const char* control; // a spin box that has the focus
    } cases[] = {
        {"IR box", [this] { openIRBox(); }, "m_eq1Hz"},
        {"effect editor",
         [this]
         {
             openChip(20230);
             other.reset(new CTambletVeyIREditDlg(link.get()));
         },
         "volumeFine"},
        {"control surface",
         [this]
         {
             reopen("DRX-Mixer");
             dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0, {3});
             dev->setMemory(FLASH_TYPE_DATA, 0, std::vector<uint8_t>(sizeof(TSurfacePresets), 0));
             other.reset(new DrxMixer(link.get()));
         },
         "sp_slider5"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.open();
        auto* editor = static_cast<CDeviceEditorBase*>(editorUnderTest());
        activate(editor);
        auto* control = child<QSpinBox>(c.control);
        ASSERT_TRUE(control->isEnabled());
        control->setFocus(Qt::TabFocusReason);
        const int before = control->value();
        editor->OnDeviceConnectStatusChanged(0);
        dev->clearLog();
        prompts().reset();
        TWindowInput masked = In::repeated(In::key(control, Qt::Key_Up), 2);
        In::append(masked, In::typed(control, "7"));
        In::append(masked, In::wheel(control, 2));
        In::append(masked, In::click(control));
        In::send(masked);
        DrainInput();
        EXPECT_EQ(control->value(), before);
        EXPECT_TRUE(dev->requests().empty());
        EXPECT_EQ(prompts().messageCount(), 0);
        In::send(In::key(editor, Qt::Key_Escape));
        EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); })) << "Esc still closes";
        other.reset();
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
    QDial* volume = child<QDial>("m_hpvol");
    ASSERT_EQ(volume->value(), 12);
    volume->setFocus(Qt::TabFocusReason);
    const struct
    {
        const char* name;
        TWindowInput step;
        std::vector<int> expect;
    } cases[] = {
        {"Down key", In::key(volume, Qt::Key_Down), {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {"wheel up", In::wheel(volume, 1), {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        CInputDuringRequest input(*dev);
        input.arm(In::repeated(c.step, 9));
        In::send(c.step);
        EXPECT_TRUE(WaitFor([&] { return micWrites().size() >= c.expect.size(); }));
        ASSERT_TRUE(input.delivered());
        DrainInput();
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
         {{AREA_DATA, PEAK1_FREQ_AT, Word(101)}, refresh(2)}},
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
        activate(editor);
        for (QPushButton* b : editor->findChildren<QPushButton*>())
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
        QWidget* box = child<QWidget>(c.box);
        box->setFocus();
        dev->clearLog();
        prompts().reset();
        In::send(In::key(box, c.key));
        EXPECT_TRUE(WaitFor([&] { return writes() == c.expect; }));
        TWindowInput enter = In::key(box, Qt::Key_Return, Qt::NoModifier, "\r");
        In::append(enter, In::key(box, Qt::Key_Enter, Qt::KeypadModifier, "\r"));
        In::send(enter);
        DrainInput();
        EXPECT_TRUE(prompts().prompts().empty()) << "nothing was pressed";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(writes(), c.expect) << "Enter sends the value no second time";
        EXPECT_TRUE(editor->isVisible());
        other.reset();
        irbox.reset();
    }
}
