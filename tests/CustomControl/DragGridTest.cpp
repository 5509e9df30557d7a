#include "support/ControlTestUtil.h"

#include "CustomControl/DragGrid.h"

#include <QStringList>

namespace
{
// Every coordinate signal, in order, as "change c r i" / "sync c r i".
struct SignalLog
{
    QStringList entries;
    void attach(DragGrid& grid)
    {
        QObject::connect(&grid, &DragGrid::coordsChange,
                         [this](int x, int y, int i)
                         { entries << QString("change %1 %2 %3").arg(x).arg(y).arg(i); });
        QObject::connect(&grid, &DragGrid::coordsSyncChange,
                         [this](int x, int y, int i)
                         { entries << QString("sync %1 %2 %3").arg(x).arg(y).arg(i); });
    }
};

QPoint CellCentre(const DragGrid& grid, int column, int row)
{
    return QPoint(grid.gridLeft() + column * grid.cellWidth() + grid.cellWidth() / 2,
                  grid.gridTop() + row * grid.cellHeight() + grid.cellHeight() / 2);
}

QRect CellRect(const DragGrid& grid, int column, int row)
{
    return QRect(grid.gridLeft() + column * grid.cellWidth(), grid.gridTop() + row * grid.cellHeight(),
                 grid.cellWidth(), grid.cellHeight());
}
} // namespace

TEST(DragGrid, LayoutFollowsTheSize)
{
    struct Case
    {
        int w, h, cellW, cellH, right, bottom;
    };
    // clang-format off
    const Case cases[] = {
        {300, 300, 22, 22, 291, 291},
        {200, 200, 14, 14, 187, 187},
        {300, 200, 22, 14, 291, 187},
        {20, 20, 0, 0, 5, 5}, // too small for a cell: no division, an empty grid
    };
    // clang-format on
    DragGrid grid(nullptr, 2);
    grid.show();
    for (const Case& c : cases)
    {
        grid.resize(c.w, c.h);
        QApplication::processEvents();
        EXPECT_EQ(grid.cellWidth(), c.cellW) << c.w << "x" << c.h;
        EXPECT_EQ(grid.cellHeight(), c.cellH);
        EXPECT_EQ(grid.gridRight(), c.right);
        EXPECT_EQ(grid.gridBottom(), c.bottom);
        EXPECT_EQ(grid.gridRect(), QRect(5, 5, 13 * c.cellW, 13 * c.cellH));
        ASSERT_EQ(grid.horizontalLines().size(), 12);
        ASSERT_EQ(grid.verticalLines().size(), 12);
        for (int i = 1; i <= 12; ++i)
        {
            EXPECT_EQ(grid.horizontalLines()[i - 1], QLine(5, 5 + i * c.cellH, c.right, 5 + i * c.cellH));
            EXPECT_EQ(grid.verticalLines()[i - 1], QLine(5 + i * c.cellW, 5, 5 + i * c.cellW, c.bottom));
        }
        for (const DragGrid::Block& block : grid.blocks())
            EXPECT_EQ(block.rect, QRect(5, 5, c.cellW, c.cellH));
    }
}

TEST(DragGrid, PressOnEmptyCellMovesTheFirstBlockNotAlreadyThere)
{
    DragGrid grid(nullptr, 3);
    ShowAt(&grid, 300, 300);
    SignalLog log;
    log.attach(grid);

    Click(&grid, CellCentre(grid, 6, 3));
    EXPECT_EQ(log.entries, QStringList({"change 6 3 0", "sync 6 3 0"}));
    EXPECT_EQ(grid.blocks()[0].column, 6);
    EXPECT_EQ(grid.blocks()[0].row, 3);
    EXPECT_EQ(grid.blocks()[0].rect, CellRect(grid, 6, 3));
    EXPECT_EQ(grid.blocks()[1].rect, CellRect(grid, 0, 0));

    // Beyond the grid's right and bottom edges the press lands in the last cell.
    log.entries.clear();
    Click(&grid, QPoint(299, 299));
    EXPECT_EQ(log.entries, QStringList({"change 12 12 0", "sync 12 12 0"}));
}

TEST(DragGrid, DraggingMovesOnlyTheGrabbedBlock)
{
    DragGrid grid(nullptr, 4);
    ShowAt(&grid, 300, 300);
    // Block 0 out of the corner; then block 1, the first one left at (0, 0).
    Click(&grid, CellCentre(grid, 10, 10));
    Press(&grid, CellCentre(grid, 0, 0));
    Move(&grid, CellCentre(grid, 1, 5));
    Release(&grid, CellCentre(grid, 1, 5));
    ASSERT_EQ(grid.blocks()[1].column, 1);

    SignalLog log;
    log.attach(grid);
    const QPoint start = CellCentre(grid, 0, 0);
    Press(&grid, start); // block 2 now
    // The grab offset is kept: moving by 2 cells and a bit puts the block there.
    Move(&grid, start + QPoint(2 * 22 + 3, 0));
    EXPECT_EQ(grid.blocks()[2].rect, QRect(5 + 2 * 22 + 3, 5, 22, 22));
    Move(&grid, start + QPoint(4 * 22 + 3, 7 * 22 + 3));
    // Released with its centre in cell (4, 7).
    Release(&grid, start + QPoint(4 * 22 + 3, 7 * 22 + 3));

    EXPECT_EQ(log.entries, QStringList({"sync 2 0 2", "sync 4 7 2", "sync 4 7 2", "change 4 7 2"}));
    EXPECT_EQ(grid.blocks()[2].column, 4);
    EXPECT_EQ(grid.blocks()[2].row, 7);
    EXPECT_EQ(grid.blocks()[2].rect, CellRect(grid, 4, 7));
    EXPECT_EQ(grid.blocks()[2].dragging, 0);
    EXPECT_EQ(grid.blocks()[0].rect, CellRect(grid, 10, 10));
    EXPECT_EQ(grid.blocks()[1].rect, CellRect(grid, 1, 5));
    EXPECT_EQ(grid.blocks()[3].rect, CellRect(grid, 0, 0));

    // A later resize keeps it in its cell.
    grid.resize(200, 200);
    QApplication::processEvents();
    EXPECT_EQ(grid.blocks()[2].rect, QRect(5 + 4 * 14, 5 + 7 * 14, 14, 14));
}

TEST(DragGrid, ReleaseSnapsToTheCellHoldingTheBlockCentre)
{
    struct Case
    {
        QPoint offset; // how far the grabbed point moves
        int column, row;
    };
    // clang-format off
    const Case cases[] = {
        {QPoint(10, 0), 0, 0},    // centre at 11 + 10 = 21 px into a 22 px cell: stays
        {QPoint(11, 0), 1, 0},    // centre crosses into the next cell
        {QPoint(-50, -50), 0, 0}, // held inside the grid
        {QPoint(500, 500), 12, 12},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        DragGrid grid(nullptr, 1);
        ShowAt(&grid, 300, 300);
        const QPoint start = grid.blocks()[0].rect.topLeft() + QPoint(2, 2);
        Press(&grid, start);
        Move(&grid, start + c.offset);
        Release(&grid, start + c.offset);
        EXPECT_EQ(grid.blocks()[0].column, c.column) << c.offset.x() << "," << c.offset.y();
        EXPECT_EQ(grid.blocks()[0].row, c.row);
        EXPECT_EQ(grid.blocks()[0].rect, CellRect(grid, c.column, c.row));
    }
}
