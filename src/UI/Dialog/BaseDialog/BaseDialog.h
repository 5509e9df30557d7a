#pragma once

#include <QDialog>
#include <QString>

#include <functional>

// The base of every device editor: the launcher holds whichever editor is
// open through it and tells it when the device link is lost or regained.
class BaseDialog : public QDialog
{
    Q_OBJECT

  public:
    BaseDialog(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    // 1: the link has just been opened for a device; 0: the open link was lost.
    virtual void OnDeviceConnectStatusChanged(int status);

    // Restores a device area from the factory file "bin/<stem>.bin" of the
    // resource folder: confirms, reads length bytes into buffer, runs writer
    // and reports the outcome. A file shorter than length is refused before
    // anything is written.
    void ResetFactory(QString stem, char* buffer, int length, std::function<bool()> writer, QString question,
                      QString done);
};
