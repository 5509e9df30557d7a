/*
 * Checks that the pen cache behind the one shared CGlobalData instance returns the same QPen
 * pointer for a repeated request.
 */
#include "CustomControl/GlobalData.h"

#include <QColor>
#include <QPen>

#include <gtest/gtest.h>

TEST(GlobalData, PenCacheSharesPensByColourWidthAndStyle)
{
    CGlobalData* g = CGlobalData::get_instance();
    EXPECT_EQ(g, CGlobalData::get_instance());
    QPen* a = g->get_pen(QColor(51, 234, 184), 1, Qt::SolidLine);
    // Pointers are compared, not pen values, so an equal pen built anew would fail.
    EXPECT_EQ(a, g->get_pen(QColor(51, 234, 184), 1, Qt::SolidLine));
    EXPECT_NE(a, g->get_pen(QColor(51, 234, 184), 2, Qt::SolidLine));
    EXPECT_NE(a, g->get_pen(QColor(51, 234, 184), 1, Qt::DashLine));
    // Alpha is not part of the key: the first pen made serves both.
    EXPECT_EQ(a, g->get_pen(QColor(51, 234, 184, 10), 1, Qt::SolidLine));
    // Qt's own default cap is also square.
    EXPECT_EQ(a->capStyle(), Qt::SquareCap);
    EXPECT_EQ(a->joinStyle(), Qt::BevelJoin);
    EXPECT_EQ(a->widthF(), 1.0);
}
