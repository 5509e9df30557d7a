#pragma once

#include "Eq/eq_para.h"

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include <stdint.h>

// One draggable square handle of the curve.
struct DragBlock
{
    QRect rect;              // the 14 x 14 square
    QString name;            // label drawn above it
    uint16_t* pHz = nullptr; // frequency field the handle edits, Hz
    int8_t* pDb = nullptr;   // gain field (dB x 10); none for high- and low-pass
    int minX = 0;            // allowed range of the square's left edge
    int maxX = 0;
    int minY = 0; // allowed range of the square's top edge
    int maxY = 0;
    int type = 0;      // section index, reported by peakChange
    bool hasDb = true; // the handle edits a gain
};

// Magnitude response of the 9-section parametric EQ (high-pass, low shelf,
// five peaking bands, high shelf, low-pass) on a logarithmic frequency axis
// and a +-12 dB scale, with one draggable handle per section. The curve
// follows a drag live; on release peakChange reports the handle's values so
// the owner can send them to the device.
class EQPic : public QWidget
{
    Q_OBJECT

  public:
    explicit EQPic(QWidget* parent = nullptr);
    ~EQPic() override;

    // Keeps a copy of the record. Its four arrays stay the owner's: they are
    // read for every curve and dragged peaking bands are written into them, so
    // they must live as long as the widget. A null array falls back to the
    // widget's own.
    void setEQ(t_eq_para para);

    // Store a value into the field(s) of handle `index` and move the handle,
    // without recomputing the curve and without a signal.
    void setHzDb(uint16_t hz, int8_t db, int index);
    int HzToX(uint16_t hz) const;
    int dbToY(int8_t db) const;

    // What is drawn, for owners that place controls beside the plot.
    QRect plotRect() const { return m_rectPlot; }
    QRect dragBlockRect(int index) const;
    const QVector<QPoint>& curvePoints() const { return m_lstEqPoint; }

  signals:
    void peakChange(uint16_t hz, int8_t db, int type);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    struct SLabel
    {
        QPoint pos;
        QString text;
    };

    void updateView();
    void setEqPoint();
    void setEQLine();
    void initDragBlock(DragBlock& block, uint16_t* pHz, int8_t* pDb, int xLow, int xHigh, int yLow, int yHigh,
                       const QString& name, int type);
    void initDragBlock(DragBlock& block, uint16_t* pHz, int xLow, int xHigh, int yLow, int yHigh,
                       const QString& name, int type);
    void setCoord(DragBlock& block, int x, int y, bool recompute);
    void changeView(DragBlock& block, const QPoint& topLeft, bool recompute);
    void updateAllDragBlock();
    void bindFields(int index, uint16_t*& pHz, int8_t*& pDb);
    void drawHLLH(class QPainter& painter, const DragBlock& block);
    double columnOfHz(double hz) const;
    int getPxByHz(double hz) const;
    uint16_t getHzByPx(int px) const;
    int yOfGain(int gainX10) const;

    t_eq_para m_para;
    // The record in use until the owner's first setEQ.
    uint8_t* m_pOwnEnable;
    uint8_t* m_pOwnQ;
    int8_t* m_pOwnGain;
    uint16_t* m_pOwnFreq;

    QSize m_size;
    QRect m_rectFrame;
    QRect m_rectPlot;
    int m_nRowPitch;   // p, pixels per row and per dB
    int m_nPoints;     // P, one curve point per plot column
    double m_dDbScale; // pixels per 0.1 dB
    int m_nZeroDbY;    // the 0 dB line: curve and handles are measured from it

    QVector<QLine> m_lstMinorHLine;
    QVector<QLine> m_lstMajorHLine;
    QVector<QLine> m_lstMinorVLine;
    QVector<QLine> m_lstMajorVLine;
    QVector<QLine> m_lstRightTick;
    QVector<QLine> m_lstBottomTick;
    QLine m_lineZeroDb;
    QVector<SLabel> m_lstDbLabel;
    QVector<SLabel> m_lstHzLabel;

    QVector<QPoint> m_lstEqPoint;
    QVector<DragBlock> m_lstDragBlock;

    bool m_bDragging;
    QPoint m_ptOffset; // press point relative to the square's corner
    int m_nSelected;   // index into m_lstDragBlock
    QRect m_rectPress; // the square and values when the drag began
    uint16_t m_wPressHz;
    int8_t m_chPressDb;

    bool m_bLayoutDone;
};
