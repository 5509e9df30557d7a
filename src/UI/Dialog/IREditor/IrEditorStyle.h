#pragma once

#include <QString>

// The dialog-wide style sheet of the IR loader editors in its three versions;
// each later version contains the earlier one.
QString IrEditorStyleSheet(int version);

// The level dial's own style sheet (versions 1 and 2 share one).
QString IrEditorDialStyleSheet(int version);
