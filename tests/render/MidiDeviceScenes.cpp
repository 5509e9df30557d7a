/*
 * Renders the keyboard and control-surface editors into images, each against a simulated device
 * that lives for one scene. A scene writes sample structures into the device's flash areas, builds
 * the editor on the open link, steers it by clicking or setting its own widgets, and grabs the
 * result. The flash images have to be in place before the editor is constructed. The timer periods
 * and the prompt recorder are shared by all scenes, so the helpers that change them also put them
 * back.
 */
#include "render/RenderScenes.h"
#include "support/PromptRecorder.h"
#include "support/TestFixtures.h"

#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"

#include <QColorDialog>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>

#include <cstring>
#include <functional>

namespace
{
// A keyboard or control surface identified by its name, on a new link; the
// editors' timers are held off while it lives (the scene ticks itself).
struct SKeysDevice
{
    // The name is set before the link opens, because these devices are told apart by it.
    explicit SKeysDevice(const char* name) : dev("Render Keys")
    {
        // One hour in milliseconds, far longer than a scene runs, so no timer fires at a random
        // moment of the picture.
        CMidiDeviceEditorBase::set_timer_periods(3600 * 1000, 3600 * 1000);
        dev.setName(name);
        link.open(PortOf(dev));
    }
    // The periods are static, so two of these devices must not overlap: the first to go would
    // release the timers of the other.
    ~SKeysDevice() { CMidiDeviceEditorBase::set_timer_periods(0, 0); }

    // Copies the object's raw bytes, padding included, to offset 0 of the area. T must therefore
    // be a plain structure laid out as the device stores it, without pointers.
    template <class T> void setImage(EFlashType area, const T& image)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&image);
        dev.setMemory(area, 0, std::vector<uint8_t>(p, p + sizeof(T)));
    }

    // The editor with a few lines of what the device sent in its monitor.
    QImage grab(CMidiDeviceEditorBase& editor, bool connected = true)
    {
        dev.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40, 0xC0, 0x05});
        dev.sendRaw({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xE0, 0x00, 0x40, 0xD0, 0x30});
        // Called by hand in place of the held-off timer, and after both sends so that their bytes
        // can reach the monitor.
        editor.monitor_tick();
        // The disconnect comes after the tick, so the monitor already has its lines when the
        // editor changes its look.
        if (!connected)
            editor.OnDeviceConnectStatusChanged(0);
        return Grab(editor);
    }

    // Declared before the link, so the link is destroyed first, while its device still exists.
    CSimDevice dev;
    CUSBConnect link;
};

// The mini keyboard editor on a page.
QImage MiniKeyboard(int page, int susMode = BUTTON_MODE_CC_TOGGLE, bool connected = true)
{
    SKeysDevice d("VRK25Mini");
    SMiniKeyboardGlobal g;
    // Zeroed first because the whole structure goes to the device as bytes, including what is not
    // assigned below.
    std::memset(&g, 0, sizeof(g));
    g.keyCurve = 1;
    g.arp = {0, 3, 1, 2, 1, 60, 55, 1, 4, 0, 0, 120, 0, 0};
    SMiniKeyboardUser u;
    std::memset(&u, 0, sizeof(u));
    u.keybed_para = {0, -1, 2, 1, 127};
    u.btn_para = {BYTE(susMode), 0, 64, 0, 127, {6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}};
    u.encoder_para = {0, 2, 0, 74, 0, 127};
    u.pitch_para = {0, 1};
    u.mod_para = {0, 1, 1, 0, 127};
    u.pedal_para = MINI_SUSTAIN_PEDAL_MODE;
    d.setImage(FLASH_TYPE_CTRL_PANEL, g);
    d.setImage(FLASH_TYPE_DATA, u);
    Vrk25MiniDlg dlg(&d.link);
    dlg.findChild<QTabWidget*>("m_tabAlone")->setCurrentIndex(page);
    // QTabWidget signals only a change of index, so the toggle is called directly to run for a
    // page that is already current too.
    dlg.tabAloneToggle(page);
    return d.grab(dlg, connected);
}

// The control-surface editor on a screen of the given available area, its
// selectors clicked by `pick` (container, selector index) and its widgets
// then set by `edit`.
QImage Surface(const std::vector<std::pair<const char*, int>>& pick,
               const std::function<void(DrxMixer&)>& edit, const QRect& screen = QRect(0, 0, 2560, 1400),
               bool failMiddleChunk = false)
{
    CInstantWaits waits;
    SKeysDevice d("DRX-Mixer");
    TSurfacePresets presets;
    std::memset(&presets, 0, sizeof(presets));
    for (SSurfacePreset& p : presets)
    {
        // The first value cycles through 0 to 3 while the number climbs: knob 5 gets 1 and 21.
        for (int k = 0; k < SURFACE_KNOB_COUNT; ++k)
            p.knob[k] = {BYTE(k % 4), 2, 0, BYTE(16 + k), 0, 127};
        for (int k = 0; k < SURFACE_SLIDER_COUNT; ++k)
            p.slider[k] = {BYTE(k % 3), BYTE(k), BYTE(7), 0, 127};
        for (auto& track : p.track)
            for (SButtonRecord& b : track)
                b = {BUTTON_MODE_CC_TOGGLE, 0, 64, 0, 127, {6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}};
        for (SButtonRecord& b : p.globe)
            b = {BUTTON_MODE_PROGRAM, 9, 0, 1, 12, {0, {}}};
    }
    // The one button that differs from its neighbours. It sits in preset 2, the number written to
    // the control-panel area below, and the "drx-track" scene selects it.
    presets[2].track[4][2].mode = BUTTON_MODE_CUSTOM;
    d.setImage(FLASH_TYPE_CTRL_PANEL, BYTE(2));
    d.setImage(FLASH_TYPE_DATA, presets);
    // Set before the editor exists, so the loss meets its first read. It is given as many times as
    // a request is attempted, so that resending does not get round it.
    if (failMiddleChunk)
        d.dev.injectFault({SSimFault::NO_REPLY, PACKET_CMD_FLASH_READ, 12, REQUEST_ATTEMPTS});
    DrxMixer dlg(&d.link);
    dlg.fit_to_screen(screen);
    // Just the container's direct children count, in child order, so buttons nested deeper do not
    // shift the index. The container must exist and hold more buttons than the index.
    for (const auto& p : pick)
        dlg.findChild<QWidget*>(p.first)
            ->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)[p.second]
            ->click();
    // Runs after the clicks, so it works on the selector they chose. It also precedes the monitor
    // lines, which "drx-disconnected" therefore receives after its disconnect.
    edit(dlg);
    return d.grab(dlg);
}

// A keyboard preset with a bit of everything: each pad type and colour,
// knob types, the transport modes, keys on and off.
SKeyboardPreset KeyboardPreset()
{
    SKeyboardPreset p;
    std::memset(&p, 0, sizeof(p));
    p.keybed = {0, -1, 2, 1, 127};
    // The top bit is set on every third key and the low bits hold the note: key 0 becomes 0xB0,
    // key 1 becomes 0x31. The two stay apart as long as 48 + k is below 128.
    for (int k = 0; k < KEYBOARD_KEY_COUNT; ++k)
        p.keys[k] = BYTE((k % 3 == 0 ? 0x80 : 0) | (48 + k));
    p.transport[0] = {BUTTON_MODE_CC_SINGLE, 0, 115, 127, 0, {}};
    p.transport[1] = {BUTTON_MODE_PROGRAM, 1, 0, 0, 5, {}};
    p.transport[2] = {BUTTON_MODE_CUSTOM, 0, 0, 0, 0, {6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}};
    for (int k = 0; k < KEYBOARD_KNOB_COUNT; ++k)
        p.knob[k] = {BYTE(k % 4), 2, 0, BYTE(70 + k), 0, 127};
    // A colour wheel over the sixteen pads.
    for (int k = 0; k < KEYBOARD_PAD_COUNT; ++k)
    {
        // Multiplying before dividing spreads the hues evenly: with sixteen pads, pad 1 gets 22
        // and pad 15 gets 337, below the 360 where the hue range ends.
        const QColor c = QColor::fromHsv(k * 360 / KEYBOARD_PAD_COUNT, 200, 230);
        p.pad[k] = {BYTE(k % 5), 9, BYTE(36 + k), 1, 127, BYTE(c.red()), BYTE(c.green()), BYTE(c.blue())};
    }
    // Strips on channel 1, the modulation wheel over its whole range, a
    // sustain pedal.
    const BYTE strips[] = {0, 0, 1, 0, 127, 0, 0, 64, 0, 127};
    // Fills ten consecutive bytes from pitchChannel on, across the fields that follow it, so it
    // depends on their order and on there being no padding between them.
    std::memcpy(&p.pitchChannel, strips, sizeof(strips));
    return p;
}

// The keyboard editor on a sample image after step; with a colour chooser
// open it is drawn over the window, where the window system shows it.
QImage Keyboard(const std::function<void(MidiKeyboardDlg&)>& step, bool connected = true)
{
    SKeysDevice d("VRK25");
    const SKeyboardGlobal g = {0, 1, 2, 12, 1, {0, 0xFF, 1, 2, 1, 60, 55, 1, 4, 0, 0, 120, 0, 0}};
    TKeyboardPresets presets;
    // Each slot holds the same preset, so the picture does not depend on which one is selected.
    for (SKeyboardPreset& p : presets)
        p = KeyboardPreset();
    d.setImage(FLASH_TYPE_CTRL_PANEL, g);
    d.setImage(FLASH_TYPE_DATA, presets);
    MidiKeyboardDlg dlg(&d.link);
    step(dlg);
    QImage image = d.grab(dlg, connected);
    // The chooser is a window of its own and is missing from the editor's grab, so it is grabbed
    // separately and painted in the centre. The step must leave it open without blocking.
    if (QColorDialog* chooser = dlg.color_dialog())
    {
        const QImage over = Grab(*chooser);
        QPainter painter(&image);
        painter.drawImage((image.width() - over.width()) / 2, (image.height() - over.height()) / 2, over);
    }
    return image;
}

// A press on a hot-spot of the picture, as the mouse gives it.
void PressHotSpot(MidiKeyboardDlg& dlg, int index)
{
    // Sends a press without a release, unlike click(). The event is handled before sendEvent
    // returns, so it can live on the stack.
    QPushButton* b = dlg.hot_spots()[index];
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &e);
}

// Scenes that also press a hot-spot call this afterwards, so that this page is the one left
// showing.
void GlobPage(MidiKeyboardDlg& dlg, int page)
{
    dlg.findChild<QTabWidget*>("m_tabGlob")->setCurrentIndex(page);
}

// The editor caught as its Save Config reports, on the page of the button.
void SavingConfig(MidiKeyboardDlg& dlg, QImage& image)
{
    GlobPage(dlg, 3);
    dlg.show();
    // The prompt is raised inside click(), and this callback takes the picture at that moment. If
    // no prompt comes, the image stays null and the renderer counts the scene as failed.
    CPromptRecorder::instance().setCallback(
        [&](const ZERE::SPrompt&, ZERE::SPromptAnswer&)
        {
            image = dlg.grab().toImage();
            return false;
        });
    dlg.findChild<QPushButton*>("m_btnSaveConfig")->click();
    // Drops the callback, which refers to this function's arguments, before they go out of scope.
    CPromptRecorder::instance().reset();
}
} // namespace

const CRenderScenes SCENES = {
    {"mini-keybed", [] { return MiniKeyboard(0); }},
    {"mini-knob", [] { return MiniKeyboard(1); }},
    {"mini-arp", [] { return MiniKeyboard(2); }},
    {"mini-scch", [] { return MiniKeyboard(3); }},
    {"mini-glob", [] { return MiniKeyboard(4); }},
    {"mini-glob-program", [] { return MiniKeyboard(4, BUTTON_MODE_PROGRAM); }},
    {"mini-glob-custom", [] { return MiniKeyboard(4, BUTTON_MODE_CUSTOM); }},
    {"mini-disconnected", [] { return MiniKeyboard(0, BUTTON_MODE_CC_TOGGLE, false); }},
    {"drx-knob",
     []
     {
         return Surface({{"widget_knob", 3}},
                        [](DrxMixer& d) { d.findChild<QComboBox*>("cb_knob_daw")->setCurrentIndex(2); });
     }},
    {"drx-slider",
     [] {
         return Surface({{"widget_center", 5}}, [](DrxMixer&) {});
     }},
    {"drx-track",
     [] {
         // Index 26, spelled out to mirror track[4][2], the button that Surface gives the custom
         // mode.
         return Surface({{"widget_center", 8 + 4 * 4 + 2}}, [](DrxMixer&) {});
     }},
    {"drx-globe",
     [] {
         return Surface({{"widget_bottom", 7}}, [](DrxMixer&) {});
     }},
    {"drx-scrolled",
     []
     {
         // The smaller screen leaves something to scroll; the scroll bar limits 400 to its own
         // maximum.
         return Surface(
             {}, [](DrxMixer& d) { d.scroll_area()->verticalScrollBar()->setValue(400); },
             QRect(0, 0, 1920, 1040));
     }},
    {"drx-read-failed",
     []
     {
         return Surface(
             {}, [](DrxMixer&) {}, QRect(0, 0, 2560, 1400), true);
     }},
    {"drx-disconnected", [] { return Surface({}, [](DrxMixer& d) { d.OnDeviceConnectStatusChanged(0); }); }},
    {"keyboard-keybed", [] { return Keyboard([](MidiKeyboardDlg&) {}); }},
    {"keyboard-pads-selected", [] { return Keyboard([](MidiKeyboardDlg& d) { PressHotSpot(d, 0); }); }},
    {"keyboard-pads-second-bank",
     [] { return Keyboard([](MidiKeyboardDlg& d) { PressHotSpot(d, 4), PressHotSpot(d, 4); }); }},
    {"keyboard-knobs-selected",
     [] { return Keyboard([](MidiKeyboardDlg& d) { PressHotSpot(d, 9), GlobPage(d, 0); }); }},
    {"keyboard-transport",
     [] { return Keyboard([](MidiKeyboardDlg& d) { PressHotSpot(d, 16), GlobPage(d, 1); }); }},
    {"keyboard-strips",
     [] { return Keyboard([](MidiKeyboardDlg& d) { PressHotSpot(d, 19), GlobPage(d, 3); }); }},
    {"keyboard-color-chooser",
     []
     {
         return Keyboard(
             [](MidiKeyboardDlg& d)
             {
                 PressHotSpot(d, 0);
                 d.findChild<QPushButton*>("pad2_color")->click();
             });
     }},
    {"keyboard-disconnected", [] { return Keyboard([](MidiKeyboardDlg&) {}, false); }},
    {"keyboard-saving-config",
     []
     {
         // The picture is taken inside the step, so the one Keyboard returns is dropped.
         QImage image;
         Keyboard([&](MidiKeyboardDlg& d) { SavingConfig(d, image); });
         return image;
     }},
};
