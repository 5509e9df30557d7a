/*
 * Lets icon blocks be moved between the cells of a grid by dragging or by clicking a free spot.
 * Each block has a cell, which is its lasting position, and a pixel rectangle, which leaves that
 * cell only during a drag. updateView() derives the pixel geometry from the widget size and the
 * cells, so it has to run after a size change. While dragging, coordsSyncChange reports each cell
 * change; a drop inside the grid or a click that moves a block emits both signals.
 */
#include "CustomControl/DragGrid.h"

#include "CustomControl/GlobalData.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
const int MARGIN = 5;
const int CELLS = 13;
const QColor GRID_COLOR(51, 234, 184);
// Inner lines are drawn fainter than the outline so the blocks stand out.
const QColor LINE_COLOR(51, 234, 184, 150);
// Centre of the circle that drawCircle() plots.
const int CIRCLE_CENTRE = 300;
} // namespace

DragGrid::DragGrid(QWidget* parent, int count)
    : QWidget(parent), m_nMargin(MARGIN), m_nLeft(MARGIN), m_nRight(MARGIN), m_nTop(MARGIN),
      m_nBottom(MARGIN), m_nCellWidth(0), m_nCellHeight(0), m_nWidth(0), m_nHeight(0), m_nRows(CELLS),
      m_nColumns(CELLS), m_nGrabX(0), m_nGrabY(0), m_icon(":Icon/Resources/Icon/mic.png")
{
    // A negative count gives no blocks. New blocks share cell (0, 0) and have no pixel size or
    // icon until the first updateView().
    m_vecBlocks.resize(qMax(0, count));
}

QRect DragGrid::cellRect(int column, int row) const
{
    return QRect(m_nLeft + column * m_nCellWidth, m_nTop + row * m_nCellHeight, m_nCellWidth, m_nCellHeight);
}

bool DragGrid::cellAt(int x, int y, int& column, int& row) const
{
    column = -1;
    row = -1;
    for (int c = 0; c < m_nColumns; ++c)
    {
        // The interval is half open, so a shared edge belongs to one cell only: with left 5 and
        // width 30, x 34 is column 0 and x 35 is column 1. Cells of zero or negative size match
        // nothing.
        if (m_nLeft + c * m_nCellWidth <= x && x < m_nLeft + (c + 1) * m_nCellWidth)
        {
            column = c;
            break;
        }
    }
    for (int r = 0; r < m_nRows; ++r)
    {
        if (m_nTop + r * m_nCellHeight <= y && y < m_nTop + (r + 1) * m_nCellHeight)
        {
            row = r;
            break;
        }
    }
    // On failure one of the two outputs may still hold a valid index, so they are to be used only
    // when this returns true.
    return column >= 0 && row >= 0;
}

int DragGrid::draggedBlock() const
{
    for (int i = 0; i < m_vecBlocks.size(); ++i)
        if (m_vecBlocks[i].dragging)
            return i;
    return -1;
}

void DragGrid::updateView()
{
    // Integer division keeps the cells equal and leaves the remainder at the right: a width of 410
    // gives cells of 30 and a grid ending at 395.
    m_nCellWidth = (m_nWidth - 2 * m_nMargin) / m_nColumns;
    m_nCellHeight = (m_nHeight - 2 * m_nMargin) / m_nRows;
    m_nLeft = m_nMargin;
    m_nTop = m_nMargin;
    m_nRight = m_nLeft + m_nColumns * m_nCellWidth;
    m_nBottom = m_nTop + m_nRows * m_nCellHeight;

    for (Block& block : m_vecBlocks)
    {
        // Placing blocks by their cell also returns a block in mid-drag to the last cell it
        // reached.
        block.rect = cellRect(block.column, block.row);
        // The blocks share the grid's one pixmap and do not own it.
        block.icon = &m_icon;
    }

    m_rcGrid = QRect(m_nMargin, m_nMargin, m_nColumns * m_nCellWidth, m_nRows * m_nCellHeight);

    m_vecHLines.clear();
    m_vecVLines.clear();
    // Starts at 1 and stops before the last edge, because the outline is drawn from m_rcGrid.
    for (int i = 1; i < m_nRows; ++i)
    {
        const int y = m_nTop + i * m_nCellHeight;
        m_vecHLines.append(QLine(m_nLeft, y, m_nRight, y));
    }
    for (int i = 1; i < m_nColumns; ++i)
    {
        const int x = m_nLeft + i * m_nCellWidth;
        m_vecVLines.append(QLine(x, m_nTop, x, m_nBottom));
    }
    update();
}

void DragGrid::resizeEvent(QResizeEvent* event)
{
    m_nWidth = event->size().width();
    m_nHeight = event->size().height();
    // Needs the two sizes stored just before.
    updateView();
    QWidget::resizeEvent(event);
}

void DragGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(*CGlobalData::get_instance()->get_pen(GRID_COLOR, 2, Qt::SolidLine));
    painter.drawRect(m_rcGrid);

    for (const Block& block : m_vecBlocks)
        if (block.icon)
            painter.drawPixmap(block.rect, *block.icon);

    // Drawn after the blocks, so the lines cross the icons. This colour differs from GRID_COLOR
    // only in alpha, which the pen cache ignores; the different width and style are what give it a
    // pen of its own.
    painter.setPen(*CGlobalData::get_instance()->get_pen(LINE_COLOR, 1, Qt::DashLine));
    painter.drawLines(m_vecHLines);
    painter.drawLines(m_vecVLines);
}

void DragGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    // Where blocks overlap, the one with the lowest index is picked up.
    for (Block& block : m_vecBlocks)
    {
        if (block.rect.contains(pos))
        {
            // Keeps the grabbed point under the mouse: a block at left 35 pressed at x 47 stores
            // 12, so moving to x 80 puts its left edge at 68.
            m_nGrabX = pos.x() - block.rect.left();
            m_nGrabY = pos.y() - block.rect.top();
            block.dragging = 1;
            // Moves and the release keep arriving when the mouse leaves the widget; the release
            // handler ends the grab.
            grabMouse();
            update();
            return;
        }
    }

    // A press in the margin counts for the nearest cell. The qMax keeps the upper bound from
    // falling below the lower one, as qBound() requires, when the grid has no usable size.
    const int x = qBound(m_nLeft, pos.x(), qMax(m_nLeft, m_nRight - m_nCellWidth));
    const int y = qBound(m_nTop, pos.y(), qMax(m_nTop, m_nBottom - m_nCellHeight));
    checkBlockPosChange(x, y, true);
}

void DragGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int i = draggedBlock();
    if (i < 0)
        return;
    Block& block = m_vecBlocks[i];
    const int x = qBound(m_nLeft, event->pos().x() - m_nGrabX, qMax(m_nLeft, m_nRight - m_nCellWidth));
    const int y = qBound(m_nTop, event->pos().y() - m_nGrabY, qMax(m_nTop, m_nBottom - m_nCellHeight));
    block.rect = QRect(x, y, m_nCellWidth, m_nCellHeight);
    // During the drag the cell is the one under the block's top-left corner.
    checkBlockPosChange(x, y, false);
}

void DragGrid::mouseReleaseEvent(QMouseEvent*)
{
    const int i = draggedBlock();
    if (i < 0)
        return;
    Block& block = m_vecBlocks[i];
    block.dragging = 0;

    int column = 0;
    int row = 0;
    // The drop goes by the block's centre instead, so it can still change the cell: with cells of
    // 30 from left 5, a block at 52 has its corner in column 1 but its centre, 67, in column 2.
    const QPoint centre = block.rect.topLeft() + QPoint(m_nCellWidth / 2, m_nCellHeight / 2);
    const bool inGrid = cellAt(centre.x(), centre.y(), column, row);
    if (inGrid)
    {
        block.column = column;
        block.row = row;
    }
    // Snap into the cell; a grid too small to hold a cell puts it back.
    block.rect = cellRect(block.column, block.row);
    if (inGrid)
    {
        // Both signals are sent even when the block lands in the cell it already had.
        emit coordsSyncChange(column, row, i);
        emit coordsChange(column, row, i);
    }
    releaseMouse();
    update();
}

void DragGrid::checkBlockPosChange(int x, int y, bool snap)
{
    int column = 0;
    int row = 0;
    const bool inGrid = cellAt(x, y, column, row);

    if (snap)
    {
        if (!inGrid)
            return;
        // Moves just one block, the first that is not yet in the target cell; if there is none,
        // nothing is emitted.
        for (int i = 0; i < m_vecBlocks.size(); ++i)
        {
            Block& block = m_vecBlocks[i];
            if (block.column == column && block.row == row)
                continue;
            block.column = column;
            block.row = row;
            // A slot that reads blocks() here sees the new cell but still the old rectangle; by
            // the second signal both are current.
            emit coordsChange(column, row, i);
            block.rect = cellRect(column, row);
            emit coordsSyncChange(column, row, i);
            update();
            return;
        }
        return;
    }

    const int i = draggedBlock();
    if (inGrid && i >= 0)
    {
        Block& block = m_vecBlocks[i];
        if (block.column != column || block.row != row)
        {
            block.column = column;
            block.row = row;
            emit coordsSyncChange(column, row, i);
        }
    }
    // Repaints even without a cell change, since the block's rectangle has followed the mouse.
    update();
}

// Plots a circle with the midpoint method and the painter's current pen: one eighth is computed
// and mirrored into the other seven. The sign of d decides whether y stays or drops by one. Radius
// 3 gives the offsets (0, 3), (1, 3) and (2, 2); a negative radius draws nothing.
void DragGrid::drawCircle(int radius, QPainter* painter)
{
    int x = 0;
    int y = radius;
    float d = 1.25f - radius;
    const int c = CIRCLE_CENTRE;
    while (y >= x)
    {
        painter->drawPoint(c + x, c + y);
        painter->drawPoint(c - x, c + y);
        painter->drawPoint(c + x, c - y);
        painter->drawPoint(c - x, c - y);
        painter->drawPoint(c + y, c + x);
        painter->drawPoint(c - y, c + x);
        painter->drawPoint(c + y, c - x);
        painter->drawPoint(c - y, c - x);
        if (d < 0)
        {
            d += 2 * x + 3;
        }
        else
        {
            d += 2 * x - 2 * y + 5;
            --y;
        }
        ++x;
    }
}
