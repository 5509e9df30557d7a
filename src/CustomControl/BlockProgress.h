#pragma once

#include <QColor>
#include <QWidget>

// Square level block of a step grid: shows a level 0..15 as a coloured
// block. In toggle mode a click switches between off and a fixed level; in
// step mode the level follows a vertical drag.
class BlockProgress : public QWidget
{
    Q_OBJECT

  public:
    explicit BlockProgress(QWidget* parent = nullptr);

    void setProgress(int value);
    void setBan(bool ban);
    void setIsStep(bool step);
    void setColor(QColor color);
    void playAnimation();

    int progress() const { return m_nProgress; }
    int maximum() const { return m_nMax; }
    bool isStep() const { return m_bStep; }
    bool isBan() const { return m_bBan; }
    // Side of the white square of the running animation; it is drawn while
    // below the block's height. The timer id is 0 when no animation runs.
    int animationSize() const { return m_nAnimationSize; }
    int animationTimerId() const { return m_nTimerId; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The owner's number for this block, passed on in progressChange().
    int index;

  signals:
    void progressChange(int value, int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    int levelAt(int y) const;

    int m_nAnimationStartSize;
    int m_nProgress;
    int m_nMax;
    QColor m_color;
    bool m_bStep;
    int m_nHeight;
    int m_nWidth;
    bool m_bPressed;
    bool m_bBan;
    int m_nTimerId;
    int m_nAnimationSize;
};
