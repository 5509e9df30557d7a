/*
 * Draws an on/off switch and animates its thumb. The logical state flips at once, while the
 * thumb's centre follows on timer ticks that read the state afresh, so a change in mid-glide
 * simply reverses the motion. Resizing recomputes the geometry and puts the thumb at the end that
 * matches the state.
 */
#include "CustomControl/CustomDail/switchcontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{
// One glide step per display frame at 60 Hz.
const int ANIMATION_INTERVAL_MS = 16;
// Each step covers this fraction of the remaining distance (an ease-out).
const double STEP_FRACTION = 5.0;
// Closer than this the thumb counts as arrived: the rest is below a pixel's
// worth of antialiasing and would otherwise take dozens of invisible steps.
const double ARRIVED_DISTANCE = 0.5;
// Height used for the size hint before the first resize: the forms' switches.
const int DEFAULT_HEIGHT = 26;
} // namespace

SwitchControl::SwitchControl(QWidget* parent)
    : QWidget(parent), m_bChecked(false), m_background(170, 170, 170, 255), m_checkedColor(Qt::white),
      m_color(51, 234, 184, 255), m_disabledColor(170, 170, 170, 255), m_thumbColor(Qt::white), m_nX(0.0),
      m_nY(0.0), m_nMargin(2.0), m_nHeight(DEFAULT_HEIGHT), m_nWidth(2 * DEFAULT_HEIGHT)
{
    // The height must already be set here, as both coordinates derive from it.
    m_nY = m_nHeight / 2.0;
    m_nX = offX();
    setCursor(Qt::PointingHandCursor);
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(onTimeout()));
}

double SwitchControl::offX() const
{
    return m_nHeight / 2.0 + m_nMargin;
}

double SwitchControl::onX() const
{
    // At the default 52 x 26 the thumb's centre travels from 15 (off) to 37 (on).
    return m_nWidth - m_nMargin - m_nHeight / 2.0;
}

void SwitchControl::setToggle(bool checked)
{
    m_bChecked = checked;
    // No repaint is requested here; the first tick that moves the thumb also shows the new
    // colours.
    m_timer.start(ANIMATION_INTERVAL_MS);
}

bool SwitchControl::isToggled() const
{
    return m_bChecked;
}

void SwitchControl::setBackgroundColor(QColor color)
{
    // The colour setters only store the value, which appears at the next repaint.
    m_background = color;
}

void SwitchControl::setCheckedColor(QColor color)
{
    m_checkedColor = color;
}

void SwitchControl::setDisbaledColor(QColor color)
{
    m_disabledColor = color;
}

void SwitchControl::setColor(QColor color)
{
    m_color = color;
}

QRectF SwitchControl::thumbRect() const
{
    const int half = m_nHeight / 2;
    // The margin is taken off on both sides: at height 26 the thumb is 22 across, and in the off
    // position its rectangle starts at (4, 2).
    const double side = m_nHeight - 2 * m_nMargin;
    return QRectF(m_nX - half + m_nMargin, m_nY - half + m_nMargin, side, side);
}

bool SwitchControl::isAnimating() const
{
    return m_timer.isActive();
}

QSize SwitchControl::sizeHint() const
{
    // 52 x 26 before the first resize; afterwards the hint follows the current height at twice the
    // width.
    return QSize(2 * m_nHeight, m_nHeight);
}

QSize SwitchControl::minimumSizeHint() const
{
    return QSize(2 * m_nHeight, m_nHeight);
}

void SwitchControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor track;
    QColor thumb;
    // Disabled takes precedence over checked, so only the thumb's position then tells on from off.
    if (!isEnabled())
    {
        track = m_background;
        thumb = m_disabledColor;
    }
    else if (m_bChecked)
    {
        track = m_color;
        thumb = m_checkedColor;
    }
    else
    {
        track = m_background;
        thumb = m_thumbColor;
    }

    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, m_nWidth, m_nHeight), m_nHeight / 2.0, m_nHeight / 2.0,
                        Qt::AbsoluteSize);
    painter.setOpacity(1.0);
    painter.fillPath(path.simplified(), track);

    painter.setBrush(thumb);
    painter.setOpacity(1.0);
    painter.drawEllipse(thumbRect());
}

void SwitchControl::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this widget receive the matching release, where the flip happens;
    // an ignored press goes on to the parent.
    if (isEnabled() && (event->buttons() & Qt::LeftButton))
        event->accept();
    else
        event->ignore();
}

void SwitchControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (isEnabled() && event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
    {
        event->accept();
        // The state changes before the signal, so a slot calling isToggled() reads the new value.
        m_bChecked = !m_bChecked;
        emit toggled(m_bChecked);
        m_timer.start(ANIMATION_INTERVAL_MS);
        return;
    }
    event->ignore();
}

void SwitchControl::resizeEvent(QResizeEvent* event)
{
    m_nHeight = event->size().height();
    m_nWidth = event->size().width();
    m_nY = m_nHeight / 2.0;
    // The thumb jumps to its end without gliding; a timer still running finds no distance left and
    // stops.
    m_nX = m_bChecked ? onX() : offX();
    QWidget::resizeEvent(event);
}

void SwitchControl::onTimeout()
{
    const double target = m_bChecked ? onX() : offX();
    // Measured in the direction of travel, so zero or less means the thumb is at or past its
    // target.
    const double d = m_bChecked ? target - m_nX : m_nX - target;
    if (d <= 0)
    {
        m_timer.stop();
        return;
    }

    // The distance is divided by 5, so a fifth is covered per tick: from 15 to 37 the first steps
    // are 4.4 and 3.52. The 17th leaves about 0.495 and snaps to the end, roughly 270 ms after the
    // start.
    if (m_bChecked)
        m_nX += d / STEP_FRACTION;
    else
        m_nX -= d / STEP_FRACTION;

    if (qAbs(target - m_nX) < ARRIVED_DISTANCE)
    {
        m_nX = target;
        m_timer.stop();
    }
    update();
}
