#pragma once

#include <QColor>
#include <QDial>

class QPainter;

// Dial painted as a circular gauge: a 300-degree arc split into the part up
// to the value and the rest, a pointer, centre discs and the value as text.
// Interaction is the standard dial's.
class ProgressDail : public QDial
{
    Q_OBJECT

  public:
    explicit ProgressDail(QWidget* parent = nullptr);

    void set_range_step(int minimum, int maximum, int step);

    // Degrees of arc from the minimum up to the value (0 for an empty range).
    double usedAngle() const;
    // Clockwise rotation of the pointer from straight down.
    double pointerAngle() const;
    // The number shown in the centre.
    QString valueText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

    void drawColorPie(QPainter* painter);
    void drawCoverCircle(QPainter* painter);
    void drawPointerIndicator(QPainter* painter);
    void drawRoundCircle(QPainter* painter);
    void drawCenterCircle(QPainter* painter);
    void drawValue(QPainter* painter);

  private:
    int m_nRadius;
    int m_nStartAngle;
    int m_nEndAngle;
    int m_nPrecision;
    QColor m_clrUsed;
    QColor m_clrFree;
    QColor m_clrCover;
    QColor m_clrPointer;
    QColor m_clrCenter;
    QColor m_clrText;
};
