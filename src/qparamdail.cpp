#include "qparamdail.h"

#include "ZERE/Logging.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace
{
// The tooltip sits just below the cursor so it does not hide the dial's text.
const int TOOL_TIP_OFFSET_Y = 10;

bool isNumberStart(QChar c)
{
    return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

bool isNumberEnd(QChar c)
{
    return c == '%' || (c >= '0' && c <= '9');
}

// Drops trailing '0's of the fraction in text[dot+1, end) and the '.' too
// when nothing of the fraction is left; returns the new end.
int trimFraction(const QString& text, int dot, int end)
{
    while (end > dot && (text[end - 1] == '0' || text[end - 1] == '.'))
        --end;
    return end;
}
} // namespace

bool QParamDail::s_boShowParam = true;

QParamDail::QParamDail(QWidget* parent) : QDial(parent) {}

void QParamDail::set_range_step(int minimum, int maximum, int step)
{
    setRange(minimum, maximum);
    setSingleStep(step);
}

QString QParamDail::paramText(const QString& toolTip)
{
    int start = -1;
    for (int i = 0; i < toolTip.size(); ++i)
    {
        if (isNumberStart(toolTip[i]))
        {
            start = i;
            break;
        }
    }
    int last = -1;
    for (int i = toolTip.size() - 1; i >= 0; --i)
    {
        if (isNumberEnd(toolTip[i]))
        {
            last = i;
            break;
        }
    }
    if (start < 0 || last < start)
        return QString();

    QString text = toolTip.mid(start, last - start + 1);
    const int dot = text.indexOf('.');
    if (dot < 0)
        return text;

    const int percent = text.indexOf('%');
    if (percent < 0)
        return text.left(trimFraction(text, dot, text.size()));
    if (percent < dot)
        return text.left(percent + 1);
    return text.left(trimFraction(text, dot, percent)) + '%';
}

bool QParamDail::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
    {
        QToolTip::showText(QCursor::pos() + QPoint(0, TOOL_TIP_OFFSET_Y), toolTip(), this);
        qCDebug(lcEditor) << __FILE__ << __LINE__ << "QParamDail::event";
        return true;
    }
    return QDial::event(event);
}

void QParamDail::mousePressEvent(QMouseEvent* event)
{
    qCDebug(lcEditor) << __FILE__ << __LINE__ << "QParamDail::mousePressEvent";
    if (maximum() == minimum() || event->button() != Qt::LeftButton || (event->buttons() ^ event->button()))
    {
        event->ignore();
        return;
    }
    event->accept();
    // Unlike the standard dial, the value stays where it is until the pointer moves.
    setSliderDown(true);
}

void QParamDail::mouseReleaseEvent(QMouseEvent* event)
{
    if ((event->buttons() & ~event->button()) || event->button() != Qt::LeftButton)
    {
        event->ignore();
        return;
    }
    event->accept();
    // The standard dial would take the value from the release point, which
    // turns a plain click into a jump; keep what the drag (if any) set.
    setValue(sliderPosition());
    setSliderDown(false);
}

void QParamDail::paintEvent(QPaintEvent* event)
{
    QDial::paintEvent(event);
    if (!s_boShowParam)
        return;
    const QString text = paramText(toolTip());
    if (text.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, text);
}
