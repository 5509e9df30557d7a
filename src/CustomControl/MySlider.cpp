#include "CustomControl/MySlider.h"

#include <QMouseEvent>

MySlider::MySlider(QWidget* parent) : QSlider(parent)
{
    // A page step of 0 keeps the base press from moving the handle itself.
    setPageStep(0);
}

void MySlider::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);

    // The horizontal position is used whatever the orientation.
    const int x = event->pos().x();
    const int w = width();
    if (w <= 0)
        return;

    int v = int(double(x) / w * (maximum() - minimum()) + minimum());
    // Any position past a pixel boundary rounds up, so the far end is reachable.
    if (x % w > 0 && v > 0)
        v += 1;
    setValue(v);
}
