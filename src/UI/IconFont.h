#pragma once

#include <QFont>
#include <QString>

// The icon font shared by the launcher and every editor. Its pixel size is
// changed in place by whoever decorates buttons next; widgets hold copies.
extern QFont iconFont;

// A button caption: one glyph of the icon font, two spaces, the text.
QString IconCaption(ushort glyph, const QString& text);
