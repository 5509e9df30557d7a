#pragma once

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"

#include <QRect>

// The offscreen platform's one screen is small (800 x 600); test programs
// and renders open editors on a screen that holds every form unless a test
// asks for another.
inline const QRect LARGE_SCREEN_AREA(0, 0, 2560, 1400);

// While it lives, every editor opens on a screen whose available area is
// the one given.
class CScreenArea
{
  public:
    explicit CScreenArea(const QRect& available)
        : m_old(CDeviceEditorBase::set_screen_area_fn([available](const QWidget*) { return available; }))
    {
    }
    ~CScreenArea() { CDeviceEditorBase::set_screen_area_fn(m_old); }
    CScreenArea(const CScreenArea&) = delete;
    CScreenArea& operator=(const CScreenArea&) = delete;

  private:
    CDeviceEditorBase::ScreenAreaFn m_old;
};
