#pragma once

#include "support/Leftovers.h"

// Runs the suite of a test program once its application object exists: the
// in-memory MIDI driver, the prompt recorder, and a private folder for the
// settings file and the resource folder, so no test touches the real ones.
// After every test the leftover guard checks that the test left nothing for
// the next one (extraCheck adds the checks of a higher layer).
int RunTestSuite(int argc, char** argv, const LeftoverCheck& extraCheck = {});
