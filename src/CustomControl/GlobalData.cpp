/*
 * Hands out shared pens from a lazily created singleton, making each one on its first request and
 * returning the same pointer afterwards.
 */
#include "CustomControl/GlobalData.h"

#include <QBrush>

CGlobalData* CGlobalData::get_instance()
{
    static CGlobalData* s_instance = new CGlobalData();
    return s_instance;
}

CGlobalData::CGlobalData()
{
    init_coursor();
    init_font();
}

void CGlobalData::init_coursor() {}

void CGlobalData::init_font() {}

QPen* CGlobalData::get_pen(QColor color, UINT width, int style)
{
    const SPenData key{color, width, style};
    auto it = m_mapPen.find(key);
    if (it != m_mapPen.end())
        return it->second;
    QPen* pen = new QPen(QBrush(color, Qt::SolidPattern), qreal(width), Qt::PenStyle(style), Qt::SquareCap,
                         Qt::BevelJoin);
    // The map keeps the pen and nothing here removes it, so returned pointers stay valid.
    m_mapPen.emplace(key, pen);
    return pen;
}
