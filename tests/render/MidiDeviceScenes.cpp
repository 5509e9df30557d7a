#include "render/RenderScenes.h"

#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>

#include <cstring>

namespace
{
// A keyboard or control surface identified by its name, on a new link; the
// editors' timers are held off while it lives (the scene ticks itself).
struct SKeysDevice
{
    explicit SKeysDevice(const char* name) : dev("Render Keys")
    {
        CMidiDeviceEditorBase::set_timer_periods(3600 * 1000, 3600 * 1000);
        dev.setName(name);
        link.open(PortOf(dev));
    }
    ~SKeysDevice() { CMidiDeviceEditorBase::set_timer_periods(0, 0); }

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
        editor.monitor_tick();
        if (!connected)
            editor.OnDeviceConnectStatusChanged(0);
        return Grab(editor);
    }

    CSimDevice dev;
    CUSBConnect link;
};

// The mini keyboard editor on a page.
QImage MiniKeyboard(int page, int susMode = BUTTON_MODE_CC_TOGGLE, bool connected = true)
{
    SKeysDevice d("VRK25Mini");
    SMiniKeyboardGlobal g;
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
    dlg.tabAloneToggle(page);
    return d.grab(dlg, connected);
}

// The control-surface editor on a screen of the given available area, its
// selectors clicked by `pick` (container, selector index) and its widgets
// then set by `edit`.
QImage Surface(const std::vector<std::pair<const char*, int>>& pick,
               const std::function<void(DrxMixer&)>& edit, const QRect& screen = QRect(0, 0, 2560, 1400))
{
    SKeysDevice d("DRX-Mixer");
    TSurfacePresets presets;
    std::memset(&presets, 0, sizeof(presets));
    for (SSurfacePreset& p : presets)
    {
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
    presets[2].track[4][2].mode = BUTTON_MODE_CUSTOM;
    d.setImage(FLASH_TYPE_CTRL_PANEL, BYTE(2));
    d.setImage(FLASH_TYPE_DATA, presets);
    DrxMixer dlg(&d.link);
    dlg.fit_to_screen(screen);
    for (const auto& p : pick)
        dlg.findChild<QWidget*>(p.first)
            ->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)[p.second]
            ->click();
    edit(dlg);
    return d.grab(dlg);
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
         return Surface({{"widget_center", 8 + 4 * 4 + 2}}, [](DrxMixer&) {});
     }},
    {"drx-globe",
     [] {
         return Surface({{"widget_bottom", 7}}, [](DrxMixer&) {});
     }},
    {"drx-scrolled",
     []
     {
         return Surface(
             {}, [](DrxMixer& d) { d.scroll_area()->verticalScrollBar()->setValue(400); },
             QRect(0, 0, 1920, 1040));
     }},
    {"drx-disconnected", [] { return Surface({}, [](DrxMixer& d) { d.OnDeviceConnectStatusChanged(0); }); }},
};
