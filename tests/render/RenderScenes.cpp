#include "render/RenderScenes.h"

#include "support/SimDevice.h"
#include "support/SimNand.h"
#include "support/SimIRBox.h"
#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "Orvandel.h"
#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/DrxMixer/DrxMixer.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/MidiEdit/MidiEdit.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QListWidget>
#include <QTabWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextEdit>

#include <cstring>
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

// The bank editor on one of its pages, showing an image read from a device in
// update mode: a "PC#" entry with its second value on U1, "CC#" elsewhere.
QImage BankEditorPage(int page)
{
    constexpr DWORD BANK_ADDR = 0x7E000;
    TMidiBankBody body;
    std::memset(&body, 0, sizeof(body));
    for (int p = 0; p < MIDI_BANK_PAGE_COUNT; ++p)
    {
        body[p].channel = BYTE(p);
        for (int slot = 0; slot < MIDI_BANK_NAMED_SLOTS; ++slot)
        {
            SMidiBankEntry& e = body[p].entries[slot];
            e.id = BYTE(10 + slot);
            e.value1 = BYTE(64 + slot);
            e.value2 = 127;
        }
    }
    body[MIDI_BANK_PAGE_U1].entries[0].type = BANK_ENTRY_PC;
    body[MIDI_BANK_PAGE_U1].entries[0].flags = MIDI_BANK_TOGGLE_BIT;
    body[MIDI_BANK_PAGE_U1].bankMoveStep = 2;
    body[MIDI_BANK_PAGE_U1].bankSwitchMode = 1;
    const QByteArray image = midi_bank_sealed_bytes(body);

    CSimDevice dev("Render Bank Device");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010203, 10019, BANK_ADDR, 0x40000);
    dev.setMode(true);
    dev.setMemory(FLASH_TYPE_SYSTEM, BANK_ADDR, std::vector<uint8_t>(image.begin(), image.end()));
    CUSBConnect link;
    link.open(PortOf(dev));
    COrbiskMidiEditDlg dlg(&link);
    dlg.form().tabWidget->setCurrentIndex(page);
    return Grab(dlg);
}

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
// Stores songs of the given seconds (0 for an empty slot) through a list of
// the model's kind.
template <class TList>
void StoreSongs(CUSBConnect& link, const SNandFlashConfig& cfg, const std::vector<double>& seconds)
{
    TList songs(&link);
    songs.load_song_info();
    for (size_t i = 0; i < seconds.size(); ++i)
    {
        if (seconds[i] <= 0)
            continue;
        std::vector<BYTE> audio(size_t(seconds[i] * cfg.sampleRate) * 3, 0);
        songs.write_file(UINT(i), audio.data(), DWORD(audio.size()), nullptr);
        songs.load_song_info();
    }
}

// A looper in update mode with a NAND of its model and songs on it.
struct SRenderLooper
{
    SRenderLooper(DWORD chip, const std::vector<double>& seconds) : dev("Render Looper")
    {
        const SModelInfo* model = get_model_info(chip);
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010203, chip, 0x7E000, 0);
        dev.setMode(true);
        dev.attachNand(std::make_shared<CSimNand>(*model->pNand));
        link.open(PortOf(dev));
        if (model->dwFuncMask & DRUM_FILES_FUNCTION)
            StoreSongs<CLooperDrumData>(link, *model->pNand, seconds);
        else
            StoreSongs<CLooperSongData>(link, *model->pNand, seconds);
    }
    // The launcher function "Drum": the model keeps drum files.
    static constexpr DWORD DRUM_FILES_FUNCTION = 1u << 10;
    CInstantWaits waits;
    CSimDevice dev;
    CUSBConnect link;
};

// A manager with the list as the device holds it, the given row selected.
template <class T> QImage LooperManager(DWORD chip, const std::vector<double>& seconds, int row)
{
    SRenderLooper d(chip, seconds);
    T dlg(&d.link);
    dlg.template findChild<QListWidget*>("m_lstSong")->setCurrentRow(row);
    return Grab(dlg);
}

// The song manager seen from inside an import, half way through.
QImage LooperTransfer()
{
    SRenderLooper d(10625, {2.0, 0, 0});
    CLooperEditDlg dlg(&d.link);
    dlg.show();
    QTemporaryDir tmp;
    const QString wav = tmp.filePath("import.wav");
    std::vector<int> samples(48000 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int((i * 37) % 20000) - 10000;
    WriteTestWav(wav, 1, 48000, 16, samples);
    dlg.form().m_lstSong->setCurrentRow(1);
    QImage image;
    QProgressBar* bar = dlg.form().progressBar;
    // Progress events are processed between the pages of the transfer.
    std::function<void()> watch = [&]
    {
        if (image.isNull() && bar->isVisible() && bar->value() >= 40)
            image = dlg.grab().toImage();
        else if (image.isNull())
            QTimer::singleShot(0, &dlg, watch);
    };
    QTimer::singleShot(0, &dlg, watch);
    CPromptRecorder::instance().answerFile(wav);
    dlg.OnDownloadSong();
    return image;
}

// The pattern editor with a beat on pattern 0, five bars, playing.
QImage DrumEditor()
{
    SRenderDevice d(10626);
    std::vector<uint8_t> header(512, 0);
    header[0] = 5;
    std::vector<uint8_t> pattern(512, 0);
    for (int s = 0; s < 32; ++s)
    {
        pattern[size_t(s * 16 + 5)] = s % 2 == 0 ? 12 : 6; // hi-hat
        if (s % 4 == 2)
            pattern[size_t(s * 16 + 7)] = 15; // snare
        if (s % 8 == 0 || s % 8 == 3)
            pattern[size_t(s * 16 + 14)] = 10; // kick
    }
    d.dev.setMemory(6, 0, header);
    d.dev.setMemory(6, 512, pattern);
    EditDrum dlg(&d.link);
    return Grab(dlg);
    // A preset of the IR and EQ box with a few EQ sections on, so the curve has
    // something to show.
    std::vector<uint8_t> IRBoxPreset(int n)
    {
        SIRBoxPreset p;
        std::memset(&p, 0, sizeof(p));
        const QByteArray name = QString("Preset %1").arg(n + 1).toLatin1();
        std::memcpy(p.name, name.constData(), size_t(name.size()));
        p.irSwitch = 1;
        p.eqSwitch = 1;
        InitCabHeader(p.cab, CAB_LENGTH_CODE_2048);
        p.cab.level = 96;
        ResetEqBlock(p.eq);
        const BYTE on[IRBOX_EQ_SECTIONS] = {1, 1, 1, 0, 1, 1, 0, 1, 0};
        std::memcpy(p.eq.enable, on, sizeof(on));
        const int8_t gain[IRBOX_EQ_PEAKS] = {45, -30, 60, 20, -80};
        const BYTE q[IRBOX_EQ_PEAKS] = {7, 12, 20, 10, 30};
        for (int k = 0; k < IRBOX_EQ_PEAKS; ++k)
        {
            p.eq.gain[k] = gain[k];
            p.eq.q[k] = q[k];
        }
        p.eq.lsGain = 35;
        p.eq.hsGain = -50;
        p.eq.hpFreq = 60;
        const BYTE* b = reinterpret_cast<const BYTE*>(&p);
        return std::vector<uint8_t>(b, b + sizeof(p));
    }

    // The IR and EQ box editor on a tab, connected or behind its cover.
    QImage IRBoxEditor(int tab, bool connected = true)
    {
        IRBox::set_poll_period(3600 * 1000);
        CSimDevice dev("Render Box");
        dev.setName("ZENTRA-R");
        CSimIRBox box(dev);
        for (int n = 0; n < 32; ++n)
            box.setSlot(n, IRBoxPreset(n));
        box.changePreset(0);
        CUSBConnect link;
        link.open(PortOf(dev));
        IRBox dlg(&link);
        dlg.findChild<QTabWidget*>("m_tabEdit")->setCurrentIndex(tab);
        QListWidget* list = dlg.findChild<QListWidget*>("m_listCAB");
        list->addItem("/home/user/IR/Greenback 4x12.wav");
        list->addItem("/home/user/IR/Open back 1x12.wav");
        list->setCurrentRow(1);
        if (!connected)
            dlg.OnDeviceConnectStatusChanged(0);
        const QImage image = Grab(dlg);
        IRBox::set_poll_period(0);
        return image;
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
        {"bank-atom", [] { return BankEditorPage(MIDI_BANK_PAGE_ATOM); }},
        {"bank-u1", [] { return BankEditorPage(MIDI_BANK_PAGE_U1); }},
        {"mini-keybed", [] { return MiniKeyboard(0); }},
        {"mini-knob", [] { return MiniKeyboard(1); }},
        {"mini-arp", [] { return MiniKeyboard(2); }},
        {"mini-scch", [] { return MiniKeyboard(3); }},
        {"mini-glob", [] { return MiniKeyboard(4); }},
        {"mini-glob-program", [] { return MiniKeyboard(4, BUTTON_MODE_PROGRAM); }},
        {"mini-glob-custom", [] { return MiniKeyboard(4, BUTTON_MODE_CUSTOM); }},
        {"mini-disconnected", [] { return MiniKeyboard(0, BUTTON_MODE_CC_TOGGLE, false); }},
        {"looper-songs",
         [] {
             return LooperManager<CLooperEditDlg>(10625, {65.0, 0, 2.5}, 0);
         }},
        {"looper-empty", [] { return LooperManager<CLooperEditDlg>(10625, {}, 1); }},
        {"looper-transfer", LooperTransfer},
        {"drum-files",
         [] {
             return LooperManager<LooperDrumDlg>(10626, {1.5, 4.0, 0, 0}, 1);
         }},
        {"drum-editor", DrumEditor},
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
        {"drx-disconnected",
         [] { return Surface({}, [](DrxMixer& d) { d.OnDeviceConnectStatusChanged(0); }); }},
        {"irbox-eq", [] { return IRBoxEditor(1); }},
        {"irbox-ir", [] { return IRBoxEditor(0); }},
        {"irbox-disconnected", [] { return IRBoxEditor(1, false); }},
    };
    return s_scenes;
}
