#include "render/RenderScenes.h"

#include "support/SimNand.h"
#include "support/TestWav.h"

#include "Orvandel.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"

#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace
{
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

// The song manager of a nine-song looper whose fourth record is damaged
// (a flipped chain byte), with that slot selected.
QImage LooperDamaged()
{
    constexpr DWORD CHIP = 10014;
    constexpr DWORD DAMAGED = 3;
    SRenderLooper d(CHIP, {12.0, 4.5, 0, 30.0, 8.0, 0, 0, 0, 3.0});
    const SNandFlashConfig& cfg = *get_model_info(CHIP)->pNand;
    CSimNand& nand = *d.dev.nand();
    const uint32_t addr = nand.pageAddr(cfg.dataBlocks + DAMAGED, 0);
    std::vector<uint8_t> record = nand.bytes(addr, (2 * cfg.maxChainBlocks + 3) / 4 * 4 + 8);
    record[4] ^= 0x10;
    nand.erase(addr);
    nand.write(addr, record.data(), uint32_t(record.size()));
    CLooperEditDlg dlg(&d.link);
    dlg.form().m_lstSong->setCurrentRow(int(DAMAGED));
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
}
} // namespace

const CRenderScenes SCENES = {
    {"looper-songs",
     [] {
         return LooperManager<CLooperEditDlg>(10625, {65.0, 0, 2.5}, 0);
     }},
    {"looper-empty", [] { return LooperManager<CLooperEditDlg>(10625, {}, 1); }},
    {"looper-transfer", LooperTransfer},
    {"looper-damaged", LooperDamaged},
    {"drum-files",
     [] {
         return LooperManager<LooperDrumDlg>(10626, {1.5, 4.0, 0, 0}, 1);
     }},
    {"drum-editor", DrumEditor},
};
