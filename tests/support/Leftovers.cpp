#include "support/Leftovers.h"

#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"

#include "USBConnect/LinkSupervision.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtCore/qsharedpointer.h>
// The queue of posted events is not public: reading it is the only way to
// see a queued call without delivering it into a test that has ended.
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// Deleting an object can queue the deletion of others; a few rounds empty
// any real chain.
constexpr int DEFERRED_DELETE_ROUNDS = 10;

QString Describe(const QObject* o)
{
    if (!o)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        text += QStringLiteral(" '%1'").arg(o->objectName());
    return text;
}

// One posted event that must not outlive its test: a queued call, or an
// event of the program's own types.
struct SPosted
{
    QPointer<QObject> receiver;
    int nType;
    QString strText;
};

// Qt's own process-wide machinery that its threads keep informed whenever
// they like: what is queued to it belongs to no test. (The network manager's
// first use starts the bearer watcher, whose updates arrive from its thread.)
bool IsQtBackgroundWork(const QObject* receiver)
{
    return receiver->inherits("QNetworkConfigurationManager");
}

std::vector<SPosted> LeftoverPostedEvents()
{
    std::vector<SPosted> found;
    QThread* thread = QThread::currentThread();
    QThreadData* data = QObjectPrivate::get(thread)->threadData.loadRelaxed();
    QMutexLocker lock(&data->postEventList.mutex);
    for (int i = data->postEventList.startOffset; i < data->postEventList.size(); ++i)
    {
        const QPostEvent& pe = data->postEventList.at(i);
        if (!pe.event)
            continue;
        const int type = pe.event->type();
        if (IsQtBackgroundWork(pe.receiver))
            continue;
        if (type == QEvent::MetaCall)
        {
            const auto* call = static_cast<const QMetaCallEvent*>(pe.event);
            QString what;
            if (pe.receiver == thread)
                what = QStringLiteral("a call queued without a context object (a QTimer::singleShot(0, "
                                      "functor) or an invokeMethod on the thread)");
            else if (call->id() >= 0 && call->id() < pe.receiver->metaObject()->methodCount())
                what = QStringLiteral("a queued call of %1::%2")
                           .arg(Describe(pe.receiver),
                                QString::fromLatin1(
                                    pe.receiver->metaObject()->method(call->id()).methodSignature()));
            else
                what = QStringLiteral("a queued call to %1").arg(Describe(pe.receiver));
            if (call->sender())
                what += QStringLiteral(", sent by %1").arg(Describe(call->sender()));
            found.push_back({pe.receiver, type, what});
        }
        else if (type >= QEvent::User)
            found.push_back(
                {pe.receiver, type,
                 QStringLiteral("an event of type %1 posted to %2").arg(type).arg(Describe(pe.receiver))});
    }
    return found;
}

// Where a single-shot timer keeps its context object, as a weak pointer (its
// shared count, then the object): found once on a timer of our own whose
// context is known, since the timer's class is Qt's own and unpublished.
// Not found (another layout), every pending timer counts.
struct SContextSlot
{
    bool boFound = false;
    size_t offset = 0;
};

const SContextSlot& ContextSlot()
{
    static const SContextSlot slot = []
    {
        SContextSlot s;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return s;
        const QObjectList before = dispatcher->children();
        QObject context;
        QTimer::singleShot(std::chrono::hours(1), &context, [] {});
        for (QObject* child : dispatcher->children())
        {
            if (before.contains(child) || !child->inherits("QSingleShotTimer"))
                continue;
            const char* base = reinterpret_cast<const char*>(child);
            for (size_t off = sizeof(QObject); off + 2 * sizeof(void*) <= sizeof(QObject) + 64;
                 off += sizeof(void*))
            {
                void* const* pair = reinterpret_cast<void* const*>(base + off);
                if (pair[0] && pair[1] == &context)
                {
                    s.boFound = true;
                    s.offset = off;
                    break;
                }
            }
            delete child;
        }
        return s;
    }();
    return slot;
}

// A timer whose context object is gone calls nothing when it fires.
bool ReachesNothing(const QObject* timer)
{
    const SContextSlot& slot = ContextSlot();
    if (!slot.boFound)
        return false;
    void* const* pair = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(timer) + slot.offset);
    const auto* count = static_cast<const QtSharedPointer::ExternalRefCountData*>(pair[0]);
    return count && pair[1] && count->strongref.loadRelaxed() == 0;
}

// QTimer::singleShot with a time keeps its timer as a child of the event
// dispatcher until it fires.
QStringList TakePendingSingleShots()
{
    QStringList found;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return found;
    // Found before any timer of a test is looked at.
    ContextSlot();
    for (QObject* child : dispatcher->children())
    {
        if (!child->inherits("QSingleShotTimer"))
            continue;
        if (ReachesNothing(child))
        {
            delete child;
            continue;
        }
        QString text = QStringLiteral("a pending QTimer::singleShot");
        const auto timers = dispatcher->registeredTimers(child);
        if (!timers.isEmpty())
            text += QStringLiteral(" of %1 ms").arg(timers.first().interval);
        found << text;
        delete child;
    }
    return found;
}

// QCoreApplication::exit() or quit() outside QCoreApplication::exec() marks
// the thread as quitting until the next exec(): every event loop started
// meanwhile, a modal dialog's included, ends at once.
QStringList TakeQuit()
{
    QThreadData* data = QObjectPrivate::get(QThread::currentThread())->threadData.loadRelaxed();
    if (!data->quitNow)
        return {};
    data->quitNow = false;
    return {QStringLiteral("the application told to quit outside its exec(): every later event loop would "
                           "end at once")};
}

QStringList TakeBusLeftovers()
{
    QStringList found;
    CVirtualMidiBus& bus = CVirtualMidiBus::instance();
    if (bus.isUnavailable())
        found << QStringLiteral("the simulated MIDI system left unavailable");
    if (!bus.failure().empty())
        found << QStringLiteral("the simulated MIDI system left failing with \"%1\"")
                     .arg(QString::fromStdString(bus.failure()));
    for (const std::string& name : bus.inputNames())
        found << QStringLiteral("input port \"%1\" left on the simulated MIDI bus")
                     .arg(QString::fromStdString(name));
    for (const std::string& name : bus.outputNames())
        found << QStringLiteral("output port \"%1\" left on the simulated MIDI bus")
                     .arg(QString::fromStdString(name));
    if (bus.listenerCount() > 0)
        found << QStringLiteral("%1 open input(s) left on the simulated MIDI bus").arg(bus.listenerCount());
    bus.reset();
    return found;
}

QPointer<QObject>& Scope()
{
    static QPointer<QObject> s_scope;
    return s_scope;
}

LeftoverCheck& ExtraCheck()
{
    static LeftoverCheck s_check;
    return s_check;
}

class CLeftoverGuard : public ::testing::EmptyTestEventListener
{
  public:
    // Each test gets a settings file and a resource folder of its own, so
    // what the program stored for one test is not there for the next.
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_home.reset(new QTemporaryDir());
        m_strConfig = m_home->filePath("AppConfig.ini");
        m_strAppDir = m_home->filePath("Resources") + "/";
        m_strOldConfig = ZERE::GetConfigPath();
        m_strOldAppDir = ZERE::GetAppDir();
        ZERE::SetConfigPathOverride(m_strConfig);
        ZERE::SetAppDirOverride(m_strAppDir);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QStringList found = TakeLeftovers();
        if (ZERE::GetConfigPath() != m_strConfig)
            found << QStringLiteral("the settings file left at %1").arg(ZERE::GetConfigPath());
        if (ZERE::GetAppDir() != m_strAppDir)
            found << QStringLiteral("the resource folder left at %1").arg(ZERE::GetAppDir());
        ZERE::SetConfigPathOverride(m_strOldConfig);
        ZERE::SetAppDirOverride(m_strOldAppDir);
        m_home.reset();
        if (!found.isEmpty())
            ADD_FAILURE() << "This test left behind what would reach the next one (now taken away):\n  "
                          << found.join("\n  ").toStdString();
    }

  private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_strConfig;
    QString m_strAppDir;
    QString m_strOldConfig;
    QString m_strOldAppDir;
};
} // namespace

QObject* TestScope()
{
    if (!Scope())
    {
        Scope() = new QObject();
        Scope()->setObjectName(QStringLiteral("test scope"));
    }
    return Scope().data();
}

QStringList TakeLeftovers()
{
    QStringList found;
    CPromptRecorder::instance().reset();
    for (const QString& a : CPromptRecorder::instance().takeUnusedAnswers())
        found << QStringLiteral("an answer no prompt took: %1").arg(a);

    // What the test asked to delete goes now; that is no leftover.
    for (int i = 0; i < DEFERRED_DELETE_ROUNDS; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    found << TakePendingSingleShots();
    for (const SPosted& p : LeftoverPostedEvents())
    {
        found << p.strText;
        if (p.receiver)
            QCoreApplication::removePostedEvents(p.receiver, p.nType);
    }
    delete Scope().data();
    found << TakeQuit();
    if (ExtraCheck())
        found << ExtraCheck()();
    found << TakeBusLeftovers();

    if (ZERE::HasSleepHook())
    {
        found << QStringLiteral("a sleep hook left installed");
        ZERE::SetSleepHook(nullptr);
    }
    if (ZERE::SetShiftStateFn(nullptr))
        found << QStringLiteral("a Shift state function left installed");
    if (ZERE::SetPumpUserInput(false))
        found << QStringLiteral(
            "user input left pumped during exchanges (an editor's busy state never ended)");
    if (QStandardPaths::isTestModeEnabled())
    {
        found << QStringLiteral("Qt's test locations left on");
        QStandardPaths::setTestModeEnabled(false);
    }

    // The program's own state that a link's identification and the watcher
    // set: every test starts where a fresh program does.
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
    g_boMidiDevChanged = false;

    // Whatever else was posted (layout, paint and window events) is
    // delivered now rather than inside the next test's first loop.
    QCoreApplication::sendPostedEvents();
    return found;
}

void InstallLeftoverGuard(const LeftoverCheck& extraCheck)
{
    ExtraCheck() = extraCheck;
    ::testing::UnitTest::GetInstance()->listeners().Append(new CLeftoverGuard());
}
