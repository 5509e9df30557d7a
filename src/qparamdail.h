#pragma once

#include <QDial>
#include <QString>

// Level dial that shows the number of its tooltip over the standard dial.
// The editors keep the tooltip in step with the value the dial stands for
// ("80%"), so no separate label is needed. A press does not make the value
// jump to the pressed point; only a drag turns it.
class QParamDail : public QDial
{
    Q_OBJECT

  public:
    explicit QParamDail(QWidget* parent = nullptr);

    void set_range_step(int minimum, int maximum, int step);

    // The number that the dial shows for a tooltip: "Volume: 80%" -> "80%",
    // "-3.0 dB" -> "-3", "12.50%" -> "12.5%"; empty without a digit.
    static QString paramText(const QString& toolTip);

    // When false every dial paints only the standard dial.
    static bool s_boShowParam;

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
