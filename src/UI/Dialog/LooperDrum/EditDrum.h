#pragma once

#include "ui_EditDrum.h"

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"

#include <QColor>
#include <QString>
#include <QVector>

class BlockProgress;

// The drum pattern editor: pattern 0 of the device's drum area as a grid of
// 32 steps by 16 instruments, each cell a level 0..15 written to the device
// as it changes, the steps beyond the pattern's bars greyed, and a play
// cursor running over the steps in use.
class EditDrum : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    // Drum area: a 512-byte header (byte k = bars of pattern k), then
    // pattern k at 512 × (k + 1), the level of instrument r at step s at
    // offset s × 16 + r.
    static constexpr EFlashType AREA = FLASH_TYPE_DRUM;
    static constexpr int HEADER_LEN = 512;
    static constexpr int STEPS_PER_BAR = 4;
    // The grid holds 8 bars; a larger header byte (0xFF of erased flash)
    // counts as 8.
    static constexpr int MAX_BARS = 8;

    EditDrum(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void initView();
    void initSlot();
    void initData();
    void loadDrum(int k);
    void updateView();
    void updateBeatNum(int);
    // Writes the level in data to the drum area at address; true when the
    // device acknowledged it.
    bool sendDataToDevice(unsigned char* data, unsigned int address);

    Ui_EditDrum& form() { return m_ui; }
    BlockProgress* block(int step, int instrument) const
    {
        return m_vecBlock[step * m_nInstrumentCount + instrument];
    }
    // Bars of the current pattern as the grid uses them.
    int bars() const;
    int play_step() const { return m_nPlayStep; }
    bool is_playing() const { return m_bPlaying; }
    int timer_id() const { return m_nTimerId; }
    unsigned char pattern_byte(int offset) const { return m_arrPattern[offset]; }

  public slots:
    void comboxChange() {}

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void cellChanged(int level, int index);
    void togglePlay();

    int m_nPatternSize = 512;
    int m_nStepCount = 32;
    int m_nInstrumentCount = 16;
    int m_nCurPattern = 0;
    unsigned char m_arrHeader[HEADER_LEN] = {};
    unsigned char m_arrPattern[512] = {};
    int m_nTimerId = 0;
    int m_nSpeed = 40;
    int m_nPlayStep = 0;
    bool m_bPlaying = false;
    QVector<BlockProgress*> m_vecBlock;
    QString m_arrInstrumentName[16];
    QColor m_colorEven{11, 244, 244};
    QColor m_colorOdd{244, 244, 2};
    Ui_EditDrum m_ui;
};
