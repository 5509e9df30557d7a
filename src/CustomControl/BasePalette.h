#pragma once

#include <QWidget>

// Empty palette widget kept as a base for painted panels.
class BasePalette : public QWidget
{
    Q_OBJECT

  public:
    explicit BasePalette(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_nSpace;
};
