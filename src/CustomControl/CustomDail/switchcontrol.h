#pragma once

#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QWidget>

// Painted on/off switch: a pill-shaped track with a round thumb that glides
// to the right end when on and to the left end when off. A click flips it and
// emits toggled(); setToggle() shows a stored value without emitting.
class SwitchControl : public QWidget
{
    Q_OBJECT

  public:
    explicit SwitchControl(QWidget* parent = nullptr);

    void setToggle(bool checked);
    bool isToggled() const;

    void setBackgroundColor(QColor color);
    void setCheckedColor(QColor color);
    void setDisbaledColor(QColor color);
    void setColor(QColor color);

    // Where the thumb is painted now, and whether it is still gliding.
    QRectF thumbRect() const;
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void toggled(bool checked);

  public slots:
    // One step of the glide.
    void onTimeout();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    double offX() const;
    double onX() const;

    bool m_bChecked;
    QColor m_background;
    QColor m_checkedColor;
    QColor m_color;
    QColor m_disabledColor;
    QColor m_thumbColor;
    double m_nX;
    double m_nY;
    double m_nMargin;
    int m_nHeight;
    int m_nWidth;
    QTimer m_timer;
};
