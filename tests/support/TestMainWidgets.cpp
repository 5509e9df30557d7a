#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"

#include "ZERE/GeneralFunctions.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program with widgets starts here: a widget application (offscreen), the
// in-memory MIDI driver, the prompt recorder, and a private folder for the
// settings file and the resource folder, so no test touches the real ones.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    ZERE::SetConfigPathOverride(home.filePath("AppConfig.ini"));
    ZERE::SetAppDirOverride(home.filePath("Resources"));

    InstallTestMidiDriver();
    CPromptRecorder::instance().install();
    return RUN_ALL_TESTS();
}
