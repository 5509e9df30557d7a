/*
 * Ties the form's file list and two buttons to the unit's edit buffer. Opening files only fills
 * the list; clicking a row builds that file's image and sends it. The import button transfers no
 * amp data: it has the device store what its edit buffer already holds, so the click comes first.
 */
#include "UI/Dialog/Tornel/Tornel.h"

#include "UI/Dialog/IRBox/Data/DataAreaCommands.h"
#include "UI/Dialog/Tornel/Data/AmpDataFile.h"

#include <QListWidgetItem>

namespace
{
const CAmpUnitEditor::SFileChoice AMP_FILES = {AMP_FILE_CAPTION, AMP_FILE_FILTER_TORNEL, AMP_FILE_DIR_KEY};
} // namespace

Tornel::Tornel(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags) : CAmpUnitEditor(usb, parent, flags)
{
    m_ui.setupUi(this);
    // Needs the buttons setupUi created, since it shrinks captions too wide for them.
    init_unit_window(m_ui.progressBar, false);
    init_event_slot();
}

Tornel::~Tornel() = default;

void Tornel::init_event_slot()
{
    connect(m_ui.m_openAmpFile, &QPushButton::clicked, this, [this] { onOpenAmpFile(); });
    // itemClicked also fires for the row already current, so clicking it again resends the file.
    connect(m_ui.m_lstPath, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onListenAmpFile(item); });
    connect(m_ui.m_importAmpData, &QPushButton::clicked, this, [this] { onImportAmpData(); });
}

bool Tornel::refresh()
{
    return write_refresh(AMP_REFRESH_VALUE);
}

void Tornel::onOpenAmpFile()
{
    // A cancelled dialog empties the list of opened files; the list widget
    // keeps what it showed.
    m_lstAmpPaths = choose_files(AMP_FILES, m_ui.m_lstPath);
}

void Tornel::onListenAmpFile(QListWidgetItem* item)
{
    send_clicked(item,
                 [this](const QString& path)
                 {
                     // A file that fails to load leaves the edit buffer untouched, and a failed
                     // write skips the refresh.
                     QByteArray image;
                     // The refresh's own failure goes unreported: the image is
                     // on the device.
                     if (load_amp_file(path, AMP_FORM_IMAGE, image) && write_edit_buffer(image))
                         refresh();
                 });
}

void Tornel::onImportAmpData()
{
    if (m_lstAmpPaths.isEmpty())
    {
        say_select_amp_first();
        return;
    }
    // Held until the function returns, so the status polling in store_slot runs within this
    // operation.
    CDeviceOperation op(this, OP_UNIT_LONG);
    if (!op)
        return;
    store_slot(AmpSlotStoreAddr(m_ui.m_selectIndex->currentIndex()));
}
