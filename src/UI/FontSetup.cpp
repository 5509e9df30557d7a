#include "UI/FontSetup.h"

#include <QFont>

namespace
{
struct SFontStandIn
{
    const char* pszFamily;
    QStringList standIns;
};

// Liberation Sans (and its twin Arimo) has Arial's advance widths, so a
// caption that fitted with Arial fits again; without either, the CJK family
// at the end still draws every text. WenQuanYi Micro Hei covers the Chinese
// texts and has Latin glyphs about as wide as the Chinese UI font's; the
// other CJK families are there for machines that have those instead.
const SFontStandIn FONT_STAND_INS[] = {
    {"Arial", {"Liberation Sans", "Arimo", "WenQuanYi Micro Hei"}},
    {"Microsoft YaHei", {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"}},
    {"\u5fae\u8f6f\u96c5\u9ed1", {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"}},
};
} // namespace

QStringList FontStandIns(const QString& family)
{
    for (const SFontStandIn& row : FONT_STAND_INS)
        if (family.compare(QString::fromUtf8(row.pszFamily), Qt::CaseInsensitive) == 0)
            return row.standIns;
    return {};
}

void InstallFontStandIns()
{
    // Qt tries substitutes only when the named family is missing, so a
    // machine that has the real fonts keeps drawing with them.
    for (const SFontStandIn& row : FONT_STAND_INS)
    {
        const QString family = QString::fromUtf8(row.pszFamily);
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, row.standIns);
    }
}
