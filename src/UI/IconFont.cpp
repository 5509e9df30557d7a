/*
 * Defines the shared icon font and composes button captions with it.
 */
#include "UI/IconFont.h"

QFont iconFont;

QString IconCaption(ushort glyph, const QString& text)
{
    return QString("%1").arg(QChar(glyph)) + "  " + text;
}
