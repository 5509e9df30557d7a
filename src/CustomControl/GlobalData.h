#pragma once

#include "ZERE/BaseType.h"

#include <QColor>
#include <QCursor>
#include <QPen>
#include <QPixmap>

#include <map>

// Key of the pen cache. Colours compare by rgb() only, so two colours that
// differ in alpha share one pen: the first one created.
struct SPenData
{
    QColor color;
    UINT dwWidth;
    int nStyle;

    bool operator<(const SPenData& other) const
    {
        if (dwWidth != other.dwWidth)
            return dwWidth < other.dwWidth;
        if (nStyle != other.nStyle)
            return nStyle < other.nStyle;
        return color.rgb() < other.color.rgb();
    }
};

// Never-freed singleton shared by the painted controls.
class CGlobalData
{
  public:
    static CGlobalData* get_instance();

    // The cached pen; it belongs to the cache and must not be changed or deleted.
    QPen* get_pen(QColor color, UINT width, int style);

    QPixmap m_pixmaps[21];
    QCursor m_cursor;

  private:
    CGlobalData();
    void init_coursor();
    void init_font();

    std::map<SPenData, QPen*> m_mapPen;
};
