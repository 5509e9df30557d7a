#pragma once

#include <QCheckBox>
#include <QPixmap>

// Check box that shows its state as one of two LED pictures at its right
// edge, with the text on the left, instead of the standard indicator.
class QLedCheckBox : public QCheckBox
{
    Q_OBJECT

  public:
    explicit QLedCheckBox(QWidget* parent = nullptr);

    // The picture painted for the current state.
    const QPixmap& currentPicture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The picture sits at the right edge, outside the standard indicator's
    // click area, so the whole box counts as the button.
    bool hitButton(const QPoint& pos) const override;

  private:
    QPixmap m_pixOn;
    QPixmap m_pixOff;
};
