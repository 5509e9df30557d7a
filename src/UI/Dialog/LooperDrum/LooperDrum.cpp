/*
 * Sets up the drum-file form and hands its widgets, with the store over m_drumData, to the shared
 * manager.
 */
#include "UI/Dialog/LooperDrum/LooperDrum.h"

LooperDrumDlg::LooperDrumDlg(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CLooperManagerBase(usb, parent, flags), m_drumData(usb), m_store(m_drumData)
{
    m_ui.setupUi(this);
    init_manager({m_ui.m_lstSong, m_ui.m_btnUpload, m_ui.m_btnDownload, m_ui.m_btnDelete, m_ui.progressBar},
                 &m_store);
}
