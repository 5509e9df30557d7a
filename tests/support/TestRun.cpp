/*
 * Sets up the process-wide replacements before the first test runs, and returns gtest's result as
 * the exit code.
 */
#include "support/TestRun.h"

#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"

#include "ZERE/GeneralFunctions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

int RunTestSuite(int argc, char** argv, const LeftoverCheck& extraCheck)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Must outlive the tests; its destructor removes the folder and what they wrote there.
    QTemporaryDir home;
    ZERE::SetConfigPathOverride(home.filePath("AppConfig.ini"));
    ZERE::SetAppDirOverride(home.filePath("Resources"));

    InstallTestMidiDriver();
    CPromptRecorder::instance().install();
    InstallLeftoverGuard(extraCheck);
    return RUN_ALL_TESTS();
}
