#include "render/RenderScenes.h"

#include "support/SimDevice.h"
#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QColorDialog>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>

namespace
{
// A simulated device of the chip, opened on a new link.
struct SRenderDevice
{
    SRenderDevice(DWORD chip, DWORD irBase = 0x40000) : dev("Render Device")
    {
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010203, chip, 0x7E000, irBase);
        link.open(PortOf(dev));
    }
    CSimDevice dev;
    CUSBConnect link;
};

// Shows the dialog offscreen, lets it lay out and grabs it.
QImage Grab(QWidget& w)
{
    w.show();
    QCoreApplication::processEvents();
    return w.grab().toImage();
}

// An IR editor with two files listed and the first one selected.
template <class T> QImage IrEditorWithFiles(DWORD chip)
{
    SRenderDevice d(chip);
    T dlg(&d.link);
    QListWidget* list = dlg.template findChild<QListWidget*>("m_lstPath");
    list->addItem("/home/user/IR/Greenback 4x12.wav");
    list->addItem("/home/user/IR/Open back 1x12.wav");
    list->setCurrentRow(0);
    return Grab(dlg);
}

// The mini keyboard editor on a page, with a few lines in its monitor.
QImage MiniKeyboard(int page, int susMode = BUTTON_MODE_CC_TOGGLE, bool connected = true)
{
    CMidiDeviceEditorBase::set_timer_periods(3600 * 1000, 3600 * 1000);
    CSimDevice dev("Render Keys");
    dev.setName("VRK25Mini");
    CUSBConnect link;
    link.open(PortOf(dev));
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
    dev.setMemory(
        FLASH_TYPE_CTRL_PANEL, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof(g)));
    dev.setMemory(
        FLASH_TYPE_DATA, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&u), reinterpret_cast<uint8_t*>(&u) + sizeof(u)));
    Vrk25MiniDlg dlg(&link);
    dlg.findChild<QTabWidget*>("m_tabAlone")->setCurrentIndex(page);
    dlg.tabAloneToggle(page);
    dev.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40, 0xC0, 0x05});
    dev.sendRaw({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xE0, 0x00, 0x40, 0xD0, 0x30});
    dlg.monitor_tick();
    if (!connected)
        dlg.OnDeviceConnectStatusChanged(0);
    const QImage image = Grab(dlg);
    CMidiDeviceEditorBase::set_timer_periods(0, 0);
    return image;
}
// A keyboard preset with a bit of everything: each pad type and colour,
// knob types, the transport modes, keys on and off.
SKeyboardPreset KeyboardPreset()
{
    SKeyboardPreset p;
    std::memset(&p, 0, sizeof(p));
    p.keybed = {0, -1, 2, 1, 127};
    for (int k = 0; k < KEYBOARD_KEY_COUNT; ++k)
        p.keys[k] = BYTE((k % 3 == 0 ? 0x80 : 0) | (48 + k));
    p.transport[0] = {BUTTON_MODE_CC_SINGLE, 0, 115, 127, 0, {}};
    p.transport[1] = {BUTTON_MODE_PROGRAM, 1, 0, 0, 5, {}};
    p.transport[2] = {BUTTON_MODE_CUSTOM, 0, 0, 0, 0, {6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}};
    for (int k = 0; k < KEYBOARD_KNOB_COUNT; ++k)
        p.knob[k] = {BYTE(k % 4), 2, 0, BYTE(70 + k), 0, 127};
    for (int k = 0; k < KEYBOARD_PAD_COUNT; ++k)
        p.pad[k] = {BYTE(k % 5),       9, BYTE(36 + k), 1, 127, BYTE(40 * (k % 7)), BYTE(255 - 15 * k),
                    BYTE(30 * (k % 9))};
    p.pitchChannel = 0;
    p.modChannel = 0;
    p.modCc = 1;
    p.modMin = 0;
    p.modMax = 127;
    p.pedalType = 0;
    p.pedalChannel = 0;
    p.pedalCc = 64;
    p.pedalUp = 0;
    p.pedalDown = 127;
    return p;
}

// The keyboard editor on a sample image with a few lines in its monitor,
// after step; with a colour chooser open it is drawn over the window, where
// the window system shows it.
QImage Keyboard(const std::function<void(MidiKeyboardDlg&)>& step, bool connected = true)
{
    CMidiDeviceEditorBase::set_timer_periods(3600 * 1000, 3600 * 1000);
    CSimDevice dev("Render Keys");
    dev.setName("VRK25");
    CUSBConnect link;
    link.open(PortOf(dev));
    SKeyboardGlobal g;
    std::memset(&g, 0, sizeof(g));
    g = {0, 1, 2, 12, 1, {0, 0xFF, 1, 2, 1, 60, 55, 1, 4, 0, 0, 120, 0, 0}};
    static TKeyboardPresets presets;
    for (SKeyboardPreset& p : presets)
        p = KeyboardPreset();
    dev.setMemory(
        FLASH_TYPE_CTRL_PANEL, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof(g)));
    dev.setMemory(FLASH_TYPE_DATA, 0,
                  std::vector<uint8_t>(reinterpret_cast<uint8_t*>(presets),
                                       reinterpret_cast<uint8_t*>(presets) + sizeof(presets)));
    MidiKeyboardDlg dlg(&link);
    dev.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40, 0xC0, 0x05});
    dev.sendRaw({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xE0, 0x00, 0x40, 0xD0, 0x30});
    dlg.monitor_tick();
    dlg.show();
    QCoreApplication::processEvents();
    step(dlg);
    if (!connected)
        dlg.OnDeviceConnectStatusChanged(0);
    QImage image = Grab(dlg);
    if (QColorDialog* chooser = dlg.color_dialog())
    {
        const QImage over = Grab(*chooser);
        QPainter painter(&image);
        painter.drawImage((image.width() - over.width()) / 2, (image.height() - over.height()) / 2, over);
    }
    CMidiDeviceEditorBase::set_timer_periods(0, 0);
    return image;
}

// A press on a hot-spot of the picture, as the mouse gives it.
void PressHotSpot(MidiKeyboardDlg& dlg, int index)
{
    QPushButton* b = dlg.hot_spots()[index];
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &e);
}

void GlobPage(MidiKeyboardDlg& dlg, int page)
{
    dlg.findChild<QTabWidget*>("m_tabGlob")->setCurrentIndex(page);
}
} // namespace

const std::vector<SRenderScene>& RenderScenes()
{
    static const std::vector<SRenderScene> s_scenes = {
        {"ir-basic", [] { return IrEditorWithFiles<CTambletIREditDlg>(10030); }},
        {"ir-ten-slot", [] { return IrEditorWithFiles<CZellIREditDlg>(10031); }},
        {"ir-bank", [] { return IrEditorWithFiles<CFennicIREditDlg>(10014); }},
        {"ir-cab", [] { return IrEditorWithFiles<CabDlg>(10827); }},
        {"ir-acoustic", [] { return IrEditorWithFiles<CTambletCAIREditDlg>(20430); }},
        {"mini-keybed", [] { return MiniKeyboard(0); }},
        {"mini-knob", [] { return MiniKeyboard(1); }},
        {"mini-arp", [] { return MiniKeyboard(2); }},
        {"mini-scch", [] { return MiniKeyboard(3); }},
        {"mini-glob", [] { return MiniKeyboard(4); }},
        {"mini-glob-program", [] { return MiniKeyboard(4, BUTTON_MODE_PROGRAM); }},
        {"mini-glob-custom", [] { return MiniKeyboard(4, BUTTON_MODE_CUSTOM); }},
        {"mini-disconnected", [] { return MiniKeyboard(0, BUTTON_MODE_CC_TOGGLE, false); }},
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
    };
    return s_scenes;
}
