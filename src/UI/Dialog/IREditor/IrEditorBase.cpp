#include "UI/Dialog/IREditor/IrEditorBase.h"

#include "UI/Dialog/IREditor/IrEditorStyle.h"
#include "UI/IconFont.h"
#include "USBConnect/DeviceCatalog.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>

namespace
{
const char* const CONV_IR_DIR_KEY = "/Config/ConvIRDir";
} // namespace

CIrEditorBase::CIrEditorBase(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : BaseDialog(parent, f), m_pUSB(pUSB), m_dwChipId(0xFFFFFFFF), m_nIdentifyMode(-1)
{
    if (m_pUSB && m_pUSB->is_open())
    {
        m_dwChipId = m_pUSB->getDeviceInfo().dwChipId;
        m_nIdentifyMode = m_pUSB->getDeviceModeOfIdentification();
    }
}

void CIrEditorBase::apply_window_conventions(int styleVersion)
{
    setStyleSheet(IrEditorStyleSheet(styleVersion));
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowOpacity(1.0);
    setSizeGripEnabled(false);
    setModal(false);
}

void CIrEditorBase::init_dial(QParamDail* dial, int minimum, int maximum, int start, int styleVersion)
{
    dial->setStyleSheet(IrEditorDialStyleSheet(styleVersion));
    dial->setTracking(false);
    dial->setOrientation(Qt::Vertical);
    dial->setWrapping(false);
    dial->setNotchTarget(50);
    dial->setNotchesVisible(false);
    dial->set_range_step(minimum, maximum, 1);
    dial->setValue(start);
    dial->setToolTip(QString::asprintf("%d%%", start));
}

void CIrEditorBase::set_icon_caption(QAbstractButton* button, ushort glyph, const QString& caption)
{
    button->setText(QString("%1").arg(QChar(glyph)) + caption);
    button->setFont(iconFont);
}

void CIrEditorBase::open_ir_files(QListWidget* list)
{
    const QString dir = ZERE::read_config(CONV_IR_DIR_KEY, QString()).toString();
    const QStringList paths =
        ZERE::GetOpenFileNames(this, tr("Open IR wav sample files"), dir, tr("Wav Files(*.wav)"));
    m_lstPaths = paths;
    if (paths.isEmpty())
        return;
    ZERE::write_config(CONV_IR_DIR_KEY, ZERE::get_folder_from_path(paths.first()));
    list->clear();
    for (const QString& path : paths)
        list->addItem(path);
}

bool CIrEditorBase::load_taps(const QString& path)
{
    if (!m_wave.Load(path))
    {
        m_vecTaps.clear();
        ZERE::AfxMessageBox(
            tr("The file '%1' is not a WAV file that can be used.").arg(QFileInfo(path).fileName()));
        return false;
    }
    m_wave.get_double_samples(m_vecTaps, IR_TAPS);
    m_vecTaps.resize(IR_TAPS, 0.0);
    return true;
}

bool CIrEditorBase::check_device()
{
    if (!m_pUSB || !m_pUSB->is_open())
    {
        ZERE::AfxMessageBox(tr("Device Disconnection !"));
        return false;
    }
    if (m_pUSB->getDeviceModeOfIdentification() != m_nIdentifyMode ||
        m_pUSB->getDeviceInfo().dwChipId != m_dwChipId)
    {
        ZERE::AfxMessageBox(
            tr("The connected device is not the one this editor was opened for. Please close the editor and "
               "open it again."));
        return false;
    }
    return true;
}

const SFxBankFlash* CIrEditorBase::ir_area() const
{
    return get_model_info(m_pUSB->getDeviceInfo().dwChipId)->pFxBank;
}

DWORD CIrEditorBase::ir_base() const
{
    return m_pUSB->getDeviceInfo().dwIrBaseAddr;
}

bool CIrEditorBase::erase_range(const SFxBankFlash& area, DWORD addr, UINT len, UINT pauseMs)
{
    const quint64 end = quint64(addr) + len;
    const DWORD step = area.dwSectorSize ? area.dwSectorSize : IR_SLOT_STRIDE;
    for (quint64 a = addr; a < end; a += step)
    {
        if (!m_pUSB->flash_erase(EFlashType(area.dwFlashType), DWORD(a)))
        {
            ZERE::AfxMessageBox("Erase 0x%.8X failed!", unsigned(a));
            return false;
        }
        if (pauseMs)
            ZERE::Sleep(pauseMs);
    }
    return true;
}

void CIrEditorBase::write_and_verify(EFlashType type, unsigned int addr, const unsigned char* data,
                                     unsigned int len)
{
    if (!m_pUSB->flash_write(type, addr, data, len, this))
    {
        ZERE::AfxMessageBox(tr("Write data failed !"));
        return;
    }
    std::vector<unsigned char> back(len);
    if (!m_pUSB->flash_read(type, addr, back.data(), len, this))
    {
        ZERE::AfxMessageBox(tr("Read verify data failed !"));
        return;
    }
    if (!std::equal(back.begin(), back.end(), data))
        ZERE::AfxMessageBox(tr("Verify data failed !"));
    else
        ZERE::AfxMessageBox(tr("Successful!"));
}

void CIrEditorBase::report_result(EResult result)
{
    switch (result)
    {
    case RESULT_FAILED:
        ZERE::AfxMessageBox(tr("Write data failed !"));
        break;
    case RESULT_OK:
        ZERE::AfxMessageBox(tr("Successful!"));
        break;
    case RESULT_VERIFY_MISMATCH:
        ZERE::AfxMessageBox(tr("Verify data failed"));
        break;
    case RESULT_CHECKSUM_TIMEOUT:
        ZERE::AfxMessageBox(tr("Write data timeout !"));
        break;
    }
}

bool CIrEditorBase::read_whole_factory_file(const QString& relPath, QByteArray& data)
{
    QFile file;
    if (!ZERE::OpenFile(&file, ZERE::GetAppDir() + relPath, QIODevice::ReadOnly, 1))
        return false;
    data = file.readAll();
    file.close();
    return true;
}

bool CIrEditorBase::read_factory_file(const QString& relPath, UINT offset, UINT len, QByteArray& data)
{
    QByteArray whole;
    if (!read_whole_factory_file(relPath, whole))
        return false;
    // The image sits at a fixed offset of the file; a shorter file would
    // leave part of the IR area with whatever followed in memory.
    if (quint64(whole.size()) < quint64(offset) + len)
    {
        ZERE::AfxMessageBox(tr("The factory file '%1' is too short.").arg(QFileInfo(relPath).fileName()));
        return false;
    }
    data = whole.mid(int(offset), int(len));
    return true;
}

void CIrEditorBase::set_busy(bool busy)
{
    setEnabled(!busy);
    if (m_pProgress)
        m_pProgress->setVisible(busy);
}

void CIrEditorBase::customEvent(QEvent* event)
{
    if (event->type() != QEvent::Type(EVENT_TYPE_PROGRESS) || !m_pProgress)
        return;
    const CEventBase* e = static_cast<const CEventBase*>(event);
    if (e->m_uParam2 == 0)
        return;
    const int percent = int(UINT(e->m_uParam1) * 100u / UINT(e->m_uParam2));
    if (m_pProgress->value() != percent)
        m_pProgress->setValue(percent);
}
