#include "support/ControlTestUtil.h"

#include "CustomControl/CustomDail/qledcheckbox.h"

TEST(QLedCheckBox, EveryClickSwapsThePictureTextStaysLeft)
{
    QLedCheckBox box;
    box.setText("Loop");
    ShowAt(&box, 160, 30);
    const QPixmap off = box.currentPicture();
    ASSERT_FALSE(off.isNull());
    const QRect pictureRect(box.rect().right() - off.width(), (30 - off.height()) / 2, off.width(),
                            off.height());
    const QRect textRect(0, 0, 60, 30);

    const QImage offImage = Render(&box);
    // The picture sits at the right edge; a click there toggles the box.
    Click(&box, pictureRect.center());
    EXPECT_TRUE(box.isChecked());
    const QImage onImage = Render(&box);
    EXPECT_NE(offImage.copy(pictureRect), onImage.copy(pictureRect));
    EXPECT_EQ(offImage.copy(textRect), onImage.copy(textRect));
    // The text is drawn on the left.
    bool anyInk = false;
    for (int y = 0; y < 30 && !anyInk; ++y)
        for (int x = 0; x < 60 && !anyInk; ++x)
            anyInk = PixelAt(onImage, x, y).alpha() > 0;
    EXPECT_TRUE(anyInk);

    Click(&box, QPoint(5, 15));
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(Render(&box), offImage);

    // A partially checked box shows the checked picture.
    box.setTristate(true);
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(Render(&box).copy(pictureRect), onImage.copy(pictureRect));
}
