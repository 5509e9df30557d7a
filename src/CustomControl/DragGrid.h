#pragma once

#include <QLine>
#include <QPixmap>
#include <QRect>
#include <QVector>
#include <QWidget>

class QPainter;

// A 13 x 13 grid on which icon blocks are dragged from cell to cell. A press
// on an empty cell pulls the first block not already there into that cell.
class DragGrid : public QWidget
{
    Q_OBJECT

  public:
    struct Block
    {
        int dragging = 0; // 1 while the block follows the mouse
        QRect rect;       // where the block is drawn
        QPixmap* icon = nullptr;
        int column = 0;
        int row = 0;
    };

    explicit DragGrid(QWidget* parent = nullptr, int count = 1);

    void updateView();
    void checkBlockPosChange(int x, int y, bool snap);
    void drawCircle(int radius, QPainter* painter);

    int cellWidth() const { return m_nCellWidth; }
    int cellHeight() const { return m_nCellHeight; }
    int gridLeft() const { return m_nLeft; }
    int gridTop() const { return m_nTop; }
    int gridRight() const { return m_nRight; }
    int gridBottom() const { return m_nBottom; }
    QRect gridRect() const { return m_rcGrid; }
    const QVector<QLine>& horizontalLines() const { return m_vecHLines; }
    const QVector<QLine>& verticalLines() const { return m_vecVLines; }
    const QVector<Block>& blocks() const { return m_vecBlocks; }

  signals:
    void coordsChange(int x, int y, int index);
    void coordsSyncChange(int x, int y, int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The cell containing (x, y); false when the point lies outside the grid.
    bool cellAt(int x, int y, int& column, int& row) const;
    QRect cellRect(int column, int row) const;
    int draggedBlock() const;

    int m_nMargin;
    int m_nLeft;
    int m_nRight;
    int m_nTop;
    int m_nBottom;
    int m_nCellWidth;
    int m_nCellHeight;
    int m_nWidth;
    int m_nHeight;
    int m_nRows;
    int m_nColumns;
    int m_nGrabX;
    int m_nGrabY;
    QPixmap m_icon;
    QVector<QLine> m_vecHLines;
    QVector<QLine> m_vecVLines;
    QVector<Block> m_vecBlocks;
    QRect m_rcGrid;
};
