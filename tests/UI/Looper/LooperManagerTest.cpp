// The song manager and the drum-file manager: window, titles, list, the
// result messages, busy rules, refusals and device faults, run through one
// table of what each manager must be where they share a flow.
#include "UI/Looper/LooperUiFixture.h"

#include "support/TestWav.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// 2000 blocks of 256 KiB, 48000 Hz mono, three songs.
constexpr DWORD AUTO_CHIP = 10625;
// The drum looper: 990 blocks of 128 KiB, 44100 Hz, four files.
constexpr DWORD DRUM_CHIP = 10626;

struct SManagerCase
{
    const char* name;
    DWORD chip;
    std::function<CLooperManagerBase*(CUSBConnect*)> make;
    const char* objectName;
    QSize size;
    const char* model;
    int slotCount;
    const char* formItem; // the form's own list item, or null
};

template <class T> std::function<CLooperManagerBase*(CUSBConnect*)> maker()
{
    return [](CUSBConnect* link) -> CLooperManagerBase* { return new T(link, nullptr, Qt::WindowFlags()); };
}

const std::vector<SManagerCase>& Managers()
{
    // clang-format off
    static const std::vector<SManagerCase> s_cases = {
        {"songs", AUTO_CHIP, maker<CLooperEditDlg>(), "LooperEdit", {706, 514}, "Cyclet Auto", 3, nullptr},
        {"drums", DRUM_CHIP, maker<LooperDrumDlg>(), "LooperDrum", {717, 518}, "Drum", 4, "121212121"},
    };
    // clang-format on
    return s_cases;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString EmptySlot(int n)
{
    return QString("Song %1 -- (Empty)").arg(n, 3, 10, QChar('0'));
}

// Everything the window system holds is delivered now, and what it set off
// (a close put off until later, say) has had its turn.
void DrainInput()
{
    for (int i = 0; i < 3; ++i)
    {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// When an Esc, or a close of its window by the window system, first
// reached the manager: 1 while one of its operations ran, 0 when none did,
// -1 not yet.
class CArrivals : public QObject
{
  public:
    explicit CArrivals(CLooperManagerBase& dlg) : m_dlg(dlg) { qApp->installEventFilter(this); }
    ~CArrivals() override { qApp->removeEventFilter(this); }
    void reset() { esc = close = -1; }

    int esc = -1;
    int close = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* w = qobject_cast<QWidget*>(watched);
        const bool mine = w && (w == &m_dlg || m_dlg.isAncestorOf(w));
        if (mine && esc < 0 && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            esc = m_dlg.is_operation_running() ? 1 : 0;
        if (w == &m_dlg && close < 0 && event->type() == QEvent::Close && event->spontaneous())
            close = m_dlg.is_operation_running() ? 1 : 0;
        return false;
    }

  private:
    CLooperManagerBase& m_dlg;
};

// Calls a function when the manager is hidden.
class CHideProbe : public QObject
{
  public:
    CHideProbe(QWidget& w, std::function<void()> fn) : m_fn(std::move(fn)) { w.installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_fn();
        return false;
    }

  private:
    std::function<void()> m_fn;
};
} // namespace

class LooperManager : public CLooperUiTest
{
  protected:
    void TearDown() override
    {
        if (dev)
            dev->setRequestHook(nullptr);
        CLooperUiTest::TearDown();
    }

    // The manager on screen and the active window, as the user has it.
    static void activate(QWidget& dlg)
    {
        dlg.show();
        dlg.activateWindow();
        QApplication::setActiveWindow(&dlg);
        EXPECT_TRUE(WaitFor([&dlg] { return dlg.isActiveWindow(); }));
    }

    std::unique_ptr<CLooperManagerBase> open(const SManagerCase& c)
    {
        openLooper(c.chip);
        return std::unique_ptr<CLooperManagerBase>(c.make(link.get()));
    }
};

TEST_F(LooperManager, OpensOnAnUpdateModeDeviceWithItsSlots)
{
    for (const SManagerCase& c : Managers())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CLooperManagerBase> dlg = open(c);
        EXPECT_EQ(dlg->objectName(), c.objectName);
        EXPECT_EQ(dlg->size(), c.size);
        EXPECT_EQ(dlg->windowTitle(),
                  QString("%1 - (Connected - %2, Ver=V1.2.3)").arg(TITLE_BASE).arg(c.model));
        EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(dlg->windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(dlg->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        QStringList empty;
        for (int i = 1; i <= c.slotCount; ++i)
            empty << EmptySlot(i);
        EXPECT_EQ(listTexts(*dlg), empty);
        // The first row is selected: an empty slot takes an import only.
        EXPECT_EQ(dlg->selected_index(), 0);
        EXPECT_TRUE(button(*dlg, "m_btnDownload")->isEnabled());
        EXPECT_FALSE(button(*dlg, "m_btnUpload")->isEnabled());
        EXPECT_FALSE(button(*dlg, "m_btnDelete")->isEnabled());
        EXPECT_EQ(button(*dlg, "m_btnUpload")->text(), QString(QChar(0xF093)) + "  Export");
        EXPECT_EQ(button(*dlg, "m_btnDownload")->text(), QString(QChar(0xF019)) + "  Import");
        EXPECT_EQ(button(*dlg, "m_btnDelete")->text(), QString(QChar(0xF057)) + "  Delete");
        EXPECT_FALSE(dlg->findChild<QProgressBar*>("progressBar")->isVisibleTo(dlg.get()));
        EXPECT_EQ(dlg->work_state(), CLooperManagerBase::WORK_STATE_IDLE);
        EXPECT_EQ(dev->modeChangeCount(), 0);
        dlg.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(LooperManager, ApplicationModeDeviceIsSentToUpdateModeAndTheLinkClosed)
{
    for (const SManagerCase& c : Managers())
    {
        SCOPED_TRACE(c.name);
        openLooper(c.chip);
        dev->setMode(false);
        link->close();
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        ASSERT_FALSE(link->is_in_update_mode());
        dev->clearLog();
        std::unique_ptr<CLooperManagerBase> dlg(c.make(link.get()));
        EXPECT_EQ(dlg->windowTitle(), QString(TITLE_BASE) + " - (Please enter update mode !)");
        // The request needs no answer: the device takes it on its own thread.
        EXPECT_TRUE(WaitFor([&] { return dev->modeChangeCount() == 1; }));
        EXPECT_FALSE(link->is_open());
        EXPECT_EQ(nandRequests(0x23), 0u) << "nothing is read before the device is back";
        EXPECT_EQ(listTexts(*dlg), c.formItem ? QStringList{c.formItem} : QStringList());
        EXPECT_FALSE(button(*dlg, "m_btnDownload")->isEnabled());
        EXPECT_FALSE(button(*dlg, "m_btnUpload")->isEnabled());
        // Once the link is gone for good the manager closes itself.
        dlg->show();
        dlg->OnDeviceConnectStatusChanged(0);
        EXPECT_EQ(dlg->windowTitle(), QString(TITLE_BASE) + " - (No device connected !)");
        EXPECT_FALSE(dlg->isVisible());
        dlg.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(LooperManager, ModelsWithoutSongsOrUnknownGetNoButtonsAndNoLoad)
{
    // IR Box has a NAND layout but no song slots; 12345 is in no row.
    for (DWORD chip : {DWORD(10725), DWORD(12345)})
    {
        SCOPED_TRACE(chip);
        dev.reset(new CSimDevice("Other Device"));
        dev->setName("Gizmo");
        dev->setHardwareInfo(0x010203, chip, 0x7E000, 0);
        dev->setMode(true);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        dev->clearLog();
        CLooperEditDlg dlg(link.get());
        EXPECT_EQ(dev->packets(0x23).size(), 0u);
        EXPECT_EQ(list(dlg)->count(), 0);
        EXPECT_FALSE(button(dlg, "m_btnDownload")->isEnabled());
        EXPECT_FALSE(button(dlg, "m_btnUpload")->isEnabled());
        EXPECT_FALSE(button(dlg, "m_btnDelete")->isEnabled());
    }
}

TEST_F(LooperManager, EveryResultHasItsMessage)
{
    struct
    {
        int result;
        const char* text;
        // clang-format off
    } rows[] = {
        {0, "Successful !"},           {1, "Device not open !"},      {2, "Device not support !"},
        {3, "Read data failed!"},      {4, "Write data failed!"},     {5, "Checksum error!"},
        {6, "Space not enough!"},      {7, "File too large!"},        {8, "Space not enough!"},
        {9, "FLASH erase failed!"},    {10, "File info erase failed!"}, {11, "Write wav flag failed!"},
        {12, "Failed !"},              {13, "Failed !"},              {255, "Failed !"},
    };
    // clang-format on
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.result);
        prompts().reset();
        dlg.report(ELooperActionResult(r.result));
        ASSERT_EQ(prompts().prompts().size(), 1u);
        EXPECT_EQ(prompts().prompts()[0].strTitle, "Message");
        EXPECT_EQ(prompts().lastMessage(), r.text);
    }
}

TEST_F(LooperManager, ImportExportAndDeleteOfASong)
{
    for (const SManagerCase& c : Managers())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CLooperManagerBase> dlg = open(c);
        // One second at the model's own rate, mono 24-bit: stored as it is.
        const QString wav = soxWav("one.wav", int(cfg.sampleRate), 1, 24, 1.1);
        importInto(*dlg, 1, wav);
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(list(*dlg)->item(1)->text(), "Song 002 -- 00:01");
        EXPECT_EQ(list(*dlg)->item(0)->text(), EmptySlot(1));
        EXPECT_EQ(dlg->selected_index(), 1);
        EXPECT_TRUE(button(*dlg, "m_btnUpload")->isEnabled());
        EXPECT_EQ(ZERE::readConfig("/Config/WavLoadDir"), QDir(tmp.path()).absolutePath() + "/");

        // An occupied slot asks first; No leaves the device alone.
        prompts().reset();
        dev->clearLog();
        prompts().answerNo();
        dlg->OnDownloadSong();
        EXPECT_EQ(prompts().questions(),
                  QStringList{"'Song 002 -- 00:01' already exist, continue to overwrite the song?"});
        EXPECT_EQ(prompts().prompts()[0].strTitle, "Overwrite warning");
        EXPECT_EQ(dev->requests().size(), 0u);

        // Export without a remembered folder proposes a relative name.
        prompts().reset();
        ZERE::writeConfig("/Config/WavSaveDir", "");
        const QString out = tmp.filePath("out.wav");
        exportTo(*dlg, 1, out);
        ASSERT_GE(prompts().prompts().size(), 2u);
        EXPECT_EQ(prompts().prompts()[0].strDir, "./Song 002");
        EXPECT_EQ(prompts().prompts()[0].strText, "Open wav file");
        EXPECT_EQ(prompts().prompts()[0].strFilter, "Wav Files(*.wav)");
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(wavetest::Soxi("-r", out), "48000");
        EXPECT_EQ(wavetest::Soxi("-b", out), "24");
        EXPECT_EQ(wavetest::Soxi("-c", out), "1");
        EXPECT_EQ(ZERE::readConfig("/Config/WavSaveDir"), QDir(tmp.path()).absolutePath() + "/");
        // The folder is remembered for the next proposal.
        prompts().reset();
        exportTo(*dlg, 1, QString());
        EXPECT_EQ(prompts().prompts()[0].strDir, QDir(tmp.path()).absolutePath() + "/./Song 002");

        // Delete asks, then the slot is empty; success says nothing.
        prompts().reset();
        prompts().answerYes();
        select(*dlg, 1);
        dlg->OnDeleteSong();
        EXPECT_EQ(prompts().questions(), QStringList{"Continue to delete song 'Song 002 -- 00:01' ?"});
        EXPECT_EQ(prompts().messages(), QStringList());
        EXPECT_EQ(list(*dlg)->item(1)->text(), EmptySlot(2));
        EXPECT_FALSE(button(*dlg, "m_btnDelete")->isEnabled());
        dlg.reset();
        TearDown();
        SetUp();
    }
}

// Without a selected row there is no slot to import into: the button is
// off and the handler does nothing (never "Space not enough!").
TEST_F(LooperManager, ImportWithoutASelectedSlotIsDisabled)
{
    for (const SManagerCase& c : Managers())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CLooperManagerBase> dlg = open(c);
        select(*dlg, -1);
        EXPECT_EQ(dlg->selected_index(), -1);
        EXPECT_FALSE(button(*dlg, "m_btnDownload")->isEnabled());
        dev->clearLog();
        dlg->OnDownloadSong();
        EXPECT_TRUE(prompts().prompts().empty()) << "no file dialog";
        EXPECT_EQ(dev->requests().size(), 0u);
        select(*dlg, 2);
        EXPECT_TRUE(button(*dlg, "m_btnDownload")->isEnabled());
        dlg.reset();
        TearDown();
        SetUp();
    }
}

// Files the import cannot use are refused, naming the file, before the
// device hears anything.
TEST_F(LooperManager, ImportRefusesUnusableFilesBeforeTouchingTheDevice)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    const QString text = tmp.filePath("notes.wav");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are no samples at all");
    }
    const QString floats = tmp.filePath("float.wav");
    ASSERT_TRUE(wavetest::RunSox({"-n", "-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32", floats,
                                  "synth", "0.05", "sine", "1000"}));
    // 61 frames of 3 bytes: one byte short of a unit (186 bytes).
    const QString tiny = tmp.filePath("tiny.wav");
    ASSERT_TRUE(wavetest::RunSox({"-n", "-r", "48000", "-c", "1", "-b", "24", "-e", "signed-integer", "-t",
                                  "wavpcm", tiny, "synth", "61s", "sine", "1000"}));
    ASSERT_EQ(wavetest::Soxi("-s", tiny), "61");
    // Rates no recording has: 2000 frames claimed at 1 Hz would become 96
    // million frames at 48,000 Hz.
    const std::vector<int> frames(2000, 1000);
    const QString slow = tmp.filePath("slow.wav");
    ASSERT_TRUE(WriteTestWav(slow, 1, 1, 16, frames));
    ASSERT_EQ(QFileInfo(slow).size(), 4044);
    const QString fast = tmp.filePath("fast.wav");
    ASSERT_TRUE(WriteTestWav(fast, 1, 384001, 16, frames));
    const char* const pcm = "File open error! Only PCM wav file is supportted !";
    const char* const tooLittle = "holds too little audio to import.";
    struct
    {
        QString path;
        QString says;
    } rows[] = {
        {text, pcm},
        {floats, pcm},
        {tiny, tooLittle},
        {slow, "has a sample rate of 1 Hz; songs are imported from 8000 to 384000 Hz."},
        {fast, "has a sample rate of 384001 Hz; songs are imported from 8000 to 384000 Hz."},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.path.toStdString());
        prompts().reset();
        dev->clearLog();
        importInto(dlg, 0, r.path);
        const QString name = QFileInfo(r.path).fileName();
        ASSERT_FALSE(prompts().messages().isEmpty());
        EXPECT_TRUE(prompts().lastMessage().contains(name)) << prompts().lastMessage().toStdString();
        EXPECT_TRUE(prompts().lastMessage().contains(r.says)) << prompts().lastMessage().toStdString();
        EXPECT_FALSE(prompts().messages().contains("Successful !"));
        EXPECT_EQ(dev->requests().size(), 0u);
        EXPECT_EQ(dlg.work_state(), CLooperManagerBase::WORK_STATE_IDLE);
    }
}

// A file whose format chunk states 0 Hz is refused in the loader's one box,
// which says what is wrong: "Only PCM" does not follow it. A file the loader
// cannot read as a WAV file keeps its box followed by that text. Both
// managers, nothing sent to the device.
TEST_F(LooperManager, AFileOfNoRateIsRefusedInOneBox)
{
    const QString zero = tmp.filePath("zero.wav");
    ASSERT_TRUE(WriteTestWav(zero, 1, 0, 16, std::vector<int>(2000, 1000)));
    const QString text = tmp.filePath("text.wav");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are no samples at all");
    }
    const struct
    {
        QString path;
        QStringList says;
    } rows[] = {
        {zero, {QString("Wave file '%1' has an invalid format chunk").arg(zero)}},
        {text,
         {QString("Wave file '%1' has no RIFF flag").arg(text),
          "File open error! Only PCM wav file is supportted !\ntext.wav"}},
    };
    for (const SManagerCase& c : Managers())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CLooperManagerBase> dlg = open(c);
        for (const auto& r : rows)
        {
            SCOPED_TRACE(r.path.toStdString());
            prompts().reset();
            dev->clearLog();
            importInto(*dlg, 0, r.path);
            EXPECT_EQ(prompts().messages(), r.says);
            EXPECT_EQ(dev->requests().size(), 0u);
            EXPECT_EQ(dlg->work_state(), CLooperManagerBase::WORK_STATE_IDLE);
            EXPECT_EQ(list(*dlg)->item(0)->text(), EmptySlot(1));
        }
        dlg.reset();
        TearDown();
        SetUp();
    }
}

// A song that would not fit in the free blocks is refused with the store's
// message before it is converted or the device hears of it.
TEST_F(LooperManager, ImportThatDoesNotFitIsRefusedBeforeTheDevice)
{
    openLooper(DRUM_CHIP);
    // Three drum files of full chains (305 blocks each) leave 75 of the 990
    // blocks free.
    const DWORD chain = cfg.maxChainBlocks;
    for (DWORD s = 0; s < 3; ++s)
    {
        std::vector<WORD> blocks;
        for (DWORD b = 0; b < chain; ++b)
            blocks.push_back(WORD(s * chain + b));
        program(cfg.dataBlocks + s, 0, ChainRecord(chain, chain * 704, blocks, false));
    }
    LooperDrumDlg dlg(link.get(), nullptr, Qt::WindowFlags());
    ASSERT_EQ(list(dlg)->item(2)->text(), "Song 003 -- 05:01");
    // 610,000 frames at 8,000 Hz become some 3.36 million at 44,100 Hz: 78
    // blocks.
    const QString big = tmp.filePath("big.wav");
    ASSERT_TRUE(WriteTestWav(big, 1, 8000, 16, std::vector<int>(610000, 500)));
    prompts().reset();
    dev->clearLog();
    select(dlg, 3);
    // The refusal comes before the transfer step begins, not from its write.
    int stateAtMessage = -1;
    prompts().setCallback(
        [&](const ZERE::SPrompt& p, ZERE::SPromptAnswer& a)
        {
            if (p.eKind == ZERE::PROMPT_OPEN_FILE)
            {
                a.lstFiles = QStringList{big};
                return true;
            }
            if (p.eKind == ZERE::PROMPT_MESSAGE)
                stateAtMessage = dlg.work_state();
            return false;
        });
    dlg.OnDownloadSong();
    prompts().setCallback(nullptr);
    EXPECT_EQ(prompts().messages(), QStringList{"Space not enough!"});
    EXPECT_EQ(stateAtMessage, CLooperManagerBase::WORK_STATE_IDLE);
    EXPECT_EQ(nandRequests(0x21) + nandRequests(0x22), 0u);
    EXPECT_EQ(dlg.work_state(), CLooperManagerBase::WORK_STATE_IDLE);
    EXPECT_EQ(list(dlg)->item(3)->text(), EmptySlot(4));
}

// A close of the window, an Esc and a click on Delete, typed while a
// transfer runs, reach the greyed manager during the step and are refused
// (no second step starts), and the close is not made up for afterwards; a
// close() or a second step from code meanwhile is refused as well.
TEST_F(LooperManager, CloseIsRefusedWhileAStepRuns)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    activate(dlg);
    const QString wav = soxWav("a.wav", 48000, 1, 24, 0.5);
    importInto(dlg, 0, wav);
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});

    CArrivals arrivals(dlg);
    struct
    {
        const char* name;
        std::function<void()> run;
        CLooperManagerBase::EWorkState state;
        uint8_t cmd; // the first request of the step of this kind brings the input
    } steps[] = {
        // Over the song in slot 1, so that Delete is enabled until the form greys.
        {"import", [&] { importInto(dlg, 0, wav); }, CLooperManagerBase::WORK_STATE_DOWNLOAD,
         PACKET_CMD_FLASH_WRITE},
        {"export", [&] { exportTo(dlg, 0, tmp.filePath("x.wav")); }, CLooperManagerBase::WORK_STATE_UPLOAD,
         PACKET_CMD_FLASH_READ},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        select(dlg, 0);
        ASSERT_TRUE(button(dlg, "m_btnDelete")->isEnabled());
        prompts().reset();
        arrivals.reset();
        TWindowInput during = CWindowInput::click(button(dlg, "m_btnDelete"));
        CWindowInput::append(during, CWindowInput::key(&dlg, Qt::Key_Escape));
        QWindow* window = CWindowInput::window_of(&dlg);
        CInputDuringRequest input(*dev);
        input.arm(during, s.cmd, -1,
                  [window] {
                      QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                          window);
                  });
        bool openDuring = false;
        int stateDuring = -1;
        int nested = 0;
        QTimer::singleShot(0, &dlg,
                           [&]
                           {
                               stateDuring = dlg.work_state();
                               openDuring = !dlg.close();
                               const size_t before = dev->requestCount();
                               dlg.OnDeleteSong(); // a second step does nothing
                               nested = int(dev->requestCount() - before);
                           });
        s.run();
        ASSERT_TRUE(input.delivered());
        DrainInput();
        EXPECT_EQ(stateDuring, s.state);
        EXPECT_TRUE(openDuring);
        EXPECT_EQ(nested, 0);
        EXPECT_EQ(arrivals.esc, 1) << "the Esc reached the manager while the step ran";
        EXPECT_EQ(arrivals.close, 1) << "the window's close reached it while the step ran";
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        for (const QString& q : prompts().questions())
            EXPECT_FALSE(q.startsWith("Continue to delete")) << q.toStdString();
        EXPECT_TRUE(dlg.isVisible()) << "the refused close is not made later";
        EXPECT_EQ(dlg.work_state(), CLooperManagerBase::WORK_STATE_IDLE);
        EXPECT_NE(list(dlg)->item(0)->text(), EmptySlot(1));
    }
    // Delete and its reload run under the same guard: the question comes
    // while it holds.
    prompts().reset();
    bool openAtQuestion = false;
    prompts().setCallback(
        [&](const ZERE::SPrompt& p, ZERE::SPromptAnswer& a)
        {
            if (!(p.nButtons & ZERE::BUTTON_YES))
                return false;
            openAtQuestion = !dlg.close();
            a.nButton = ZERE::BUTTON_YES;
            return true;
        });
    select(dlg, 0);
    dlg.OnDeleteSong();
    prompts().setCallback(nullptr);
    EXPECT_TRUE(openAtQuestion);
    EXPECT_EQ(list(dlg)->item(0)->text(), EmptySlot(1));
    // Idle, an Esc closes it.
    CWindowInput::send(CWindowInput::key(&dlg, Qt::Key_Escape));
    EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
}

// An Esc typed during a short step (a delete: its record write, then the
// list's reload) waits with Qt until the step is over, then closes the
// manager: the delete is whole, the list shows it, nothing is cut short.
TEST_F(LooperManager, EscTypedDuringAShortStepClosesOnceItIsOver)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    activate(dlg);
    importInto(dlg, 0, soxWav("a.wav", 48000, 1, 24, 0.5));
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});

    CArrivals arrivals(dlg);
    bool runningAtHide = true;
    QString rowAtHide;
    CHideProbe probe(dlg,
                     [&]
                     {
                         runningAtHide = dlg.is_operation_running();
                         rowAtHide = list(dlg)->item(0)->text();
                     });
    std::atomic<bool> sent{false};
    const TWindowInput esc = CWindowInput::key(&dlg, Qt::Key_Escape);
    dev->setRequestHook(
        [&](const SSimRequest& r)
        {
            if (r.eKind == SSimRequest::KIND_PACKET && r.type == FLASH_TYPE_NAND && !sent.exchange(true))
                CWindowInput::send(esc);
        });
    prompts().reset();
    prompts().answerYes();
    select(dlg, 0);
    dev->clearLog();
    dlg.OnDeleteSong();
    dev->setRequestHook(nullptr);
    ASSERT_TRUE(sent);
    EXPECT_EQ(prompts().questions().size(), 1);
    EXPECT_EQ(arrivals.esc, -1) << "held while the step ran";
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(list(dlg)->item(0)->text(), EmptySlot(1));
    EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(arrivals.esc, 0);
    EXPECT_FALSE(runningAtHide);
    EXPECT_EQ(rowAtHide, EmptySlot(1));
    EXPECT_EQ(prompts().messageCount(), 0);
}

// A connection change reported during a step refreshes the title and the
// buttons at once; the list reload or the close follows when idle.
TEST_F(LooperManager, ConnectionChangeDuringAStepWaitsForItsEnd)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    dlg.show();
    importInto(dlg, 0, soxWav("a.wav", 48000, 1, 24, 0.5));
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});

    // Reported back during an export: no list load inside the transfer.
    const DWORD infoFirst = cfg.dataBlocks * cfg.blockSize;
    auto infoReads = [&]
    {
        size_t n = 0;
        for (const SSimRequest& r : requestsOf(0x23))
            n += r.type == FLASH_TYPE_NAND && r.addr >= infoFirst && r.addr != CSimNand::ID_ADDR;
        return n;
    };
    prompts().reset();
    dev->clearLog();
    QString titleDuring;
    size_t infoReadsDuring = 0;
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           dlg.setWindowTitle("stale");
                           dlg.OnDeviceConnectStatusChanged(1);
                           titleDuring = dlg.windowTitle();
                           infoReadsDuring = infoReads();
                       });
    exportTo(dlg, 0, tmp.filePath("x.wav"));
    EXPECT_EQ(titleDuring, QString(TITLE_BASE) + " - (Connected - Cyclet Auto, Ver=V1.2.3)");
    EXPECT_EQ(infoReadsDuring, 0u);
    EXPECT_EQ(infoReads(), 0u) << "the export itself reads no info block";
    EXPECT_TRUE(WaitFor([&] { return infoReads() > 0; }));

    // Lost during an import: the import ends, then the dialog closes.
    prompts().reset();
    bool visibleAfterCall = false;
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           dlg.OnDeviceConnectStatusChanged(0);
                           visibleAfterCall = dlg.isVisible();
                       });
    importInto(dlg, 1, soxWav("b.wav", 48000, 1, 24, 0.5));
    EXPECT_TRUE(visibleAfterCall);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
    EXPECT_EQ(list(dlg)->item(1)->text(), "Song 002 -- 00:00");
    EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
}

// Device faults during a transfer: the message names the fault, nothing
// says "Successful !" and the slot shows what the device holds.
TEST_F(LooperManager, FaultsAreReportedAndTheSlotShowsTheDevice)
{
    struct
    {
        const char* name;
        std::function<void(CSimNand&, DWORD dataBlocks)> fault;
        const char* message;
        // clang-format off
    } rows[] = {
        {"a page that fails", [](CSimNand& n, DWORD) { n.failWrite(1, 1, -1); }, "Write data failed!"},
        {"a data block erase", [](CSimNand& n, DWORD) { n.failErase(1); }, "FLASH erase failed!"},
        {"the info block erase", [](CSimNand& n, DWORD data) { n.failErase(data); }, "FLASH erase failed!"},
    };
    // clang-format on
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        openLooper(AUTO_CHIP);
        // The manager goes before the link it borrows.
        std::unique_ptr<CLooperEditDlg> owner(new CLooperEditDlg(link.get()));
        CLooperEditDlg& dlg = *owner;
        // The first song takes block 0, the next one block 1.
        dlg.song_data().set_random_source(FixedStart(0));
        importInto(dlg, 0, soxWav("old.wav", 48000, 1, 24, 1.1));
        ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
        const std::vector<BYTE> before = slotAudio(dlg.song_data(), 0);
        const QString text = list(dlg)->item(0)->text();
        ASSERT_EQ(text, "Song 001 -- 00:01");

        prompts().reset();
        r.fault(*nand, cfg.dataBlocks);
        importInto(dlg, 0, soxWav("new.wav", 48000, 1, 24, 2.5));
        EXPECT_EQ(prompts().messages(), QStringList{r.message});
        EXPECT_EQ(list(dlg)->item(0)->text(), text);
        EXPECT_EQ(slotAudio(dlg.song_data(), 0), before);
        EXPECT_EQ(dlg.work_state(), CLooperManagerBase::WORK_STATE_IDLE);
        EXPECT_FALSE(dlg.findChild<QProgressBar*>("progressBar")->isVisibleTo(&dlg));
        owner.reset();
        TearDown();
        SetUp();
    }
}

// A busy MIDI system loses a message now and then: the song list loads
// with one request, or one reply, lost at any place, and says nothing.
TEST_F(LooperManager, TheSongListLoadsWithOneLostMessageAnywhere)
{
    // Waits end once the device has answered: a loaded machine answering
    // late makes no question of its own, and every run sends the same
    // messages.
    CInstantWaits instant;
    openLooper(AUTO_CHIP);
    {
        CLooperEditDlg dlg(link.get());
        dlg.song_data().set_random_source(FixedStart(0));
        importInto(dlg, 0, soxWav("one.wav", 48000, 1, 16, 0.2));
        importInto(dlg, 2, soxWav("three.wav", 48000, 2, 24, 0.3));
    }
    auto& bus = CVirtualMidiBus::instance();
    prompts().reset();
    bus.countMessages();
    QStringList songs;
    {
        CLooperEditDlg dlg(link.get());
        songs = listTexts(dlg);
    }
    ASSERT_TRUE(prompts().messages().isEmpty());
    ASSERT_EQ(songs.at(0), "Song 001 -- 00:00");
    ASSERT_NE(songs.at(2), EmptySlot(3));
    const size_t sent[2] = {bus.messageCount(CVirtualMidiBus::TO_DEVICE),
                            bus.messageCount(CVirtualMidiBus::TO_HOST)};
    ASSERT_GT(sent[CVirtualMidiBus::TO_DEVICE], 0u);
    for (auto direction : {CVirtualMidiBus::TO_DEVICE, CVirtualMidiBus::TO_HOST})
    {
        for (size_t lost = 0; lost < sent[direction]; ++lost)
        {
            SCOPED_TRACE((direction == CVirtualMidiBus::TO_DEVICE ? "request " : "reply ") +
                         std::to_string(lost) + " of " + std::to_string(sent[direction]) + " lost");
            prompts().reset();
            bus.countMessages();
            bus.dropMessage(direction, lost);
            CLooperEditDlg dlg(link.get());
            EXPECT_EQ(bus.droppedCount(), 1u);
            EXPECT_EQ(listTexts(dlg), songs);
            EXPECT_TRUE(prompts().messages().isEmpty()) << prompts().messages().join(" | ").toStdString();
        }
    }
}

// A looper that stops answering in the middle of an import (here at a
// page's checksum) fails it once, after the wait of the request it left
// unanswered and about a second more, however often the store would try the
// page again; its song list stays as it was.
TEST_F(LooperManager, ALooperThatFallsSilentDuringAnImportFailsItOnceAfterItsWait)
{
    constexpr DWORD VERIFYING_CHIP = 10025; // checks each page's checksum
    openLooper(VERIFYING_CHIP);
    std::unique_ptr<CLooperEditDlg> dlg(new CLooperEditDlg(link.get()));
    const QStringList before = listTexts(*dlg);
    std::atomic<bool> silent{false};
    int checksums = 0;
    dev->setHandler(
        [&](CSimDevice&, const SSimRequest& r)
        {
            if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == PACKET_CMD_FLASH_CHECKSUM && ++checksums == 3)
                silent = true;
            return silent.load();
        });
    prompts().reset();
    {
        CPollClock clock;
        importInto(*dlg, 0, soxWav("one.wav", int(cfg.sampleRate), 1, 24, 1.1));
        ASSERT_TRUE(silent.load());
        EXPECT_GE(clock.polls(), POLLS_CHECKSUM);
        EXPECT_LE(clock.polls(), POLLS_CHECKSUM + 1000 + 10);
    }
    EXPECT_EQ(prompts().messages().size(), 1) << prompts().messages().join(" | ").toStdString();
    EXPECT_NE(prompts().lastMessage(), "Successful !");
    dev->setHandler(nullptr);
    EXPECT_EQ(listTexts(*dlg), before);
    dlg.reset();
}

TEST_F(LooperManager, UnplugDuringExportLeavesNoFile)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    importInto(dlg, 0, soxWav("a.wav", 48000, 1, 24, 1.0));
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
    QDir out(tmp.filePath("out"));
    ASSERT_TRUE(QDir().mkpath(out.path()));

    prompts().reset();
    QTimer::singleShot(0, &dlg, [&] { dev->unplug(); });
    exportTo(dlg, 0, out.filePath("song.wav"));
    EXPECT_EQ(prompts().messages(), QStringList{"Read data failed!"});
    EXPECT_TRUE(out.entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no file, complete or partial";

    // The launcher then reports the link lost: the idle dialog closes.
    dlg.show();
    dlg.OnDeviceConnectStatusChanged(0);
    EXPECT_FALSE(dlg.isVisible());
}

// An export whose file cannot be completed says so and leaves nothing.
TEST_F(LooperManager, ExportThatCannotWriteItsFileFails)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    importInto(dlg, 0, soxWav("a.wav", 48000, 1, 24, 1.0));
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});

    // A folder that does not exist: refused before the device is read.
    prompts().reset();
    dev->clearLog();
    exportTo(dlg, 0, tmp.filePath("missing/song.wav"));
    EXPECT_EQ(prompts().messages(),
              QStringList{"Open file 'song.wav' failed, it may be occupied by other process"});
    EXPECT_EQ(nandRequests(0x23), 0u);

    // The folder goes away while the device is read: the file cannot be
    // put in place, and the read alone is no success.
    QDir out(tmp.filePath("gone"));
    ASSERT_TRUE(QDir().mkpath(out.path()));
    prompts().reset();
    QTimer::singleShot(0, &dlg, [&] { out.removeRecursively(); });
    exportTo(dlg, 0, out.filePath("song.wav"));
    EXPECT_EQ(prompts().messages(), QStringList{"Write file 'song.wav' failed!"});
    EXPECT_FALSE(QFileInfo::exists(out.filePath("song.wav")));
}

TEST_F(LooperManager, ProgressFollowsTheWorkState)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    QProgressBar* bar = dlg.findChild<QProgressBar*>("progressBar");
    auto post = [&](quint64 done, quint64 all)
    {
        CEventBase e(EVENT_TYPE_PROGRESS, UINT(done), UINT(all));
        QCoreApplication::sendEvent(&dlg, &e);
        return bar->value();
    };
    bar->setValue(7);
    EXPECT_EQ(post(1, 2), 7) << "idle: ignored";
    // An import's progress, on byte counts of a long file.
    bool fired = false;
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           fired = true;
                           EXPECT_EQ(post(3000000, 4000000), 75);
                           EXPECT_EQ(post(4000000, 4000000), 100);
                           EXPECT_EQ(post(1, 0), 100) << "an empty count changes nothing";
                       });
    importInto(dlg, 0, soxWav("a.wav", 48000, 1, 24, 0.5));
    EXPECT_TRUE(fired);
    EXPECT_FALSE(bar->isVisibleTo(&dlg));
}

// Formatting has no control; asked and confirmed, it empties every slot.
TEST_F(LooperManager, FormattingEmptiesEverySlot)
{
    openLooper(AUTO_CHIP);
    CLooperEditDlg dlg(link.get());
    importInto(dlg, 2, soxWav("a.wav", 48000, 1, 24, 1.1));
    ASSERT_EQ(list(dlg)->item(2)->text(), "Song 003 -- 00:01");
    prompts().reset();
    prompts().answerNo();
    dlg.OnFormatting();
    EXPECT_EQ(prompts().questions(),
              QStringList{"Are you sure you want to format the data? This is irrevocable"});
    EXPECT_EQ(list(dlg)->item(2)->text(), "Song 003 -- 00:01");
    prompts().reset();
    prompts().answerYes();
    dlg.OnFormatting();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
    EXPECT_EQ(listTexts(dlg), QStringList({EmptySlot(1), EmptySlot(2), EmptySlot(3)}));
}

// One damaged record among the slots (a flipped byte, or a record cut short
// when the device was unplugged): the manager lists and exports the other
// songs as before, shows the slot as damaged, deletes it and imports into it.
TEST_F(LooperManager, DamagedRecordLeavesTheOtherSongsReachable)
{
    struct
    {
        const char* name;
        DWORD chip;
        std::function<CLooperManagerBase*(CUSBConnect*)> make;
        std::function<std::unique_ptr<ILooperFileStore>(CUSBConnect*)> store;
        UINT slotCount;
        UINT damaged;
        bool cut;
    } rows[] = {
        // clang-format off
        {"nine songs, flipped byte", 10014, maker<CLooperEditDlg>(),
         [](CUSBConnect* l) { return std::unique_ptr<ILooperFileStore>(new CLooperSongData(l)); }, 9, 4, false},
        {"nine songs, cut short",    10014, maker<CLooperEditDlg>(),
         [](CUSBConnect* l) { return std::unique_ptr<ILooperFileStore>(new CLooperSongData(l)); }, 9, 4, true},
        {"drum files, flipped byte", DRUM_CHIP, maker<LooperDrumDlg>(),
         [](CUSBConnect* l) { return std::unique_ptr<ILooperFileStore>(new CLooperDrumData(l)); }, 4, 2, false},
        // clang-format on
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        openLooper(r.chip);
        // A song of its own in every slot.
        {
            std::unique_ptr<ILooperFileStore> store = r.store(link.get());
            ASSERT_EQ(store->load_song_info(), LOOPER_ACTION_SUCCESS);
            for (UINT i = 0; i < r.slotCount; ++i)
            {
                const std::vector<BYTE> song = Song(cfg.unit * 40 * (i + 1), i + 1);
                ASSERT_EQ(store->write_file(i, song.data(), DWORD(song.size()), nullptr),
                          LOOPER_ACTION_SUCCESS);
                ASSERT_EQ(store->load_song_info(), LOOPER_ACTION_SUCCESS);
            }
        }
        std::unique_ptr<CLooperManagerBase> dlg(r.make(link.get()));
        const QStringList healthy = listTexts(*dlg);
        for (UINT i = 0; i < r.slotCount; ++i)
            if (i != r.damaged)
                exportTo(*dlg, int(i), tmp.filePath(QString("before%1.wav").arg(i)));
        // The damaged slot's record, as the device now holds it.
        const DWORD info = cfg.dataBlocks + r.damaged;
        std::vector<uint8_t> record =
            nand->bytes(pageAddr(info, 0), (2 * cfg.maxChainBlocks + 3) / 4 * 4 + 8);
        if (r.cut)
            record.resize(4 + 2 * 1);
        else
            record[4] ^= 0x10;
        nand->erase(blockAddr(info));
        program(info, 0, record);

        // The list is loaded again, as when the device is reported back.
        prompts().reset();
        dlg->OnDeviceConnectStatusChanged(1);
        const QString slotName = QString("Song %1").arg(r.damaged + 1, 3, 10, QChar('0'));
        EXPECT_EQ(prompts().messages(),
                  QStringList{slotName +
                              " info is damaged (checksum error)! Delete the song to use its slot again."});
        QStringList expected = healthy;
        expected[int(r.damaged)] = slotName + " -- (Damaged)";
        EXPECT_EQ(listTexts(*dlg), expected);

        // Every other song exports as it did before.
        for (UINT i = 0; i < r.slotCount; ++i)
        {
            if (i == r.damaged)
                continue;
            SCOPED_TRACE(i);
            prompts().reset();
            const QString after = tmp.filePath(QString("after%1.wav").arg(i));
            exportTo(*dlg, int(i), after);
            EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
            EXPECT_EQ(ReadFileBytes(after), ReadFileBytes(tmp.filePath(QString("before%1.wav").arg(i))));
        }

        // The reload after an import says nothing more of the damage; the
        // list still shows it.
        const int other = int((r.damaged + 1) % r.slotCount);
        prompts().reset();
        importInto(*dlg, other, soxWav("other.wav", int(cfg.sampleRate), 1, 24, 0.1));
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(list(*dlg)->item(int(r.damaged))->text(), expected[int(r.damaged)]);
        prompts().reset();
        dlg->OnDeviceConnectStatusChanged(1);
        EXPECT_EQ(prompts().messages(), QStringList());

        // The damaged slot has nothing to export; it can be deleted.
        select(*dlg, int(r.damaged));
        EXPECT_FALSE(button(*dlg, "m_btnUpload")->isEnabled());
        EXPECT_TRUE(button(*dlg, "m_btnDelete")->isEnabled());
        EXPECT_TRUE(button(*dlg, "m_btnDownload")->isEnabled());
        prompts().reset();
        dev->clearLog();
        dlg->OnUploadSong();
        EXPECT_TRUE(prompts().prompts().empty());
        EXPECT_EQ(dev->requests().size(), 0u);
        prompts().answerYes();
        dlg->OnDeleteSong();
        EXPECT_EQ(prompts().questions(),
                  QStringList{"Continue to delete song '" + expected[int(r.damaged)] + "' ?"});
        EXPECT_EQ(prompts().messages(), QStringList());
        EXPECT_EQ(list(*dlg)->item(int(r.damaged))->text(), EmptySlot(int(r.damaged) + 1));

        // A new song goes into the slot.
        prompts().reset();
        importInto(*dlg, int(r.damaged), soxWav("new.wav", int(cfg.sampleRate), 1, 24, 0.5));
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(list(*dlg)->item(int(r.damaged))->text(), slotName + " -- 00:00");
        dlg.reset();
        TearDown();
        SetUp();
    }
}

// A drum file written three times whose last record did not make it whole
// (the write was cut off): the manager lists and exports the file of the
// record before it, as it did before the third write, and says nothing of
// a damaged slot.
TEST_F(LooperManager, DamagedLastDrumRecordLeavesTheOneBeforeItListedAndExported)
{
    struct
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } rows[] = {
        {"last page cut in its checksum", [](std::vector<uint8_t>& r) { r.resize(618); }},
        {"last page cut short", [](std::vector<uint8_t>& r) { r.resize(6); }},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        openLooper(DRUM_CHIP);
        auto writeDrum = [&](DWORD seconds10, unsigned seed)
        {
            CLooperDrumData store(link.get());
            ASSERT_EQ(store.load_song_info(), LOOPER_ACTION_SUCCESS);
            const std::vector<BYTE> drum = Song(cfg.sampleRate * 3 * seconds10 / 10, seed);
            ASSERT_EQ(store.write_file(0, drum.data(), DWORD(drum.size()), nullptr), LOOPER_ACTION_SUCCESS);
        };
        writeDrum(5, 1);
        writeDrum(25, 2);
        std::unique_ptr<CLooperManagerBase> dlg(new LooperDrumDlg(link.get(), nullptr, Qt::WindowFlags()));
        const QString listed = list(*dlg)->item(0)->text();
        ASSERT_EQ(listed, "Song 001 -- 00:02");
        const QString before = tmp.filePath("before.wav");
        exportTo(*dlg, 0, before);

        writeDrum(40, 3);
        const DWORD info = cfg.dataBlocks;
        const std::vector<uint8_t> first = nand->bytes(pageAddr(info, 0), 620);
        const std::vector<uint8_t> second = nand->bytes(pageAddr(info, 1), 620);
        std::vector<uint8_t> third = nand->bytes(pageAddr(info, 2), 620);
        r.damage(third);
        nand->erase(blockAddr(info));
        program(info, 0, first);
        program(info, 1, second);
        program(info, 2, third);

        prompts().reset();
        dlg->OnDeviceConnectStatusChanged(1);
        EXPECT_EQ(prompts().messages(), QStringList());
        EXPECT_EQ(list(*dlg)->item(0)->text(), listed);
        const QString after = tmp.filePath("after.wav");
        exportTo(*dlg, 0, after);
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(ReadFileBytes(after), ReadFileBytes(before));
        dlg.reset();
        TearDown();
        SetUp();
    }
}

// Slot 0 written twice (blocks 20 and 21, then block 30; the song's info
// block holds both records as the device keeps its log), slot 1 written
// after a reload, then slot 0's last record changed. A complete record
// with a flipped bit, or a cut write whose earlier blocks slot 1 now holds,
// leaves slot 0 damaged: it is listed so, says so once, never exports
// (slot 1's audio least of all) and can be deleted, while slot 1 exports
// exactly what it did. A cut write whose earlier blocks are still free
// gives slot 0 its earlier song back, listed and exported byte for byte.
TEST_F(LooperManager, EarlierRecordIsExportedOnlyAfterACutWriteWhileItsBlocksAreItsOwn)
{
    typedef std::function<std::unique_ptr<ILooperFileStore>(CUSBConnect*, DWORD)> StoreMaker;
    const StoreMaker songs = [](CUSBConnect* l, DWORD start)
    {
        std::unique_ptr<CLooperSongData> s(new CLooperSongData(l));
        s->set_random_source(FixedStart(start));
        return std::unique_ptr<ILooperFileStore>(std::move(s));
    };
    const StoreMaker drums = [](CUSBConnect* l, DWORD start)
    {
        std::unique_ptr<CLooperDrumData> s(new CLooperDrumData(l));
        s->set_random_source(FixedStart(start));
        return std::unique_ptr<ILooperFileStore>(std::move(s));
    };
    // A bit of the second chain entry (0xFFFF behind the one block), and
    // a cut after the units and the first entry (block 30).
    const std::function<void(std::vector<uint8_t>&)> flipped = [](std::vector<uint8_t>& r) { r[6] ^= 0x04; };
    const std::function<void(std::vector<uint8_t>&)> cut = [](std::vector<uint8_t>& r)
    { std::fill(r.begin() + 6, r.end(), 0xFF); };
    struct
    {
        const char* name;
        DWORD chip;
        std::function<CLooperManagerBase*(CUSBConnect*)> make;
        StoreMaker store;
        std::function<void(std::vector<uint8_t>&)> change;
        bool reused;
        bool damaged;
    } rows[] = {
        // clang-format off
        {"songs, flipped bit, blocks reused", AUTO_CHIP, maker<CLooperEditDlg>(), songs, flipped, true,  true},
        {"songs, cut short, blocks reused",   AUTO_CHIP, maker<CLooperEditDlg>(), songs, cut,     true,  true},
        {"songs, cut short, blocks free",     AUTO_CHIP, maker<CLooperEditDlg>(), songs, cut,     false, false},
        {"drums, flipped bit, blocks reused", DRUM_CHIP, maker<LooperDrumDlg>(),  drums, flipped, true,  true},
        {"drums, cut short, blocks reused",   DRUM_CHIP, maker<LooperDrumDlg>(),  drums, cut,     true,  true},
        {"drums, cut short, blocks free",     DRUM_CHIP, maker<LooperDrumDlg>(),  drums, cut,     false, false},
        // clang-format on
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        openLooper(r.chip);
        const DWORD info = cfg.dataBlocks;
        const DWORD unit = cfg.unit;
        const DWORD recordLength = (2 * cfg.maxChainBlocks + 3) / 4 * 4 + 8;
        // Just over one block, in whole units: two blocks.
        const DWORD twoBlocks = (cfg.pagesPerBlock * cfg.pageDataLen / unit + 1) * unit;
        auto write = [&](UINT slot, DWORD start, DWORD length, unsigned seed)
        {
            std::unique_ptr<ILooperFileStore> store = r.store(link.get(), start);
            ASSERT_EQ(store->load_song_info(), LOOPER_ACTION_SUCCESS);
            const std::vector<BYTE> audio = Song(length, seed);
            ASSERT_EQ(store->write_file(slot, audio.data(), length, nullptr), LOOPER_ACTION_SUCCESS);
        };
        auto lastRecord = [&]
        {
            for (DWORD p = cfg.pagesPerBlock; p-- > 0;)
                if (!nand->isErased(info, p))
                    return nand->bytes(pageAddr(info, p), recordLength);
            return std::vector<uint8_t>();
        };
        auto putLog = [&](const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
        {
            nand->erase(blockAddr(info));
            program(info, 0, first);
            program(info, 1, second);
        };

        ASSERT_NO_FATAL_FAILURE(write(0, 20, twoBlocks, 1));
        const std::vector<uint8_t> rec0 = lastRecord();
        std::unique_ptr<CLooperManagerBase> dlg(r.make(link.get()));
        const QString listedFirst = list(*dlg)->item(0)->text();
        const QString firstWav = tmp.filePath("first.wav");
        exportTo(*dlg, 0, firstWav);
        ASSERT_FALSE(ReadFileBytes(firstWav).isEmpty());

        ASSERT_NO_FATAL_FAILURE(write(0, 30, 3 * unit, 2));
        const std::vector<uint8_t> rec1 = lastRecord();
        putLog(rec0, rec1);
        ASSERT_NO_FATAL_FAILURE(write(1, r.reused ? 20 : 50, twoBlocks, 3));
        dlg->OnDeviceConnectStatusChanged(1);
        const QString listedOther = list(*dlg)->item(1)->text();
        const QString otherWav = tmp.filePath("other.wav");
        exportTo(*dlg, 1, otherWav);
        ASSERT_FALSE(ReadFileBytes(otherWav).isEmpty());
        ASSERT_NE(ReadFileBytes(otherWav), ReadFileBytes(firstWav));

        std::vector<uint8_t> changed = rec1;
        r.change(changed);
        putLog(rec0, changed);
        prompts().reset();
        dlg->OnDeviceConnectStatusChanged(1);
        EXPECT_EQ(list(*dlg)->item(1)->text(), listedOther);
        if (r.damaged)
        {
            EXPECT_EQ(
                prompts().messages(),
                QStringList{
                    "Song 001 info is damaged (checksum error)! Delete the song to use its slot again."});
            EXPECT_EQ(list(*dlg)->item(0)->text(), "Song 001 -- (Damaged)");
            select(*dlg, 0);
            EXPECT_FALSE(button(*dlg, "m_btnUpload")->isEnabled());
            EXPECT_TRUE(button(*dlg, "m_btnDelete")->isEnabled());
            prompts().reset();
            dev->clearLog();
            dlg->OnUploadSong();
            EXPECT_TRUE(prompts().prompts().empty()) << "no file dialog";
            EXPECT_EQ(dev->requests().size(), 0u);
        }
        else
        {
            EXPECT_EQ(prompts().messages(), QStringList());
            EXPECT_EQ(list(*dlg)->item(0)->text(), listedFirst);
            const QString again = tmp.filePath("again.wav");
            exportTo(*dlg, 0, again);
            EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(firstWav));
        }
        prompts().reset();
        const QString otherAgain = tmp.filePath("other-again.wav");
        exportTo(*dlg, 1, otherAgain);
        EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(ReadFileBytes(otherAgain), ReadFileBytes(otherWav));

        if (r.damaged)
        {
            select(*dlg, 0);
            prompts().reset();
            prompts().answerYes();
            dlg->OnDeleteSong();
            EXPECT_EQ(prompts().messages(), QStringList());
            EXPECT_EQ(list(*dlg)->item(0)->text(), EmptySlot(1));
            EXPECT_EQ(list(*dlg)->item(1)->text(), listedOther);
        }
        dlg.reset();
        TearDown();
        SetUp();
    }
}
