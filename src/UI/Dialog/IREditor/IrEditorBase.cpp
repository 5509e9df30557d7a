/*
 * Gives the IR loader editors their common window look, file picking, tap loading and questions
 * about the connected device. A path listed by open_ir_files later goes to load_taps, which leaves
 * the taps in m_vecTaps for sending and saving. Live sends ask live_link_ready first, and stores
 * take their place in flash from ir_area and ir_base.
 */
#include "UI/Dialog/IREditor/IrEditorBase.h"

#include "UI/Dialog/IREditor/IrEditorStyle.h"
#include "UI/IconFont.h"
#include "USBConnect/DeviceCatalog.h"
#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QListWidget>

namespace
{
const char* const CONV_IR_DIR_KEY = "/Config/ConvIRDir";
} // namespace

CIrEditorBase::CIrEditorBase(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CDeviceEditorBase(pUSB, parent, f)
{
}

void CIrEditorBase::apply_window_conventions(int styleVersion)
{
    setStyleSheet(IrEditorStyleSheet(styleVersion));
    // Qt hides a visible window when its flags change, so this belongs before the dialog is shown.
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
    // The range must be in place before the value, which would otherwise be clamped to the old
    // range.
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
    // An empty choice keeps the visible list and the remembered folder, and first() below needs at
    // least one path.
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
        report_refused_file(path, m_wave.LastLoadResult());
        return false;
    }
    m_wave.get_double_samples(m_vecTaps, IR_TAPS);
    // A file of 300 samples ends up with 212 zeros behind them, so later loops may index all 512
    // taps.
    m_vecTaps.resize(IR_TAPS, 0.0);
    return true;
}

void CIrEditorBase::report_refused_file(const QString& path, EWaveLoadResult result)
{
    if (result == WAVE_LOAD_INVALID_FORMAT)
        return;
    ZERE::AfxMessageBox(
        tr("The file '%1' is not a WAV file that can be used.").arg(QFileInfo(path).fileName()));
}

bool CIrEditorBase::live_link_ready()
{
    // The order matters: the pointer is tested before it is used, and check_device runs only on an
    // open link.
    return m_pUSB && m_pUSB->is_open() && check_device();
}

const SFxBankFlash* CIrEditorBase::ir_area() const
{
    return get_model_info(m_pUSB->getDeviceInfo().dwChipId)->pFxBank;
}

DWORD CIrEditorBase::ir_base() const
{
    return m_pUSB->getDeviceInfo().dwIrBaseAddr;
}
