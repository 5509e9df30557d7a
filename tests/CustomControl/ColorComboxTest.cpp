/*
 * Drives the colour picker through its menu: the tests look up actions and buttons in box.menu(),
 * trigger them and record what sigColorChanged emits. Lookups go by colour data or text, not by
 * position. The colour dialog runs a modal loop inside click(), so its answer has to be queued
 * before the click. The other tests read the colour table and sample pixels of generated icons.
 */
#include "support/ControlTestUtil.h"

#include "CustomControl/ComBox/colorCombox.h"

#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace
{
// The data's alpha counts in the match, so the transparent entry (0,0,0,0) is told apart from the
// opaque black swatch. An action without colour data gives an invalid QColor, which equals no
// valid one. Callers have to check for null.
QAction* ActionWithColor(ColorCombox& box, const QColor& color)
{
    for (QAction* action : box.menu()->findChildren<QAction*>())
        if (action->data().value<QColor>() == color &&
            action->data().value<QColor>().alpha() == color.alpha())
            return action;
    return nullptr;
}

QToolButton* OtherColorButton(ColorCombox& box)
{
    for (QToolButton* button : box.menu()->findChildren<QToolButton*>())
        if (button->text() == "other_color_set")
            return button;
    return nullptr;
}

// Answers the colour dialog that the next modal loop opens.
void AnswerColorDialog(const QColor& color)
{
    // The timer fires only once an event loop runs, here the dialog's own loop inside click(). By
    // then this function has returned, so the colour is captured by copy.
    QTimer::singleShot(0,
                       [color]
                       {
                           QColorDialog* dialog =
                               qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           // An invalid colour stands for Cancel.
                           if (color.isValid())
                           {
                               dialog->setCurrentColor(color);
                               dialog->accept();
                           }
                           else
                           {
                               dialog->reject();
                           }
                       });
}
} // namespace

TEST(ColorCombox, ColourTableRowsAndColumns)
{
    struct Case
    {
        int index;
        QColor color;
    };
    // clang-format off
    const Case cases[] = {
        {0, QColor(0, 0, 0)},        {1, QColor(170, 0, 0)},      {2, QColor(0, 85, 0)},
        {6, QColor(0, 255, 0)},      {7, QColor(170, 250, 0)},    {8, QColor(0, 0, 127)},
        {17, QColor(170, 0, 255)},   {24, QColor(85, 0, 0)},      {25, QColor(255, 0, 0)},
        {39, QColor(255, 255, 127)}, {47, QColor(255, 255, 255)},
    };
    // clang-format on
    const QColor* table = ColorCombox::colorTable();
    // The entries fit rows of eight: index 17 is row 2, column 1, and index 39 is row 4, column 7.
    for (const Case& c : cases)
        EXPECT_EQ(table[c.index], c.color) << c.index;
    for (int i = 0; i < ColorCombox::COLOR_COUNT; ++i)
        EXPECT_EQ(table[i].alpha(), 255) << i;
}

TEST(ColorCombox, MenuEntriesEmitTheirColour)
{
    ColorCombox box;
    EXPECT_EQ(box.popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_NE(box.menu(), nullptr);
    QVector<QColor> emitted;
    QObject::connect(&box, &ColorCombox::sigColorChanged, [&](QColor c) { emitted.append(c); });

    QAction* transparent = ActionWithColor(box, QColor(0, 0, 0, 0));
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(transparent->text(), "transparent_set");
    transparent->trigger();
    QAction* swatch = ActionWithColor(box, QColor(170, 250, 0));
    ASSERT_NE(swatch, nullptr);
    swatch->trigger();

    // Has to be an ASSERT, as the lines below index both entries.
    ASSERT_EQ(emitted.size(), 2);
    EXPECT_EQ(emitted[0].alpha(), 0);
    EXPECT_EQ(emitted[1], QColor(170, 250, 0));

    // 48 swatches and the transparent entry, each shown by a button.
    int swatchButtons = 0;
    for (QToolButton* button : box.menu()->findChildren<QToolButton*>())
        if (button->size() == QSize(16, 16) && button->toolTip() == "white")
            ++swatchButtons;
    EXPECT_EQ(swatchButtons, 48);
}

TEST(ColorCombox, ColourDialogAnswerIsEmittedCancelIsNot)
{
    ColorCombox box;
    QVector<QColor> emitted;
    QObject::connect(&box, &ColorCombox::sigColorChanged, [&](QColor c) { emitted.append(c); });
    QToolButton* other = OtherColorButton(box);
    ASSERT_NE(other, nullptr);

    // Cancel goes first, while the list is still empty; the later size of 1 then belongs to the
    // accepted colour alone.
    AnswerColorDialog(QColor());
    other->click();
    EXPECT_TRUE(emitted.isEmpty());

    AnswerColorDialog(QColor(12, 34, 56));
    other->click();
    ASSERT_EQ(emitted.size(), 1);
    EXPECT_EQ(emitted[0], QColor(12, 34, 56));
}

TEST(ColorCombox, ButtonIconIsAPictureOverAColourBar)
{
    ColorCombox box;
    // The picture path does not exist, so only the bar leaves pixels: row 14 lies in it, rows 5
    // and 17 above and below stay transparent.
    const QIcon icon = box.createColorToolButtonIcon(":/no/such/picture.png", QColor(200, 0, 0));
    const QImage image = icon.pixmap(QSize(16, 18)).toImage();
    ASSERT_EQ(image.size(), QSize(16, 18));
    EXPECT_TRUE(ColorNear(PixelAt(image, 8, 14), QColor(200, 0, 0)));
    EXPECT_TRUE(ColorNear(PixelAt(image, 8, 17), QColor(0, 0, 0, 0)));
    EXPECT_TRUE(ColorNear(PixelAt(image, 8, 5), QColor(0, 0, 0, 0)));

    const QImage swatch = box.createColorIcon(QColor(0, 0, 0, 0)).pixmap(16, 16).toImage();
    EXPECT_EQ(PixelAt(swatch, 8, 8).alpha(), 0);
}
