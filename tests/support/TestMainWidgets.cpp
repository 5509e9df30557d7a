#include "support/ScreenArea.h"
#include "support/TestRun.h"

#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "UI/FontSetup.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <vector>

namespace
{

QString DescribeWindow(const QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QStringLiteral(" '%1'").arg(w->objectName());
    if (!w->windowTitle().isEmpty())
        text += QStringLiteral(" titled \"%1\"").arg(w->windowTitle());
    return text + (w->isVisible() ? QStringLiteral(", shown") : QStringLiteral(", hidden"));
}

// Windows and the widget layer's seams. A window that outlives its test
// keeps its timers and its link and answers the next test's events.
QStringList TakeWidgetLeftovers(std::chrono::milliseconds watcherPeriod)
{
    QStringList found;
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows)
        if (w)
        {
            found << QStringLiteral("window %1").arg(DescribeWindow(w));
            delete w.data();
        }

    if (CMidiDevDetectThread::default_period() != watcherPeriod)
    {
        found << QStringLiteral("the watcher's period left at %1 ms")
                     .arg(qlonglong(CMidiDevDetectThread::default_period().count()));
        CMidiDevDetectThread::set_default_period(watcherPeriod);
    }
    CDeviceEditorBase::ScreenAreaFn area = CDeviceEditorBase::set_screen_area_fn({});
    if (!area || area(nullptr) != LARGE_SCREEN_AREA)
    {
        found << QStringLiteral("another screen area left for editors");
        area = [](const QWidget*) { return LARGE_SCREEN_AREA; };
    }
    CDeviceEditorBase::set_screen_area_fn(area);
    return found;
}
} // namespace

// Every test program with widgets starts here, on a widget application
// (offscreen unless the environment asks for another platform).
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InstallFontStandIns();
    CScreenArea screen(LARGE_SCREEN_AREA);
    const std::chrono::milliseconds watcherPeriod = CMidiDevDetectThread::default_period();
    return RunTestSuite(argc, argv, [watcherPeriod] { return TakeWidgetLeftovers(watcherPeriod); });
}
