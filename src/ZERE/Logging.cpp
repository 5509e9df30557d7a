#include "ZERE/Logging.h"

// Info and above are on by default, debug is not.
Q_LOGGING_CATEGORY(lcLink, "tessaly.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWatcher, "tessaly.watcher", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLauncher, "tessaly.launcher", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEditor, "tessaly.editor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLooper, "tessaly.looper", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "tessaly.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFirmware, "tessaly.firmware", QtInfoMsg)
