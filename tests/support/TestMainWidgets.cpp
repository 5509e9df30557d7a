#include "support/TestRun.h"

#include "UI/FontSetup.h"

#include <QApplication>

// Every test program with widgets starts here, on a widget application
// (offscreen unless the environment asks for another platform).
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InstallFontStandIns();
    return RunTestSuite(argc, argv);
}
