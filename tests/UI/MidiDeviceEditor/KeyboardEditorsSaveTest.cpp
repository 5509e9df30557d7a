// Save Config as the keyboard, mini keyboard and control-surface editors
// share it: what happens to the input that comes while the device stores.
#include "support/MidiEditorFixture.h"
#include "support/WidgetTestUtil.h"
#include "support/WindowInput.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace
{
// Spans of the two areas that hold every editor's blocks: the largest
// global block (the keyboard's 20 bytes) and the largest user block (the
// surface's presets).
constexpr uint32_t GLOBAL_SPAN = 64;
constexpr uint32_t USER_SPAN = SURFACE_PRESETS_SIZE;

template <class T> std::vector<uint8_t> RawOf(const T& image)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&image);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// Images with values inside every range the controls show, so that showing
// them writes nothing back.
void FillKeyboard(CSimDevice& dev)
{
    const SKeyboardGlobal g = {2, 1, 2, 12, 1, {0, 0xFF, 1, 2, 1, 60, 55, 1, 4, 0, 0, 120, 0, 0}};
    TKeyboardPresets presets;
    std::memset(&presets, 0, sizeof(presets));
    for (int n = 0; n < KEYBOARD_PRESET_COUNT; ++n)
    {
        SKeyboardPreset& p = presets[n];
        p.keybed = {BYTE(n), -1, qint8(n), 1, 127};
        for (int k = 0; k < KEYBOARD_KEY_COUNT; ++k)
            p.keys[k] = BYTE(48 + k);
        for (int k = 0; k < KEYBOARD_KNOB_COUNT; ++k)
            p.knob[k] = {BYTE(k % 4), 2, BYTE(n), BYTE(70 + k), 0, 127};
        for (int k = 0; k < KEYBOARD_PAD_COUNT; ++k)
            p.pad[k] = {BYTE(k % 5), 9, BYTE(36 + k), 1, 127, 200, 40, BYTE(10 * k)};
        const BYTE strips[] = {0, 0, 1, 0, 127, 0, 0, 64, 0, 127};
        std::memcpy(&p.pitchChannel, strips, sizeof(strips));
    }
    dev.setMemory(FLASH_TYPE_CTRL_PANEL, 0, RawOf(g));
    dev.setMemory(FLASH_TYPE_DATA, 0, RawOf(presets));
}

void FillMiniKeyboard(CSimDevice& dev)
{
    SMiniKeyboardGlobal g;
    std::memset(&g, 0, sizeof(g));
    g.keyCurve = 1;
    g.arp = SampleArpScale(120);
    SMiniKeyboardUser u;
    std::memset(&u, 0, sizeof(u));
    u.keybed_para = {3, -2, 5, 10, 120};
    u.btn_para = {BUTTON_MODE_CC_TOGGLE, 4, 0, 10, 127, {3, {0xF0, 0x0A, 0xF7}}};
    u.encoder_para = {0, 2, 1, 74, 0, 127};
    u.pitch_para = {2, 1};
    u.mod_para = {3, 2, 1, 5, 120};
    u.pedal_para = {1, 6, 11, 20, 100};
    dev.setMemory(FLASH_TYPE_CTRL_PANEL, 0, RawOf(g));
    dev.setMemory(FLASH_TYPE_DATA, 0, RawOf(u));
}

// The control surface on its preset 4 (byte 3), which Save stores.
void FillSurface(CSimDevice& dev)
{
    TSurfacePresets presets;
    std::memset(&presets, 0, sizeof(presets));
    for (SSurfacePreset& p : presets)
    {
        for (int k = 0; k < SURFACE_KNOB_COUNT; ++k)
            p.knob[k] = {BYTE(k % 4), 2, BYTE(k), BYTE(16 + k), BYTE(k), BYTE(120 - k)};
        for (int k = 0; k < SURFACE_SLIDER_COUNT; ++k)
            p.slider[k] = {BYTE(k % 3), BYTE(k), BYTE(20 + k), BYTE(k), BYTE(120 - k)};
        for (auto& track : p.track)
            for (SButtonRecord& b : track)
                b = {BUTTON_MODE_CC_TOGGLE, 0, 64, 0, 127, {3, {0xF0, 0x01, 0xF7}}};
        for (SButtonRecord& b : p.globe)
            b = {BUTTON_MODE_PROGRAM, 9, 0, 1, 12, {0, {}}};
    }
    dev.setMemory(FLASH_TYPE_CTRL_PANEL, 0, {3});
    dev.setMemory(FLASH_TYPE_DATA, 0, RawOf(presets));
}

// One editor of the family, and where the user's input goes during its save.
struct SSaveCase
{
    const char* name;
    const char* device; // the name the device is identified by
    std::function<void(CSimDevice&)> fill;
    std::function<CMidiDeviceEditorBase*(CUSBConnect*)> make;
    // The tab widget (or null) and its page that the user turns to for Save.
    const char* tabs;
    int page;
    const char* save;
    uint32_t address;    // of the store command
    const char* typed;   // a number box with the focus: keys
    const char* clicked; // a control clicked, or the container of ...
    int clickedChild;    // ... its button of this index (-1: the control itself)
    const char* wheeled; // a control under the wheel
};

const std::vector<SSaveCase>& SaveCases()
{
    // clang-format off
    static const std::vector<SSaveCase> cases = {
        {"keyboard", "VRK25", FillKeyboard,
         [](CUSBConnect* l) { return new MidiKeyboardDlg(l); },
         "m_tabGlob", 3, "m_btnSaveConfig", 0,
         "m_sbKeybedTranspose", "m_btnKnob_1", -1, "m_cbKeybedChan"},
        {"mini keyboard", "VRK25Mini", FillMiniKeyboard,
         [](CUSBConnect* l) { return new Vrk25MiniDlg(l); },
         nullptr, -1, "m_btnSaveConfig", 0,
         "m_sbKeybedTranspose", "btn_knob", -1, "m_cbKeybedChan"},
        {"control surface", "DRX-Mixer", FillSurface,
         [](CUSBConnect* l) { return new DrxMixer(l); },
         nullptr, -1, "btn_savePreset", 3,
         "sp_slider4", "widget_center", 3, "cb_slider3"},
    };
    // clang-format on
    return cases;
}

// What an editor shows, by object name: the value of each number box, list,
// switch and text box, and the page of each tab widget.
typedef std::map<QString, QString> TShown;

TShown Shown(const QWidget* editor)
{
    TShown out;
    auto put = [&out](const QWidget* w, const QString& value)
    {
        if (!w->objectName().isEmpty())
            out[w->objectName()] = value;
    };
    for (const QSpinBox* w : editor->findChildren<QSpinBox*>())
        put(w, QString::number(w->value()));
    for (const QComboBox* w : editor->findChildren<QComboBox*>())
        put(w, QString::number(w->currentIndex()));
    for (const SwitchControl* w : editor->findChildren<SwitchControl*>())
        put(w, w->isToggled() ? "on" : "off");
    for (const QTextEdit* w : editor->findChildren<QTextEdit*>())
        put(w, w->toPlainText());
    for (const QTabWidget* w : editor->findChildren<QTabWidget*>())
        put(w, "page " + QString::number(w->currentIndex()));
    return out;
}

// What b shows otherwise than a, "name: a -> b" (pages left out unless asked).
QStringList Differences(const TShown& a, const TShown& b, bool pages = true)
{
    QStringList out;
    for (const auto& shown : b)
    {
        const auto was = a.find(shown.first);
        const QString before = was == a.end() ? QString("(none)") : was->second;
        if (before != shown.second && (pages || !shown.second.startsWith("page ")))
            out << shown.first + ": " + before + " -> " + shown.second;
    }
    return out;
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

class KeyboardEditors : public CMidiEditorTest
{
  protected:
    void TearDown() override
    {
        editor.reset();
        CMidiEditorTest::TearDown();
    }

    QObject* editorUnderTest() const override { return editor.get(); }

    // The editor of a case on a device holding the case's images, on screen
    // and the active window, as the user has it.
    void open(const SSaveCase& c)
    {
        editor.reset();
        openDevice(c.device);
        c.fill(*dev);
        editor.reset(c.make(link.get()));
        editor->show();
        editor->activateWindow();
        QApplication::setActiveWindow(editor.get());
        EXPECT_TRUE(WaitFor([this] { return editor->isActiveWindow(); }));
        if (c.tabs)
            child<QTabWidget>(c.tabs)->setCurrentIndex(c.page);
        dev->clearLog();
        prompts().reset();
    }

    QWidget* clickTarget(const SSaveCase& c) const
    {
        QWidget* w = child<QWidget>(c.clicked);
        if (c.clickedChild < 0)
            return w;
        return w->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly).value(c.clickedChild);
    }

    std::unique_ptr<CMidiDeviceEditorBase> editor;
};

// Save Config is a save like every other: the editor is greyed while the
// device stores, and keys, a click and wheel steps that come meanwhile are
// dropped, not written or shown once it is over. The store completes with
// its message, nothing goes out live, the controls show what the device
// holds (as an editor opened afresh shows it) and the focus is where it was.
TEST_F(KeyboardEditors, InputDuringSaveConfigIsDropped)
{
    for (const SSaveCase& c : SaveCases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        QSpinBox* typed = spin(c.typed);
        QWidget* clicked = clickTarget(c);
        QWidget* wheeled = child<QWidget>(c.wheeled);
        ASSERT_TRUE(clicked);
        ASSERT_TRUE(typed->isVisible() && clicked->isVisible() && wheeled->isVisible());
        typed->setFocus(Qt::TabFocusReason);
        typed->selectAll();
        ASSERT_EQ(editor->focusWidget(), typed);
        const TShown before = Shown(editor.get());
        const std::vector<uint8_t> global = dev->memory(FLASH_TYPE_CTRL_PANEL, 0, GLOBAL_SPAN);
        const std::vector<uint8_t> user = dev->memory(FLASH_TYPE_DATA, 0, USER_SPAN);

        TWindowInput during = CWindowInput::repeated(CWindowInput::key(typed, Qt::Key_Down), 2);
        CWindowInput::append(during, CWindowInput::typed(typed, "3"));
        CWindowInput::append(during, CWindowInput::click(clicked, QPoint(5, 5)));
        CWindowInput::append(during, CWindowInput::wheel(wheeled, -2));
        // Queued when the store command reaches the device.
        CInputDuringRequest input(*dev);
        input.arm(during, PACKET_CMD_FLASH_WRITE, c.address);
        bool greyedAtMessage = false;
        prompts().setCallback(
            [&](const ZERE::SPrompt& p, ZERE::SPromptAnswer&)
            {
                if (p.strText == "Save Config Succeed!")
                    greyedAtMessage = !editor->isEnabled();
                return false;
            });
        child<QAbstractButton>(c.save)->click();
        ASSERT_TRUE(input.delivered());
        DrainInput();
        prompts().setCallback(nullptr);

        EXPECT_TRUE(greyedAtMessage);
        EXPECT_EQ(prompts().messages(), QStringList({"Save Config Succeed!"}));
        EXPECT_EQ(saves(), (std::vector<std::pair<uint8_t, uint32_t>>{{FLASH_TYPE_DATA, c.address}}));
        EXPECT_TRUE(writes().empty()) << "nothing typed, clicked or turned went out live";
        EXPECT_EQ(dev->memory(FLASH_TYPE_CTRL_PANEL, 0, GLOBAL_SPAN), global);
        EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, 0, USER_SPAN), user);
        EXPECT_EQ(Differences(before, Shown(editor.get())), QStringList());
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_EQ(editor->focusWidget(), typed);

        // An editor opened now shows the device's values as this one does
        // (on the pages it opens on).
        std::unique_ptr<CMidiDeviceEditorBase> fresh(c.make(link.get()));
        EXPECT_EQ(Differences(Shown(fresh.get()), Shown(editor.get()), false), QStringList());
    }
}
