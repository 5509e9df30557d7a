/*
 * Tells the user about a lost device link and restores a device area from a factory file. A
 * restore goes through confirmation, opening the file and filling the caller's buffer completely
 * before the writer runs, and the writer's result decides the final message.
 */
#include "UI/Dialog/BaseDialog/BaseDialog.h"

#include "ZERE/GeneralFunctions.h"

#include <QFile>

BaseDialog::BaseDialog(QWidget* parent, Qt::WindowFlags f) : QDialog(parent, f) {}

void BaseDialog::OnDeviceConnectStatusChanged(int status)
{
    if (status == 0)
        ZERE::AfxMessageBox(tr("Device Disconnection !"));
}

void BaseDialog::ResetFactory(QString stem, char* buffer, int length, std::function<bool()> writer, QString,
                              QString)
{
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Revert Config Tip",
                         "Continue to Config to factory setting ?", ZERE::BUTTON_YES | ZERE::BUTTON_NO,
                         ZERE::BUTTON_NONE) != ZERE::BUTTON_YES)
        return;

    const QString path = ZERE::GetAppDir() + QString("bin/%1.bin").arg(stem);
    QFile file;
    if (!ZERE::OpenFile(&file, path, QIODevice::ReadOnly, 1))
    {
        ZERE::AfxMessageBox(tr("Recovery failure! Configuration file loss!"));
        return;
    }
    // A short file would leave part of the buffer as it was and write a
    // mixed image to the device: refuse it before anything is written.
    const qint64 want = qMax(length, 0);
    // read() may deliver fewer bytes than asked for, so the loop continues behind the got bytes
    // already stored; end of file and a read error both end it.
    qint64 got = 0;
    while (got < want)
    {
        const qint64 n = file.read(buffer + got, want - got);
        if (n <= 0)
            break;
        got += n;
    }
    file.close();
    // The caller's buffer may already hold the first got bytes of the file at this point.
    if (got < want)
    {
        ZERE::AfxMessageBox(tr("Recovery failure! Configuration file loss!"));
        return;
    }

    if (writer())
        ZERE::AfxMessageBox(tr("Successful recovery"));
    else
        ZERE::AfxMessageBox(tr("Recovery failure!"));
}
