#pragma once

// Runs the suite of a test program once its application object exists: the
// in-memory MIDI driver, the prompt recorder, and a private folder for the
// settings file and the resource folder, so no test touches the real ones.
int RunTestSuite(int argc, char** argv);
