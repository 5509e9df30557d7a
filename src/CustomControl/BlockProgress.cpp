#include "CustomControl/BlockProgress.h"

#include "CustomControl/GlobalData.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
// Side of the animation square before the first resize.
const int DEFAULT_SIZE = 30;
// Level a block takes when a click in toggle mode switches it on.
const int TOGGLE_ON_LEVEL = 12;
const int MAX_LEVEL = 15;
// The shrinking square loses this many pixels per tick ...
const int ANIMATION_SHRINK = 2;
// ... every 10 ms, so a 50-pixel block empties in a quarter second.
const int ANIMATION_INTERVAL_MS = 10;
const QColor BAN_COLOR(90, 90, 90, 255);
} // namespace

BlockProgress::BlockProgress(QWidget* parent)
    : QWidget(parent), index(0), m_nAnimationStartSize(DEFAULT_SIZE), m_nProgress(TOGGLE_ON_LEVEL),
      m_nMax(MAX_LEVEL), m_color(Qt::white), m_bStep(false), m_nHeight(DEFAULT_SIZE), m_nWidth(DEFAULT_SIZE),
      m_bPressed(false), m_bBan(false), m_nTimerId(0), m_nAnimationSize(0)
{
    // Starts at the start size so that nothing is drawn until playAnimation().
    m_nAnimationSize = m_nAnimationStartSize;
    setCursor(Qt::PointingHandCursor);
}

void BlockProgress::setProgress(int value)
{
    m_nProgress = qBound(0, value, m_nMax);
    update();
}

void BlockProgress::setBan(bool ban)
{
    m_bBan = ban;
    update();
}

void BlockProgress::setIsStep(bool step)
{
    m_bStep = step;
    update();
}

void BlockProgress::setColor(QColor color)
{
    m_color = color;
}

void BlockProgress::playAnimation()
{
    // A second start while one runs replaces it; the old timer would
    // otherwise tick forever with nobody left to stop it.
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_nAnimationSize = m_nAnimationStartSize;
    m_nTimerId = startTimer(ANIMATION_INTERVAL_MS, Qt::CoarseTimer);
}

QSize BlockProgress::sizeHint() const
{
    return QSize(2 * m_nHeight, m_nHeight);
}

QSize BlockProgress::minimumSizeHint() const
{
    return QSize(2 * m_nHeight, m_nHeight);
}

int BlockProgress::levelAt(int y) const
{
    if (m_nHeight <= 0)
        return m_nProgress;
    return int(double(m_nMax) / m_nHeight * (m_nHeight - y));
}

void BlockProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(*CGlobalData::get_instance()->get_pen(Qt::white, 3, Qt::SolidLine));

    QColor fill = m_color;
    if (m_nProgress == 0)
        fill.setAlphaF(0.5);
    if (m_bBan)
        fill = BAN_COLOR;
    painter.fillRect(0, 0, m_nWidth, m_nHeight, fill);

    if (m_nProgress != 0 && m_bStep && !m_bBan)
    {
        const int y = int(m_nHeight - double(m_nProgress) / m_nMax * m_nHeight + 1);
        painter.drawLine(0, y, m_nWidth, y);
    }

    if (m_nAnimationSize < m_nAnimationStartSize)
    {
        const int b = (m_nHeight - m_nAnimationSize) / 2;
        painter.fillRect(b, b, m_nAnimationSize, m_nAnimationSize, Qt::white);
    }
}

void BlockProgress::mousePressEvent(QMouseEvent* event)
{
    if (m_bStep && m_nProgress != 0)
    {
        m_bPressed = true;
        setProgress(levelAt(event->pos().y()));
    }
}

void BlockProgress::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bStep && m_bPressed)
        setProgress(levelAt(event->pos().y()));
}

void BlockProgress::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bStep)
    {
        if (!m_bPressed)
            return;
        setProgress(levelAt(event->pos().y()));
        emit progressChange(m_nProgress, index);
        m_bPressed = false;
        return;
    }

    m_nProgress = m_nProgress > 0 ? 0 : TOGGLE_ON_LEVEL;
    update();
    emit progressChange(m_nProgress, index);
}

void BlockProgress::resizeEvent(QResizeEvent* event)
{
    m_nHeight = event->size().height();
    m_nWidth = event->size().width();
    m_nAnimationStartSize = m_nHeight;
    if (m_nTimerId == 0)
        m_nAnimationSize = m_nAnimationStartSize;
    QWidget::resizeEvent(event);
}

void BlockProgress::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId || m_nTimerId == 0)
    {
        QWidget::timerEvent(event);
        return;
    }

    m_nAnimationSize -= ANIMATION_SHRINK;
    update();
    if (m_nAnimationSize <= 0)
    {
        m_nAnimationSize = m_nAnimationStartSize;
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
}
