/*
 * Drives one form for both loader units, with SAmpCabLoaderConfig supplying what differs. Clicking
 * a listed amp or IR file sends it to the unit as the current sound, and a later store command
 * puts the unit's edit buffer into the slot chosen in a combo box. The slider and the cab preview
 * share m_sCabHeader, so a level change reaches the unit with the next cab. A firmware update
 * reads the whole file, sends the upgrade command, waits, and then lets the unit lead by asking
 * for pieces until all bytes have gone out.
 */
#include "UI/Dialog/KT40/KT40.h"

#include "UI/Dialog/IRBox/Data/DataAreaCommands.h"
#include "UI/Dialog/Tornel/Data/AmpDataFile.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>
#include <QFile>
#include <QListWidgetItem>

#include <cstring>

namespace
{
const CAmpUnitEditor::SFileChoice AMP_FILES = {AMP_FILE_CAPTION, AMP_FILE_FILTER_LOADER, AMP_FILE_DIR_KEY};
const CAmpUnitEditor::SFileChoice IR_FILES = {IR_FILE_CAPTION, IR_FILE_FILTER, IR_FILE_DIR_KEY};
const char* const UPDATE_TEXT_IDLE = "Update Firmware";
const char* const UPDATE_TEXT_BUSY = "upgrading";

// The whole firmware file; false, after the open helper's message, when it
// cannot be opened or read to its end.
bool read_firmware(const QString& path, QByteArray& firmware)
{
    QFile file;
    if (!ZERE::OpenFile(&file, path, QIODevice::ReadOnly, 1))
        return false;
    firmware = file.readAll();
    // readAll() does not report a failed read by itself, so a short result is found by comparing
    // sizes.
    return firmware.size() == file.size();
}
} // namespace

// The configuration is kept by reference and must outlive the window; the two units pass global
// constants.
CAmpCabLoader::CAmpCabLoader(CUSBConnect* usb, const SAmpCabLoaderConfig& config, QWidget* parent,
                             Qt::WindowFlags flags)
    : CAmpUnitEditor(usb, parent, flags), m_cfg(config)
{
    m_ui.setupUi(this);
    // Name and title are set after setupUi(), which would otherwise overwrite them with those of
    // the shared form.
    setObjectName(m_cfg.szFormName);
    setWindowTitle(m_cfg.szWindowTitle);
    init_unit_window(m_ui.progressBar, true);
    init_event_slot();
    // No name is ever given; the level is the slider's.
    std::memset(&m_sCabHeader, 0, sizeof(m_sCabHeader));
    // The order matters: clear the header, fill in its fixed fields, then take the slider's level.
    // Clearing later would lose the other two.
    InitCabHeader(m_sCabHeader, m_cfg.byLengthCode);
    m_sCabHeader.level = BYTE(m_ui.m_sdLv->value());
}

CAmpCabLoader::~CAmpCabLoader() = default;

void CAmpCabLoader::init_event_slot()
{
    connect(m_ui.m_importAmpData, &QPushButton::clicked, this, [this] { onImportAmpData(); });
    connect(m_ui.m_btnSaveIr, &QPushButton::clicked, this, [this] { onSaveCab(); });
    connect(m_ui.m_lstPath, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onListenAmpFile(item); });
    connect(m_ui.m_openAmpFile, &QPushButton::clicked, this, [this] { onOpenAmpFile(); });
    connect(m_ui.m_btnImportIr, &QPushButton::clicked, this, [this] { onOpenIrFiles(); });
    connect(m_ui.m_lstIRPath, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onIrItemClicked(item); });
    connect(m_ui.m_sdLv, &QSlider::valueChanged, this, [this](int value) { onLevelChanged(value); });
    connect(m_ui.m_btnUpdateFirmware, &QPushButton::clicked, this, [this] { onUpdateFirmware(); });
}

void CAmpCabLoader::update(bool upgrading)
{
    m_ui.m_btnUpdateFirmware->setText(upgrading ? UPDATE_TEXT_BUSY : UPDATE_TEXT_IDLE);
    // Keeps the controls inside m_wGlob from starting other work while the unit is asking for
    // firmware.
    m_ui.m_wGlob->setEnabled(!upgrading);
}

// ---- amp models ------------------------------------------------------------------

void CAmpCabLoader::onOpenAmpFile()
{
    choose_files(AMP_FILES, m_ui.m_lstPath);
}

void CAmpCabLoader::onListenAmpFile(QListWidgetItem* item)
{
    // A file that fails to load sends nothing, so the unit keeps the amp model it had.
    send_clicked(item,
                 [this](const QString& path)
                 {
                     QByteArray packet;
                     if (load_amp_file(path, AMP_FORM_PACKET, packet))
                         send_edit_buffer(packet, LOADER_REFRESH_AMP);
                 });
}

void CAmpCabLoader::onImportAmpData()
{
    // The combo box position picks the command address, and so the slot that is overwritten.
    store_selected(m_ui.m_lstPath, say_select_amp_first,
                   AmpSlotStoreAddr(m_ui.m_selectIndex->currentIndex()));
}

void CAmpCabLoader::store_selected(QListWidget* list, void (*sayNothingSelected)(), DWORD commandAddr)
{
    // The line is only tested for being there: the store takes whatever
    // the unit's edit buffer holds.
    if (list->selectedItems().isEmpty())
    {
        sayNothingSelected();
        return;
    }
    // Claims the device until the end of this function; when the claim is refused, nothing is
    // stored.
    CDeviceOperation op(this, OP_UNIT_LONG);
    if (op)
        store_slot(commandAddr);
}

// ---- cabs ------------------------------------------------------------------------

void CAmpCabLoader::onOpenIrFiles()
{
    choose_files(IR_FILES, m_ui.m_lstIRPath);
}

void CAmpCabLoader::onIrItemClicked(QListWidgetItem* item)
{
    // The header is read when the click is handled, so the preview carries the slider's latest
    // level.
    send_clicked(item, [this](const QString& path)
                 { preview_cab(m_irUtils, path, m_sCabHeader, m_ui.IrFliePath, LOADER_REFRESH_CAB); });
}

void CAmpCabLoader::onLevelChanged(int value)
{
    m_ui.lbl_lv->setText(QString::number(value));
    // Nothing is sent here: a cab already in the unit keeps its level until a cab is clicked
    // again.
    m_sCabHeader.level = BYTE(value);
}

void CAmpCabLoader::onSaveCab()
{
    // Same path as the amp store; the list, the message and the command address are what differ.
    store_selected(m_ui.m_lstIRPath, say_select_ir_first,
                   CabSlotStoreAddr(m_ui.m_selectCabIndex->currentIndex()));
}

// ---- the firmware ------------------------------------------------------------------

void CAmpCabLoader::onUpdateFirmware()
{
    // Held until this function returns, so the command, the wait and all the pieces form one
    // device operation.
    CDeviceOperation op(this, OP_UNIT_LONG);
    if (!op)
        return;
    QByteArray firmware;
    // Read before the upgrade command goes out: a missing or unreadable file then ends the update
    // with the unit still in normal operation.
    if (!read_firmware(LoaderFirmwarePath(m_cfg), firmware))
    {
        ZERE::AfxMessageBox(tr("Upgrade file error!"));
        return;
    }
    // If the command cannot be sent, the form has not yet taken its busy look, so there is nothing
    // to restore.
    if (!m_pUSB->send_free_sysex(UPGRADE_COMMAND, UPGRADE_COMMAND_LEN))
    {
        ZERE::AfxMessageBox(tr("Failed to enter upgrade mode!"));
        return;
    }
    update(true);
    // Gives the unit time to start its loader before the first request is awaited: 2000 ms for one
    // unit, 3000 ms for the other.
    ZERE::Sleep(m_cfg.dwUpgradeWaitMs);
    if (serve_firmware(firmware))
    {
        update(false);
        ZERE::AfxMessageBox(tr("Upgrade completed!"));
        return;
    }
    ZERE::AfxMessageBox(tr("Upgrade failed!"));
    update(false);
}

bool CAmpCabLoader::serve_firmware(const QByteArray& firmware)
{
    const quint64 size = quint64(firmware.size());
    const BYTE* bytes = reinterpret_cast<const BYTE*>(firmware.constData());
    // Counts distinct bytes rather than bytes sent. For a 1000-byte file, pieces [0,600) and
    // [400,1000) complete it although 1200 bytes went out.
    CUpgradeCoverage served(size);
    while (!served.IsComplete())
    {
        EFlashType area = FLASH_TYPE_SYSTEM;
        DWORD addr = 0;
        UINT len = 0;
        // Fills in area, addr and len; the answer goes back with the same area and address.
        // Without a request the loop ends in failure, as the unit decides what comes next.
        if (!m_pUSB->getLRequest(area, addr, len))
        {
            qCDebug(lcEditor) << __FILE__ << __LINE__ << "no request while" << served.Remaining()
                              << "bytes remain";
            return false;
        }
        // Never answered from beyond the file, nor cut short: the device
        // would take whatever came as its firmware.
        const EUpgradeSlice slice = CheckUpgradeRequest(size, addr, len);
        // Past this check addr + len lies within the file, which the pointer arithmetic below
        // relies on.
        if (slice != UPGRADE_SLICE_OK)
        {
            qCDebug(lcEditor) << __FILE__ << __LINE__ << "request refused:" << addr << len << "of" << size
                              << "bytes, reason" << int(slice);
            return false;
        }
        // A piece that did not go out does not count as served: the device
        // asks for it again or stops asking.
        if (m_pUSB->sendDataToLDevice(area, bytes + addr, addr, len))
            served.Serve(addr, len);
    }
    // Reached once every byte has been sent at least once, or straight away for an empty file.
    return true;
}

// ---- the two units -------------------------------------------------------------------

KT40::KT40(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CAmpCabLoader(usb, KT40_CONFIG, parent, flags)
{
}

Quillo::Quillo(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CAmpCabLoader(usb, QUILLO_CONFIG, parent, flags)
{
}
