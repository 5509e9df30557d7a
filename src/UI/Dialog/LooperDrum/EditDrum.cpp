#include "UI/Dialog/LooperDrum/EditDrum.h"

#include "CustomControl/BlockProgress.h"
#include "ZERE/GeneralFunctions.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>

namespace
{
// clang-format off
const char* const INSTRUMENT_NAMES[] = {
    "Crash 01", "Crash 02", "Ride 01", "Ride 02", "Hihat open", "Hihat 01", "Hihat 02", "Snare 01",
    "Snare 02", "Snare 03", "Snare Side", "Tom 01", "Tom 02", "Tom 03", "Kick 01", "Kick 02",
};
// clang-format on
// Grid geometry: a block every 60 pixels, 50 wide, the first one right of
// the 150-pixel name labels, and 10 more pixels between bars.
constexpr int BLOCK_PITCH = 60;
constexpr int BLOCK_SIZE = 50;
constexpr int GRID_LEFT = 160;
constexpr int GRID_TOP = 10;
constexpr int BAR_GAP = 10;
constexpr int LABEL_WIDTH = 150;
// The bars combo box lists 2 to 8 bars from its first item on.
constexpr int FIRST_BARS_ITEM = 2;
// The step interval is 6000 / (speed / 4) ms: 600 ms at the speed of 40.
constexpr int INTERVAL_NUMERATOR = 6000;
} // namespace

EditDrum::EditDrum(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CDeviceEditorBase(usb, parent, flags)
{
    for (int r = 0; r < m_nInstrumentCount; ++r)
        m_arrInstrumentName[r] = INSTRUMENT_NAMES[r];
    m_ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(size());
    initView();
    initSlot();
    initData();
    m_ui.scrollArea->setWidgetResizable(true);
}

void EditDrum::initView()
{
    int gap = 0;
    for (int s = 0; s < m_nStepCount; ++s)
    {
        if (s > 0 && s % STEPS_PER_BAR == 0)
            gap += BAR_GAP;
        for (int r = 0; r < m_nInstrumentCount; ++r)
        {
            const QColor color = r % 2 == 0 ? m_colorEven : m_colorOdd;
            const int x = gap + BLOCK_PITCH * s + GRID_LEFT;
            const int y = BLOCK_PITCH * r + GRID_TOP;
            BlockProgress* block = new BlockProgress(m_ui.DrumBlockList);
            block->setColor(color);
            block->setGeometry(x, y, BLOCK_SIZE, BLOCK_SIZE);
            block->index = s * m_nInstrumentCount + r;
            m_vecBlock.append(block);
            connect(block, &BlockProgress::progressChange, this, &EditDrum::cellChanged);
            if (s == 0)
            {
                QLabel* label = new QLabel(m_arrInstrumentName[r], m_ui.DrumBlockList);
                label->setGeometry(x - LABEL_WIDTH, y, LABEL_WIDTH, BLOCK_SIZE);
                label->setAlignment(Qt::AlignCenter);
                label->setStyleSheet(QString("color:#%1").arg(color.rgba(), 0, 16));
            }
        }
    }
}

void EditDrum::initSlot()
{
    connect(m_ui.combox_s_v, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i)
            {
                for (BlockProgress* block : m_vecBlock)
                    block->setIsStep(i != 0);
            });
    connect(m_ui.combox_bars, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i)
            {
                m_arrHeader[m_nCurPattern] = static_cast<unsigned char>(i + FIRST_BARS_ITEM);
                updateView();
            });
    connect(m_ui.btn_play, &QPushButton::clicked, this, &EditDrum::togglePlay);
}

void EditDrum::initData()
{
    // A read that fails leaves zeros, not whatever the buffers held.
    std::memset(m_arrHeader, 0, sizeof(m_arrHeader));
    {
        CDeviceOperation op(this, OP_LIVE);
        if (op)
            m_pUSB->flash_read(AREA, 0, m_arrHeader, HEADER_LEN, nullptr);
    }
    loadDrum(0);
}

void EditDrum::loadDrum(int k)
{
    m_nCurPattern = k;
    std::memset(m_arrPattern, 0, sizeof(m_arrPattern));
    {
        CDeviceOperation op(this, OP_LIVE);
        if (op)
            m_pUSB->flash_read(AREA, DWORD(m_nPatternSize) * DWORD(k + 1), m_arrPattern, UINT(m_nPatternSize),
                               nullptr);
    }
    // The bars list names the pattern's bars where it has an item for them;
    // showing them changes nothing on the device.
    if (bars() >= FIRST_BARS_ITEM)
    {
        const QSignalBlocker blocker(m_ui.combox_bars);
        m_ui.combox_bars->setCurrentIndex(bars() - FIRST_BARS_ITEM);
    }
    updateView();
}

int EditDrum::bars() const
{
    return std::min<int>(m_arrHeader[m_nCurPattern], MAX_BARS);
}

void EditDrum::updateView()
{
    const int steps = STEPS_PER_BAR * bars();
    for (int s = 0; s < m_nStepCount; ++s)
        for (int r = 0; r < m_nInstrumentCount; ++r)
        {
            BlockProgress* b = block(s, r);
            b->setBan(s >= steps);
            b->setProgress(m_arrPattern[s * m_nInstrumentCount + r]);
        }
}

void EditDrum::updateBeatNum(int)
{
    updateView();
}

bool EditDrum::sendDataToDevice(unsigned char* data, unsigned int address)
{
    // A cell is one byte changed in place, neither erased nor verified, as
    // the value controls of the other editors write theirs: not a store().
    return m_pUSB->flash_write(AREA, address, data, 1, nullptr);
}

void EditDrum::cellChanged(int level, int index)
{
    if (index < 0 || index >= m_nPatternSize)
        return;
    // The block shows the device's level until the write has landed: a
    // refused or failed write leaves no level on screen that is not stored.
    m_vecBlock[index]->setProgress(m_arrPattern[index]);
    run_operation(
        OP_CHECK_DEVICE,
        [this, level, index]
        {
            unsigned char value = static_cast<unsigned char>(level);
            const unsigned int address =
                unsigned(m_nPatternSize) * unsigned(m_nCurPattern + 1) + unsigned(index);
            if (!sendDataToDevice(&value, address))
            {
                ZERE::AfxMessageBox(tr("Write data failed !"));
                return;
            }
            m_arrPattern[index] = value;
            m_vecBlock[index]->setProgress(level);
        },
        QString("cell %1").arg(index));
}

void EditDrum::togglePlay()
{
    if (!m_bPlaying)
        m_nTimerId = startTimer(INTERVAL_NUMERATOR / (m_nSpeed / STEPS_PER_BAR), Qt::CoarseTimer);
    else
        killTimer(m_nTimerId);
    m_bPlaying = !m_bPlaying;
}

void EditDrum::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId)
    {
        CDeviceEditorBase::timerEvent(event);
        return;
    }
    if (m_nPlayStep < 0 || m_nPlayStep >= m_nStepCount)
        m_nPlayStep = 0;
    const int shown = m_nPlayStep;
    for (int r = 0; r < m_nInstrumentCount; ++r)
        block(shown, r)->playAnimation();
    ++m_nPlayStep;
    if (shown >= STEPS_PER_BAR * bars() - 1)
        m_nPlayStep = 0;
}
