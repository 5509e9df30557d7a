#pragma once

#include <QColor>
#include <QIcon>
#include <QToolButton>

class QMenu;

// Tool button with a colour menu: a transparent entry, 48 swatches and a
// button that opens the colour dialog. Every choice is reported with
// sigColorChanged().
class ColorCombox : public QToolButton
{
    Q_OBJECT

  public:
    explicit ColorCombox(QWidget* parent = nullptr);

    QMenu* createColorMenu(const char* colorSlot, const char* otherColorSlot);
    QIcon createColorIcon(QColor color);
    QIcon createColorToolButtonIcon(QString imagePath, QColor color);
    void setButtonIcon(QString imagePath, QColor color);

    // The swatches of the menu, 6 rows of 8, row by row.
    static const QColor* colorTable();
    static const int COLOR_COUNT = 48;

  signals:
    void sigColorChanged(QColor color);

  public slots:
    void OnColorChanged();
    void OnShowColorBoard();
};
