#pragma once

#include <QSlider>

// Slider whose handle jumps straight to the clicked position instead of
// stepping a page towards it.
class MySlider : public QSlider
{
  public:
    explicit MySlider(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};
