#pragma once

#include <QStringList>

// The forms were drawn with Windows fonts ("Arial", "Microsoft YaHei") that a
// Linux machine seldom has; the nearest family fontconfig offers is often
// wider (captions get clipped) or has no Chinese glyphs (texts show boxes).
// Installs stand-ins for those names: a family with Arial's widths, and a CJK
// family for the Chinese UI font. The program, the tests and the renderer call
// it once, right after the application object is made, so all draw alike.
void InstallFontStandIns();

// The stand-ins tried for a family the forms name, best first; empty for a
// family the forms do not name.
QStringList FontStandIns(const QString& family);
