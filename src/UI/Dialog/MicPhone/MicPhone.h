#pragma once

#include "ui_MicPhone.h"

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/MicPhone/Data/MicSettings.h"

// The USB microphone's settings: treble, bass and monitor volume on three
// dials, USB loopback and monitoring on two switches. Every change is written
// at once, one byte at its own address; the settings are read again whenever
// the device comes back.
class MicPhone : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    MicPhone(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MicPhone() override;

    // Reads the settings and shows them; switches follow silently, a dial
    // that changes writes its new value back.
    void initView();
    void initEventSlot();
    void OnDeviceConnectStatusChanged(int status) override;

    Ui_MicPhone& form() { return m_ui; }
    const SMicSettings& settings() const { return m_sSettings; }

  public slots:
    void btnClick();
    void switchClick(bool on);
    void spinBoxChange(int value);
    void sdBoxChange(int value);
    void OnDialChanged(int value);
    void OnDialMoved(int value);

  private:
    static constexpr UINT NOT_A_BYTE = UINT(-1);

    BYTE* block() { return reinterpret_cast<BYTE*>(&m_sSettings); }
    // The settings byte a control shows, or NOT_A_BYTE.
    UINT byte_of(const QObject* control) const;
    // Writes byte k of the block at address k once the editor is idle.
    void write_byte(int k);
    bool sendDataToDevice(UINT addr, const BYTE* data, UINT len, QObject* progress);
    void show_settings();

    Ui_MicPhone m_ui;
    SMicSettings m_sSettings;
};
