#pragma once

// User input as the platform hands it to Qt: through the window system's
// queue (QWindowSystemInterface), not sent to a chosen widget. Qt decides
// where each event goes when it delivers it (the focus widget for a key, the
// widget under the pointer for a click or a wheel step) and a click moves
// the focus as a real one does. An event made here waits in that queue until
// the GUI thread's event loop (or a pump that lets input through) takes it.
//
// The events are made on the GUI thread, where widget geometry may be read;
// CWindowInput::send() may then be called from any thread, e.g. from a
// simulated device's request hook while the GUI thread waits for the reply.

#include "support/SimDevice.h"

#include "USBConnect/USBConnectProtocol.h"

#include <QApplication>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <functional>
#include <vector>

struct SWindowInput
{
    enum EKind
    {
        KEY,
        MOUSE,
        WHEEL,
    };
    EKind eKind = KEY;
    QWindow* pWindow = nullptr;
    QEvent::Type eType = QEvent::None;
    int nKey = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString strText;
    QPointF local;
    QPointF global;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::MouseButton button = Qt::NoButton;
    QPoint angle;
};

typedef std::vector<SWindowInput> TWindowInput;

class CWindowInput
{
  public:
    // The window that receives input for widget w.
    static QWindow* window_of(const QWidget* w) { return w->window()->windowHandle(); }

    // A press and release of key in w's window (Qt gives it to the focus
    // widget there).
    static TWindowInput key(const QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                            const QString& text = QString())
    {
        SWindowInput press;
        press.pWindow = window_of(w);
        press.eType = QEvent::KeyPress;
        press.nKey = key;
        press.mods = mods;
        press.strText = text;
        SWindowInput release = press;
        release.eType = QEvent::KeyRelease;
        return {press, release};
    }

    // Each character of text as a key.
    static TWindowInput typed(const QWidget* w, const QString& text)
    {
        TWindowInput out;
        for (QChar c : text)
        {
            const int k = c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
            append(out, key(w, k, Qt::NoModifier, QString(c)));
        }
        return out;
    }

    // A left click at a point of w (its centre by default).
    static TWindowInput click(const QWidget* w, QPoint at = QPoint(-1, -1))
    {
        if (at.x() < 0)
            at = w->rect().center();
        SWindowInput press;
        press.eKind = SWindowInput::MOUSE;
        press.pWindow = window_of(w);
        press.local = QPointF(w->mapTo(w->window(), at));
        press.global = QPointF(w->mapToGlobal(at));
        press.eType = QEvent::MouseButtonPress;
        press.button = Qt::LeftButton;
        press.buttons = Qt::LeftButton;
        SWindowInput release = press;
        release.eType = QEvent::MouseButtonRelease;
        release.buttons = Qt::NoButton;
        return {press, release};
    }

    // steps notches of a wheel over the centre of w (positive: up).
    static TWindowInput wheel(const QWidget* w, int steps)
    {
        const QPoint at = w->rect().center();
        SWindowInput step;
        step.eKind = SWindowInput::WHEEL;
        step.pWindow = window_of(w);
        step.local = QPointF(w->mapTo(w->window(), at));
        step.global = QPointF(w->mapToGlobal(at));
        step.angle = QPoint(0, steps > 0 ? 120 : -120);
        TWindowInput out;
        for (int i = 0; i < (steps > 0 ? steps : -steps); ++i)
            out.push_back(step);
        return out;
    }

    static TWindowInput repeated(const TWindowInput& input, int times)
    {
        TWindowInput out;
        for (int i = 0; i < times; ++i)
            append(out, input);
        return out;
    }

    static void append(TWindowInput& to, const TWindowInput& more)
    {
        to.insert(to.end(), more.begin(), more.end());
    }

    // Queues the events in order, as the platform would; any thread.
    static void send(const TWindowInput& input)
    {
        for (const SWindowInput& e : input)
        {
            QWindow* window = e.pWindow;
            switch (e.eKind)
            {
            case SWindowInput::KEY:
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, e.eType, e.nKey, e.mods, e.strText);
                break;
            case SWindowInput::MOUSE:
                QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, e.local, e.global, e.buttons, e.button, e.eType, e.mods);
                break;
            case SWindowInput::WHEEL:
                // Queued like the others unless a test made delivery synchronous.
                QWindowSystemInterface::handleWheelEvent(window, e.local, e.global, QPoint(), e.angle,
                                                         e.mods);
                break;
            }
        }
    }
};

// Puts input into the window system's queue from the device's thread when
// the first request that matches reaches the device: the host is then inside
// that exchange, waiting for the reply, and takes the input up (or not)
// between its chunks. Nothing depends on how fast either side is.
class CInputDuringRequest
{
  public:
    explicit CInputDuringRequest(CSimDevice& dev) : m_dev(dev) {}
    ~CInputDuringRequest() { m_dev.setRequestHook(nullptr); }

    // cmd: the request's command; addr: its address, or any when negative.
    // also: called on the device thread together with the input.
    void arm(const TWindowInput& input, uint8_t cmd = PACKET_CMD_FLASH_WRITE, qint64 addr = -1,
             std::function<void()> also = nullptr)
    {
        m_boDone = false;
        m_dev.setRequestHook(
            [this, input, cmd, addr, also](const SSimRequest& r)
            {
                if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != cmd || (addr >= 0 && r.addr != addr) ||
                    m_boDone.exchange(true))
                    return;
                if (also)
                    also();
                CWindowInput::send(input);
            });
    }
    bool delivered() const { return m_boDone; }

  private:
    CSimDevice& m_dev;
    std::atomic<bool> m_boDone{false};
};
