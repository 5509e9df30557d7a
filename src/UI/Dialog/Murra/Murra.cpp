#include "UI/Dialog/Murra/Murra.h"

#include "UI/Dialog/InputAscii/InputAsciiDialog.h"
#include "UI/Dialog/Murra/Data/MurraModel.h"

#include <QListWidgetItem>

#include <cstring>

namespace
{
const CAmpUnitEditor::SFileChoice IR_FILES = {IR_FILE_CAPTION, IR_FILE_FILTER, IR_FILE_DIR_KEY};
} // namespace

Murra::Murra(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags) : CAmpUnitEditor(usb, parent, flags)
{
    m_ui.setupUi(this);
    init_unit_window(m_ui.progressBar, true);
    init_event_slot();
    // No name until the first save; the level is the slider's.
    std::memset(&m_sCabHeader, 0, sizeof(m_sCabHeader));
    InitCabHeader(m_sCabHeader, MURRA_LENGTH_CODE);
    m_sCabHeader.level = BYTE(m_ui.m_sdLv->value());
}

Murra::~Murra() = default;

void Murra::init_event_slot()
{
    connect(m_ui.m_btnImportIr, &QPushButton::clicked, this, [this] { onOpenIrFiles(); });
    connect(m_ui.m_lstIRPath, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onIrItemClicked(item); });
    connect(m_ui.m_btnSaveIr, &QPushButton::clicked, this, [this] { onSaveCab(); });
    connect(m_ui.m_sdLv, &QSlider::valueChanged, this, [this](int value) { onCabLevelChanged(value); });
}

void Murra::onOpenIrFiles()
{
    choose_files(IR_FILES, m_ui.m_lstIRPath);
}

void Murra::onIrItemClicked(QListWidgetItem* item)
{
    send_clicked(item, [this](const QString& path)
                 { preview_cab(m_irUtils, path, m_sCabHeader, m_ui.IrFliePath, MURRA_REFRESH_VALUE); });
}

void Murra::onCabLevelChanged(int value)
{
    m_sCabHeader.level = BYTE(value);
}

void Murra::onSaveCab()
{
    InputAsciiDialog ask("", 0, QStringList(), nullptr);
    if (ask.exec() != QDialog::Accepted)
        return;
    // The name stays in the header and goes out with every later preview,
    // also when this save stops below.
    SetCabName(m_sCabHeader, ask.getInputText());
    if (m_ui.m_lstIRPath->selectedItems().isEmpty())
    {
        say_select_ir_first();
        return;
    }
    CDeviceOperation op(this, OP_UNIT_LONG);
    if (!op)
        return;
    const int slot = m_ui.m_selectCabIndex->currentIndex();
    // The unit stores its edit buffer; the name goes into it first.
    if (write_data(MURRA_NAME_ADDR, reinterpret_cast<const BYTE*>(m_sCabHeader.name), MURRA_NAME_LEN))
        store_slot(CabSlotStoreAddr(slot));
}
