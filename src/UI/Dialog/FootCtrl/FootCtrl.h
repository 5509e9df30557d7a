#pragma once

#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"
#include "UI/Dialog/FootCtrlCommon/FootEditorBase.h"

#include <memory>

class Ui_FootCtrl;

// The editor of the 4-switch MIDI foot controller: its whole configuration
// image, read once, shown in the form and written change by change.
class CFootCtrlDlg : public CFootEditorBase
{
    Q_OBJECT

  public:
    CFootCtrlDlg(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFootCtrlDlg() override;

    const SFootCtrlImage& image_data() const { return m_image; }

  public slots:
    void checkedMode() override;
    void checkedFootSwitch();
    void checkedFootSwitchType();

  protected:
    SFootBankPlace bank_place(EFootBank bank) const override;
    SFootBankPlace interface_place() const override;

  private:
    void init();
    void initEventSlot();
    void initDataByUSB();
    // The switch whose record the switch modes and banks edit (0..3).
    int current_switch() const;
    // The checked switch's mode: radio, help text and bank B.
    void show_switch_mode();
    void apply_panels();

    std::unique_ptr<Ui_FootCtrl> ui;
    SFootCtrlImage m_image;
};
