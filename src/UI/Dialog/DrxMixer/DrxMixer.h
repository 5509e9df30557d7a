#pragma once

#include "UI/Dialog/DrxMixer/Data/SurfaceImage.h"
#include "UI/Dialog/MidiDeviceEditor/MidiDeviceEditorBase.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <memory>

class CBindingTable;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextEdit;
class Ui_DrxMixer;

// The control surface's editor: eleven presets of eight knobs, eight
// sliders, eight tracks of four buttons and eleven global buttons. Selector
// buttons over the surface picture choose the control that each of the four
// panels edits in the current preset; every change is written at once.
class DrxMixer : public CMidiDeviceEditorBase
{
    Q_OBJECT

  public:
    // The form's size; a screen too small for it gets the form in a scroll
    // area (the base's fit_to_screen, called on construction).
    static constexpr QSize FORM_SIZE{1400, 1213};

    DrxMixer(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~DrxMixer() override;

    // True when a window of the form's size, with its frame, fits into the
    // screen's available area.
    static bool form_fits_screen(const QRect& available);

    const TSurfacePresets& usr() const { return m_usr; }
    int preset() const { return surface_current_preset(m_preset); }

  public slots:
    // The preset list and the DAW list; the fields' combos are bound.
    void comBoxChange(int index);
    // A SysEx text box changed.
    void txtChange();

  protected:
    void refill_widgets() override;
    void enable_editing(bool on) override;
    void poll() override;
    bool after_factory_restore() override;
    DWORD save_address() const override { return DWORD(preset()); }
    void on_button(QObject* button) override;

  private:
    // The widgets of the track-button panel or the global-button panel.
    struct SButtonPanel
    {
        CBindingTable* pTable;
        QComboBox* pMode;
        QLabel* pCap2;
        QComboBox* pChannel;
        QLabel* pCap3;
        QSpinBox* pValue1;
        QLabel* pName;
        QLabel* pCap4;
        QSpinBox* pValue2;
        QLabel* pCap5;
        QSpinBox* pValue3;
        QLabel* pSysCap;
        QTextEdit* pSysEx;
    };

    void initRange();
    void initEventSlot();
    void initView();

    void setPreset(unsigned char p);
    void presetChange();
    void setKnobData(int k);
    void setSliderData(int k);
    void setTrackButtonData(int track, int row);
    void setGlobButtonData(int k);
    void knobTypeChange();
    void sliderTypeChange();
    void trackButtonTypeChange() { button_view(m_track); }
    void globeButtonTypeChange() { button_view(m_globe); }

    void onKnobSelected(int k);
    void onSliderSelected(int k);
    void onTrackButtonSelected(int track, int row);
    void onGlobeButtonSelected(int k);

    void fill_button_panel(const SButtonPanel& panel, SButtonRecord& record);
    void button_view(const SButtonPanel& panel);
    SButtonRecord& track_record() { return m_usr[preset()].track[m_curTrack][m_curTrackButton]; }
    SButtonRecord& globe_record() { return m_usr[preset()].globe[m_curGlobe]; }

    void export_presets(const QString& title, const char* filter, const BYTE* data, qint64 size);
    void import_preset();

    std::unique_ptr<Ui_DrxMixer> ui;
    TSurfacePresets m_usr{};
    BYTE m_preset = 0;
    BYTE m_presetRead = 0;
    int m_curKnob = 0;
    int m_curSlider = 0;
    int m_curTrack = 0;
    int m_curTrackButton = 0;
    int m_curGlobe = 0;
    QList<QPushButton*> m_lstKnobBtn;
    QList<QPushButton*> m_lstSliderBtn;
    QList<QPushButton*> m_lstTrackBtn; // track i, row j at i * 4 + j
    QList<QPushButton*> m_lstGlobeBtn;
    CBindingTable* m_pKnobTable = nullptr;
    CBindingTable* m_pSliderTable = nullptr;
    SButtonPanel m_track{};
    SButtonPanel m_globe{};
};
