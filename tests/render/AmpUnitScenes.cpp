/*
 * Builds pictures of five unit dialogs, each against a simulated device, so no hardware is needed.
 * A scene prepares a device, opens a link to it, constructs the dialog on that link, fills its
 * widgets and returns what Grab makes of it. Each scene builds its own device and link when its
 * entry in SCENES is called, so no state passes between scenes.
 */
#include "render/RenderScenes.h"

#include "UI/Dialog/KT40/KT40.h"
#include "UI/Dialog/MicPhone/MicPhone.h"
#include "UI/Dialog/Murra/Murra.h"
#include "UI/Dialog/Tornel/Tornel.h"

#include <QComboBox>
#include <QListWidget>

namespace
{
// A unit that a name identifies, opened on a new link.
struct SNamedDevice
{
    // The name is set before the link opens. As members go in reverse order, link is destroyed
    // before the dev it was opened on.
    explicit SNamedDevice(const char* name) : dev("Render Unit")
    {
        dev.setName(name);
        link.open(PortOf(dev));
    }
    CSimDevice dev;
    CUSBConnect link;
};

// Lists paths in a list widget and selects the first.
void ListPaths(QListWidget* list, const QStringList& paths)
{
    list->addItems(paths);
    list->setCurrentRow(0);
}

QImage AmpImporter()
{
    SNamedDevice d("TORNEL");
    Tornel dlg(&d.link);
    ListPaths(dlg.form().m_lstPath,
              {"/home/user/Amps/Plexi Lead.ampNGData", "/home/user/Amps/Clean Twin.ampNGData",
               "/home/user/Amps/Bass Stack.ampNGData"});
    dlg.form().m_selectIndex->setCurrentIndex(2);
    return Grab(dlg);
}

QImage CabUnit()
{
    SNamedDevice d("Murra");
    Murra dlg(&d.link);
    ListPaths(dlg.form().m_lstIRPath,
              {"/home/user/IR/Greenback 4x12.wav", "/home/user/IR/Open back 1x12.wav"});
    dlg.form().m_sdLv->setValue(64);
    dlg.form().IrFliePath->setText("/home/user/IR/Greenback 4x12.wav");
    return Grab(dlg);
}

// T needs a constructor taking the link, a form() with these widgets and an update() taking the
// flag.
template <class T> QImage Loader(bool upgrading)
{
    SNamedDevice d("KT40");
    T dlg(&d.link);
    ListPaths(dlg.form().m_lstPath,
              {"/home/user/Amps/Plexi Lead.ampData", "/home/user/Amps/Clean Twin.ampNGData"});
    ListPaths(dlg.form().m_lstIRPath,
              {"/home/user/IR/Greenback 4x12.wav", "/home/user/IR/Open back 1x12.wav"});
    dlg.form().m_sdLv->setValue(80);
    dlg.update(upgrading);
    return Grab(dlg);
}

QImage Microphone()
{
    CSimDevice dev("Render Mic");
    // The second byte of the memory set below, 0xFE, is -2 as a signed byte: 254 - 256 = -2.
    dev.setName("Micphone");
    // Treble +3, bass -2, monitor volume 10, loopback on, monitor off.
    dev.setMemory(FLASH_TYPE_CTRL_PANEL, 0, {0x03, 0xFE, 0x0A, 0x00, 0x01, 0x00});
    CUSBConnect link;
    link.open(PortOf(dev));
    MicPhone dlg(&link);
    return Grab(dlg);
}
} // namespace

const CRenderScenes SCENES = {
    {"amp-importer", [] { return AmpImporter(); }},
    {"cab-unit", [] { return CabUnit(); }},
    {"loader-kt40", [] { return Loader<KT40>(false); }},
    {"loader-quillo-upgrading", [] { return Loader<Quillo>(true); }},
    {"microphone", [] { return Microphone(); }},
};
