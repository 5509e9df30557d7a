#pragma once

#include "support/SimDevice.h"
#include "support/TestFixtures.h"

#include "USBConnect/USBConnect.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <vector>

// One picture of an editor in a given state.
struct SRenderScene
{
    const char* pszName;
    std::function<QImage()> render;
};

// Every scene registered, in the order of registration.
const std::vector<SRenderScene>& RenderScenes();

// Registers scenes; each family's scene file holds one of these:
//     const CRenderScenes SCENES = {{"name", [] { return ...; }}, ...};
class CRenderScenes
{
  public:
    CRenderScenes(std::initializer_list<SRenderScene> scenes);
};

// A simulated device of the chip identified by its hardware block, opened on
// a new link.
struct SRenderDevice
{
    explicit SRenderDevice(DWORD chip, DWORD irBase = 0x40000) : dev("Render Device")
    {
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010203, chip, 0x7E000, irBase);
        link.open(PortOf(dev));
    }
    CSimDevice dev;
    CUSBConnect link;
};

// Shows the dialog offscreen, lets it lay out and grabs it.
inline QImage Grab(QWidget& w)
{
    w.show();
    QCoreApplication::processEvents();
    return w.grab().toImage();
}
