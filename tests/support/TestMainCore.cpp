#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"

#include "ZERE/GeneralFunctions.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program without widgets starts here: a core application, the
// in-memory MIDI driver, the prompt recorder, and a private folder for the
// settings file and the resource folder, so no test touches the real ones.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    ZERE::SetConfigPathOverride(home.filePath("AppConfig.ini"));
    ZERE::SetAppDirOverride(home.filePath("Resources"));

    InstallTestMidiDriver();
    CPromptRecorder::instance().install();
    return RUN_ALL_TESTS();
}
