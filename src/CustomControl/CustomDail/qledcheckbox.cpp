/*
 * Replaces the painting of a standard check box with its text and a state picture, while QCheckBox
 * still keeps the state and handles clicks.
 */
#include "CustomControl/CustomDail/qledcheckbox.h"

#include <QPainter>

namespace
{
const char* const PICTURE_ON = ":/Orvandel/Resources/Pictures/check_on.png";
const char* const PICTURE_OFF = ":/Orvandel/Resources/Pictures/check_off.png";
} // namespace

QLedCheckBox::QLedCheckBox(QWidget* parent)
    : QCheckBox(parent), m_pixOn(QString::fromLatin1(PICTURE_ON)), m_pixOff(QString::fromLatin1(PICTURE_OFF))
{
}

const QPixmap& QLedCheckBox::currentPicture() const
{
    // A partially checked box also shows the "on" picture.
    return checkState() == Qt::Unchecked ? m_pixOff : m_pixOn;
}

bool QLedCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void QLedCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text());
    const QPixmap& picture = currentPicture();
    // QRect::right() is left + width - 1, so a 20-pixel picture in a 100-pixel box starts at 79
    // and leaves the last column free.
    painter.drawPixmap(r.right() - picture.width(), (height() - picture.height()) / 2, picture);
}
