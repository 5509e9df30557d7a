// The guard that runs after every test: each kind of leftover is found, said,
// and taken away before it can reach the next test.
#include "support/Leftovers.h"
#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "ZERE/GeneralFunctions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{
// Longer than any leftover timer below: what is taken away has had its
// chance to run.
constexpr int SETTLE_MS = 120;
} // namespace

TEST(LeftoverGuard, FindsSaysAndTakesAwayWhatATestLeaves)
{
    ASSERT_EQ(TakeLeftovers(), QStringList()) << "the test starts clean";
    bool ran = false;
    QPointer<QWidget> window;
    const struct
    {
        const char* name;
        std::function<void()> leave;
        const char* said;
    } cases[] = {
        {"a call queued without a context", [&] { QTimer::singleShot(0, [&] { ran = true; }); },
         "a call queued without a context object"},
        {"a pending timer", [&] { QTimer::singleShot(SETTLE_MS / 2, [&] { ran = true; }); },
         "a pending QTimer::singleShot of 60 ms"},
        {"a pending timer whose context lives",
         [&]
         {
             static QObject context;
             QTimer::singleShot(SETTLE_MS / 2, &context, [&] { ran = true; });
         },
         "a pending QTimer::singleShot of 60 ms"},
        {"a call bound to the test's scope", [&] { QTimer::singleShot(0, TestScope(), [&] { ran = true; }); },
         "a queued call to QObject 'test scope'"},
        {"a quit outside the application's exec()", [] { QCoreApplication::exit(1); },
         "the application told to quit outside its exec()"},
        {"an answer no prompt took", [] { CPromptRecorder::instance().answerYes(); },
         "an answer no prompt took: button"},
        {"an answer that a reset dropped",
         []
         {
             CPromptRecorder::instance().answerFile("/nowhere/a.wav");
             CPromptRecorder::instance().reset();
         },
         "an answer no prompt took: files /nowhere/a.wav"},
        {"a window",
         [&]
         {
             window = new QWidget();
             window->setObjectName("forgotten");
             window->show();
         },
         "window QWidget 'forgotten', shown"},
        {"a port on the simulated bus", [] { CVirtualMidiBus::instance().addInputPort("Left Over"); },
         "input port \"Left Over\" left on the simulated MIDI bus"},
        {"a sleep hook", [] { ZERE::SetSleepHook([](UINT) {}); }, "a sleep hook left installed"},
        {"the watcher's period",
         [] { CMidiDevDetectThread::set_default_period(std::chrono::milliseconds(1)); },
         "the watcher's period left at 1 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ran = false;
        c.leave();
        const QStringList said = TakeLeftovers();
        ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said[0].startsWith(c.said)) << said[0].toStdString();
        WaitFor([&] { return ran; }, SETTLE_MS);
        EXPECT_FALSE(ran) << "taken away, never run";
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(TakeLeftovers(), QStringList()) << "nothing left after it";
    }
    EXPECT_FALSE(ZERE::HasSleepHook());
    EXPECT_EQ(CVirtualMidiBus::instance().inputNames().size(), 0u);
}

// What a test asked to delete, and the program's own events, are no
// leftovers: a window closed to be deleted goes without a word.
TEST(LeftoverGuard, DeferredDeletesAreNoLeftovers)
{
    QPointer<QWidget> window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->close();
    EXPECT_EQ(TakeLeftovers(), QStringList());
    EXPECT_TRUE(window.isNull());
}

// A timer whose context object is gone can reach nothing: no leftover.
TEST(LeftoverGuard, ATimerWhoseContextIsGoneIsNoLeftover)
{
    bool ran = false;
    auto* context = new QObject();
    QTimer::singleShot(20, context, [&] { ran = true; });
    delete context;
    EXPECT_EQ(TakeLeftovers(), QStringList());
    WaitFor([&] { return ran; }, SETTLE_MS);
    EXPECT_FALSE(ran);
}
