/*
 * Builds the drop-down menu of a colour button and turns a pick in it into one signal. The
 * transparent entry and each swatch are actions that carry their colour as data, so a single slot
 * can serve them all by asking which action sent the signal. The remaining button takes its colour
 * from a dialog instead, and both routes close the menu before they end in sigColorChanged(). The
 * swatch colours come from one constant table shared by all instances.
 */
#include "CustomControl/ComBox/colorCombox.h"

#include <QAction>
#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace
{
// ROWS * COLUMNS must not exceed COLOR_COUNT, since the menu indexes the table by row and column
// without a check.
const int ROWS = 6;
const int COLUMNS = 8;
const int SWATCH_SIZE = 16;
const QSize TRANSPARENT_BUTTON_SIZE(142, 16);
const QSize OTHER_BUTTON_SIZE(142, 20);
// The button icon: a 16 x 16 picture above a 4-pixel colour bar.
const QSize BUTTON_ICON_SIZE(16, 18);
const QRect BUTTON_ICON_BAR(0, 13, 16, 4);

struct SColorTable
{
    QColor colors[ColorCombox::COLOR_COUNT];

    SColorTable()
    {
        const int reds[2][2] = {{0, 170}, {85, 255}};
        const int greens[4] = {0, 85, 170, 255};
        const int blues[3] = {0, 127, 255};
        // The index covers 0..47 without gaps, and a and b together pick the menu row, 3 * a + b.
        // With a = 1, b = 0, g = 2, r = 1 it is 24 + 4 + 1 = 29, row 3 column 5, colour (255, 170,
        // 0).
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 3; ++b)
                for (int g = 0; g < 4; ++g)
                    for (int r = 0; r < 2; ++r)
                        colors[24 * a + 8 * b + 2 * g + r] = QColor(reds[a][r], greens[g], blues[b], 255);
        // This swatch has always been a touch less green than its neighbours.
        colors[7] = QColor(170, 250, 0, 255);
    }
};

const SColorTable s_colorTable;
} // namespace

const QColor* ColorCombox::colorTable()
{
    return s_colorTable.colors;
}

ColorCombox::ColorCombox(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setMenu(createColorMenu(SLOT(OnColorChanged()), SLOT(OnShowColorBoard())));
    setAutoFillBackground(true);
}

// The slots are SLOT() strings looked up by name on this object at run time, so a misspelt one
// fails only with a warning. The button owns the menu, and each call adds another that lives as
// long as the button.
QMenu* ColorCombox::createColorMenu(const char* colorSlot, const char* otherColorSlot)
{
    QMenu* menu = new QMenu(this);

    QAction* transparent = new QAction(tr("transparent_set"), menu);
    transparent->setData(QColor(0, 0, 0, 0));
    connect(transparent, SIGNAL(triggered()), this, colorSlot);
    QToolButton* transparentButton = new QToolButton(menu);
    transparentButton->setFixedSize(TRANSPARENT_BUTTON_SIZE);
    // A click on the button triggers its default action, so sender() in the slot is the action
    // holding the colour, not the button.
    transparentButton->setDefaultAction(transparent);
    transparentButton->setText(tr("transparent_set"));

    QToolButton* otherButton = new QToolButton(menu);
    otherButton->setText(tr("other_color_set"));
    otherButton->setFixedSize(OTHER_BUTTON_SIZE);
    otherButton->setAutoRaise(true);
    otherButton->setToolTip(tr("other_color_set"));
    connect(otherButton, SIGNAL(clicked()), this, otherColorSlot);

    QGridLayout* grid = new QGridLayout;
    grid->setAlignment(Qt::AlignCenter);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (int i = 0; i < ROWS; ++i)
    {
        for (int j = 0; j < COLUMNS; ++j)
        {
            const QColor color = colorTable()[COLUMNS * i + j];
            QAction* action = new QAction(menu);
            action->setData(color);
            action->setIcon(createColorIcon(color));
            action->setToolTip("white");
            connect(action, SIGNAL(triggered()), this, colorSlot);

            QToolButton* swatch = new QToolButton(menu);
            swatch->setFixedSize(SWATCH_SIZE, SWATCH_SIZE);
            swatch->setAutoRaise(true);
            swatch->setDefaultAction(action);
            swatch->setToolTip("white");
            grid->addWidget(swatch, i, j);
        }
    }
    QWidget* swatches = new QWidget(menu);
    swatches->setLayout(grid);

    QVBoxLayout* layout = new QVBoxLayout;
    layout->addWidget(transparentButton);
    layout->addWidget(swatches);
    layout->addWidget(otherButton);
    menu->setLayout(layout);
    return menu;
}

QIcon ColorCombox::createColorIcon(QColor color)
{
    QPixmap pixmap(SWATCH_SIZE, SWATCH_SIZE);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(0, 0, SWATCH_SIZE, SWATCH_SIZE), QBrush(color));
    return QIcon(pixmap);
}

QIcon ColorCombox::createColorToolButtonIcon(QString imagePath, QColor color)
{
    QPixmap pixmap(BUTTON_ICON_SIZE);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QPixmap image(imagePath);
    // The bar goes first because the picture covers rows 0 to 15 and the bar rows 13 to 16: opaque
    // picture pixels hide all but the bar's last row.
    painter.fillRect(BUTTON_ICON_BAR, color);
    const QRect square(0, 0, SWATCH_SIZE, SWATCH_SIZE);
    painter.drawPixmap(square, image, square);
    return QIcon(pixmap);
}

void ColorCombox::setButtonIcon(QString imagePath, QColor color)
{
    setIcon(createColorToolButtonIcon(imagePath, color));
}

void ColorCombox::OnColorChanged()
{
    QAction* action = qobject_cast<QAction*>(sender());
    // sender() is null when the slot is called directly, and then nothing is emitted.
    if (!action)
        return;
    const QColor color = action->data().value<QColor>();
    if (menu())
        menu()->close();
    emit sigColorChanged(color);
}

void ColorCombox::OnShowColorBoard()
{
    if (menu())
        menu()->close();
    const QColor color =
        QColorDialog::getColor(Qt::black, this, QString(), QColorDialog::ColorDialogOptions());
    // A cancelled dialog returns an invalid colour, which is dropped here.
    if (color.isValid())
        emit sigColorChanged(color);
}
