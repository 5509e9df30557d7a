#include "CustomControl/BasePalette.h"

namespace
{
// Spacing reserved for derived panels; nothing reads it yet.
const int DEFAULT_SPACE = 20;
} // namespace

BasePalette::BasePalette(QWidget* parent) : QWidget(parent), m_nSpace(DEFAULT_SPACE)
{
    Q_UNUSED(m_nSpace);
}

void BasePalette::paintEvent(QPaintEvent*) {}
