#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

// Mouse and key input sent straight to a widget, as the window system would
// deliver it; tests link no QtTest.
inline bool SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, bool* accepted = nullptr)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    const bool handled = QApplication::sendEvent(w, &e);
    if (accepted)
        *accepted = e.isAccepted();
    return handled;
}

inline void Press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}

inline void Move(QWidget* w, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void Release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void Click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    Press(w, pos, button);
    Release(w, pos, button);
}

// Types text into w one character at a time.
inline void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
    {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Shows the widget at the given size so that it has received its resize.
inline void ShowAt(QWidget* w, int width, int height)
{
    w->resize(width, height);
    w->show();
    QApplication::processEvents();
}

// What the widget paints, over a transparent background.
inline QImage Render(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colours within a small tolerance (antialiased edges and blending).
inline ::testing::AssertionResult ColorNear(const QColor& actual, const QColor& expected, int tolerance = 12)
{
    if (qAbs(actual.red() - expected.red()) <= tolerance &&
        qAbs(actual.green() - expected.green()) <= tolerance &&
        qAbs(actual.blue() - expected.blue()) <= tolerance &&
        qAbs(actual.alpha() - expected.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name(QColor::HexArgb).toStdString()
                                         << ", expected " << expected.name(QColor::HexArgb).toStdString();
}

inline QColor PixelAt(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}
