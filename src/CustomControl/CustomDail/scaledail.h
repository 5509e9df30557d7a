#pragma once

#include <QColor>
#include <QDial>
#include <QString>
#include <QVector>

class QPainter;

// Dial painted as a gauge with a tick scale and numbers around it.
class ScaleDail : public QDial
{
    Q_OBJECT

  public:
    struct SScaleLabel
    {
        QString text;
        double angle; // degrees, painter convention (0 at three o'clock, counter-clockwise)
    };
    struct STick
    {
        double rotation; // clockwise degrees from straight down
        bool major;
    };

    explicit ScaleDail(QWidget* parent = nullptr);

    void set_range_step(int minimum, int maximum, int step);

    int scaleSteps() const { return m_nScaleSteps; }
    // Degrees of arc from the minimum up to the value (0 for an empty range).
    double usedAngle() const;
    // Clockwise rotation of the pointer from straight down.
    double pointerAngle() const;
    QString valueText() const;
    // The numbers around the scale and the ticks, as painted.
    QVector<SScaleLabel> scaleLabels() const;
    QVector<STick> ticks() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

    void drawOuterCircle(QPainter* painter);
    void drawInnerCircle(QPainter* painter);
    void drawColorPie(QPainter* painter);
    void drawCoverCircle(QPainter* painter);
    void drawScale(QPainter* painter);
    void drawScaleNum(QPainter* painter);
    void drawPointerIndicator(QPainter* painter);
    void drawRoundCircle(QPainter* painter);
    void drawCenterCircle(QPainter* painter);
    void drawValue(QPainter* painter);
    void drawOverlay(QPainter* painter);

  private:
    double span() const;

    int m_nPrecision;
    int m_nScaleSteps;
    int m_nScaleMinor;
    int m_nStartAngle;
    int m_nEndAngle;
    bool m_boShowOverlay;
    QColor m_clrOuter;
    QColor m_clrInner;
    QColor m_clrUsed;
    QColor m_clrFree;
    QColor m_clrCover;
    QColor m_clrScale;
    QColor m_clrPointer;
    QColor m_clrCenter;
    QColor m_clrText;
    QColor m_clrOverlay;
};
