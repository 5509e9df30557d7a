#include "UI/Dialog/Tornel/AmpUnitEditor.h"

#include "UI/Dialog/IRBox/Data/DataAreaCommands.h"
#include "UI/Dialog/IREditor/IrEditorStyle.h"
#include "UI/Dialog/Tornel/Data/AmpDataFile.h"
#include "Wave/Resample/irUtils.h"
#include "ZERE/GeneralFunctions.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QProgressBar>
#include <QPushButton>

#include <memory>
#include <vector>

namespace
{
// The units share the IR editors' dark look with its sliders.
constexpr int STYLE_VERSION = 2;
// The larger editors put every text in bold 16 pixels.
const char* const BOLD_TEXT_RULE = "*{font-size:16px;font-weight:bold;}\n";
// A caption keeps this much room for the button's padding and border.
constexpr int CAPTION_MARGIN = 12;
// Smallest size a caption is shrunk to.
constexpr int CAPTION_MIN_PIXELS = 10;

// Where the fonts are wider than the ones the forms were drawn with, a
// caption that does not fit its fixed button is made smaller rather than cut.
void fit_captions(QWidget* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
    {
        button->ensurePolished();
        QFont font = button->font();
        int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        const int room = button->width() - CAPTION_MARGIN;
        bool shrunk = false;
        while (pixels > CAPTION_MIN_PIXELS && QFontMetrics(font).horizontalAdvance(button->text()) > room)
        {
            font.setPixelSize(--pixels);
            shrunk = true;
        }
        if (shrunk)
            button->setStyleSheet(QString("font-size:%1px;").arg(pixels));
    }
}
} // namespace

CAmpUnitEditor::CAmpUnitEditor(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CDeviceEditorBase(pUSB, parent, f)
{
}

void CAmpUnitEditor::init_unit_window(QProgressBar* bar, bool boldText)
{
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::MSWindowsFixedSizeDialogHint);
    setStyleSheet(IrEditorStyleSheet(STYLE_VERSION) + (boldText ? BOLD_TEXT_RULE : ""));
    setSizeGripEnabled(false);
    fit_captions(this);
    set_progress_bar(bar);
    bar->hide();
}

void CAmpUnitEditor::send_clicked(QListWidgetItem* item, const std::function<void(const QString& path)>& send)
{
    if (!item || item->text().isEmpty())
        return;
    CDeviceOperation op(this, OP_UNIT);
    if (op)
        send(item->text());
}

QStringList CAmpUnitEditor::choose_files(const SFileChoice& choice, QListWidget* list)
{
    const QString dir = ZERE::read_config(choice.pszFolderKey, QString()).toString();
    const QStringList paths = ZERE::GetOpenFileNames(this, choice.pszCaption, dir, choice.pszFilter);
    if (paths.isEmpty())
        return paths;
    ZERE::write_config(choice.pszFolderKey, ZERE::get_folder_from_path(paths.first()));
    list->clear();
    list->addItems(paths);
    return paths;
}

bool CAmpUnitEditor::load_amp_file(const QString& path, EAmpForm form, QByteArray& data)
{
    // 45 KiB: kept off the stack.
    std::unique_ptr<SAmpDataFile> record(new SAmpDataFile);
    EAmpFileResult result = ReadAmpDataFile(path, *record);
    if (result == AMP_FILE_OK)
        result = form == AMP_FORM_IMAGE ? BuildAmpImage(*record, data) : BuildAmpPacket(*record, data);
    const QString name = QFileInfo(path).fileName();
    switch (result)
    {
    case AMP_FILE_OK:
        return true;
    case AMP_FILE_OPEN_FAILED: // the open helper has said so
        return false;
    case AMP_FILE_READ_FAILED:
        ZERE::AfxMessageBox(tr("The amp file '%1' could not be read.").arg(name));
        return false;
    case AMP_FILE_PART_TOO_LONG:
        ZERE::AfxMessageBox(
            tr("The amp file '%1' has a part longer than its room; nothing was sent.").arg(name));
        return false;
    case AMP_FILE_TOO_LARGE:
    default:
        ZERE::AfxMessageBox(tr("The amp file '%1' is too large for the device; nothing was sent.").arg(name));
        return false;
    }
}

void CAmpUnitEditor::preview_cab(IRUtils& ir, const QString& path, const SCabHeader& header,
                                 QLabel* pathLabel, BYTE refresh)
{
    if (!ir.Load(path))
        return;
    const int n = CabSampleCount(header.lengthCode);
    std::vector<BYTE> samples(size_t(n) * CAB_SAMPLE_BYTES);
    PackCabSamples(ir, n, samples.data());
    // The label is narrower than most paths.
    pathLabel->setText(path);
    pathLabel->setToolTip(path);
    const QByteArray record = AssembleCabRecord(header, samples.data(), UINT(samples.size()));
    if (!record.isEmpty())
        send_edit_buffer(record, refresh);
}

bool CAmpUnitEditor::write_data(DWORD addr, const BYTE* data, UINT len)
{
    if (m_pUSB->flash_write(FLASH_TYPE_DATA, addr, data, len))
        return true;
    ZERE::AfxMessageBox(tr("Data write failure!"));
    return false;
}

bool CAmpUnitEditor::write_edit_buffer(const QByteArray& data)
{
    return write_data(EDIT_BUFFER_ADDR, reinterpret_cast<const BYTE*>(data.constData()), UINT(data.size()));
}

bool CAmpUnitEditor::write_refresh(BYTE value)
{
    return m_pUSB->flash_write(FLASH_TYPE_DATA, REFRESH_CMD_ADDR, &value, 1);
}

bool CAmpUnitEditor::send_edit_buffer(const QByteArray& data, BYTE refresh)
{
    if (!write_edit_buffer(data))
        return false;
    if (write_refresh(refresh))
        return true;
    ZERE::AfxMessageBox(tr("Data write failure!"));
    return false;
}

void CAmpUnitEditor::store_slot(DWORD commandAddr)
{
    const BYTE command = STORE_CMD_VALUE;
    // Sent once: the status polled below belongs to one command, and a second
    // one arriving while the device stores would start the store again. A
    // command whose reply was lost may have been carried out: the status
    // says whether it was.
    if (!m_pUSB->flash_write(FLASH_TYPE_DATA, commandAddr, &command, 1, nullptr, SEND_ONCE) &&
        (!m_pUSB->last_failure_was_lost() || m_pUSB->is_device_gone()))
    {
        ZERE::AfxMessageBox(tr("Data write failure!"));
        return;
    }
    ZERE::Sleep(STORE_FIRST_WAIT_MS);
    BYTE status = 0;
    for (int poll = 0; poll < STORE_STATUS_POLLS; ++poll)
    {
        ZERE::Sleep(STORE_POLL_WAIT_MS);
        // A failed read leaves the status as it was.
        BYTE got = 0;
        if (m_pUSB->flash_read(FLASH_TYPE_DATA, STORE_STATUS_ADDR, &got, 1))
            status = got;
        else if (m_pUSB->is_device_gone())
            break;
        if (status == STORE_STATUS_DONE)
        {
            ZERE::AfxMessageBox(tr("Save successfully!"));
            return;
        }
    }
    ZERE::AfxMessageBox(tr("Save fail!"));
}

void CAmpUnitEditor::say_select_amp_first()
{
    ZERE::AfxMessageBox(QString::fromLocal8Bit("Please select an AMP data first!"));
}

void CAmpUnitEditor::say_select_ir_first()
{
    ZERE::AfxMessageBox(QString::fromLocal8Bit("Please select an IR first!"));
}
