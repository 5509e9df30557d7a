#pragma once

#include <QLoggingCategory>

// The program's debug texts, one category per area. Their debug level is off
// unless switched on with QT_LOGGING_RULES ("tessaly.watcher.debug=true", or
// "tessaly.*.debug=true" for all), so a user's terminal shows only warnings
// and errors.
Q_DECLARE_LOGGING_CATEGORY(lcLink)     // "tessaly.link": transport, protocol, MIDI driver
Q_DECLARE_LOGGING_CATEGORY(lcWatcher)  // "tessaly.watcher": the port watcher thread
Q_DECLARE_LOGGING_CATEGORY(lcLauncher) // "tessaly.launcher": the launcher window
Q_DECLARE_LOGGING_CATEGORY(lcEditor)   // "tessaly.editor": device editors and their controls
Q_DECLARE_LOGGING_CATEGORY(lcLooper)   // "tessaly.looper": song and drum stores, their managers
Q_DECLARE_LOGGING_CATEGORY(lcAudio)    // "tessaly.audio": WAV files and IR conversion
Q_DECLARE_LOGGING_CATEGORY(lcFirmware) // "tessaly.firmware": downloads, directory, packs, update
