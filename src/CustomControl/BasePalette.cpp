#include "CustomControl/BasePalette.h"

namespace
{
// Spacing reserved for derived panels; nothing reads it yet.
const int kDefaultSpace = 20;
} // namespace

BasePalette::BasePalette(QWidget* parent) : QWidget(parent), m_nSpace(kDefaultSpace)
{
    Q_UNUSED(m_nSpace);
}

void BasePalette::paintEvent(QPaintEvent*) {}
