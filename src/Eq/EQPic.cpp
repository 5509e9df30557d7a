#include "Eq/EQPic.h"

#include "CustomControl/GlobalData.h"
#include "Eq/eq_resp.h"

#include <QColor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int kBandCount = 5;
const int kSectionCount = kBandCount + 4; // HP, LS, bands, HS, LP
const int kHighPass = 0;
const int kLowShelf = 1;
const int kFirstBand = 2;
const int kHighShelf = 7;
const int kLowPass = 8;

const int kRowCount = 30; // grid rows; row 15 is 0 dB, one row per dB
const int kZeroDbRow = 15;
const int kTopGainRow = 3;       // +12 dB
const int kBottomGainRow = 27;   // -12 dB
const int kCurveFs = 48000;      // the device's sample rate
const double kGridSpan = 2400.0; // the curve's columns span 10 Hz .. 24 kHz
const int kInitialPoints = 1060; // until the first layout sets the plot width
const int kMinGain = -120;       // dB x 10
const int kMaxGain = 120;
const int kMinDragHz = 30;
const int kMaxDragHz = 18000;
const int kBlockSize = 14;
const int kBlockHalf = 7;
const int kLabelGap = 5; // baseline of a handle's label above its square

// Frame and plot placement inside the widget.
const int kFrameMargin = 5;
const int kPlotLeft = 20;
const int kPlotTop = 20;
const int kPlotSpareWidth = 80;  // room right of the plot for the dB labels
const int kPlotSpareHeight = 65; // room below the plot for the Hz labels
const int kMajorTick = 15;
const int kMinorTick = 6;
const int kDbLabelDx = 21;
const int kDbLabelDy = 3;
const int kHzLabelDy = 30;

const QColor kFrameFill(60, 60, 60);
const QColor kMinorLine(12, 58, 46);
const QColor kMajorLine(25, 117, 92);
const QColor kAccent(51, 234, 184);

const int kGridHz[] = {20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,   600,
                       700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 18000};
const int kMajorGridHz[] = {30, 100, 1000, 10000};

struct SHzLabel
{
    int hz;
    const char* text;
};
const SHzLabel kHzLabels[] = {
    {30, "30"},   {40, "40"},   {70, "70"},   {100, "100"}, {200, "200"},   {400, "400"},   {700, "700"},
    {1000, "1K"}, {2000, "2K"}, {4000, "4K"}, {7000, "7K"}, {10000, "10K"}, {18000, "18K"},
};
const char* const kDbLabels[] = {"dB", "12", "9", "6", "3", "0", "-3", "-6", "-9", "-12"};

// Rounds to the nearest int, keeping non-finite and huge values inside the
// int range (converting them would be undefined).
int roundBounded(double v)
{
    const double kLimit = 1.0e6; // far outside any widget or gain, well inside int
    if (!(v > -kLimit))
        v = -kLimit; // also NaN
    if (v > kLimit)
        v = kLimit;
    return static_cast<int>(std::lround(v));
}
} // namespace

EQPic::EQPic(QWidget* parent)
    : QWidget(parent), m_pOwnEnable(new uint8_t[kSectionCount]), m_pOwnQ(new uint8_t[kBandCount]),
      m_pOwnGain(new int8_t[kBandCount]), m_pOwnFreq(new uint16_t[kBandCount]), m_nRowPitch(1),
      m_nPoints(kInitialPoints), m_dDbScale(0.1), m_nZeroDbY(0), m_bDragging(false), m_nSelected(-1),
      m_wPressHz(0), m_chPressDb(0), m_bLayoutDone(false)
{
    // A flat, switched-off EQ with the sections spread over the range, as the
    // box editor's "Reset EQ" leaves it.
    static const uint16_t kOwnBandHz[kBandCount] = {100, 400, 1000, 2000, 4000};
    const uint8_t kOwnQx10 = 5;
    const uint16_t kOwnLowShelfHz = 80;
    const uint16_t kOwnHighShelfHz = 12000;
    std::memset(m_pOwnEnable, 0, kSectionCount);
    for (int i = 0; i < kBandCount; ++i)
    {
        m_pOwnQ[i] = kOwnQx10;
        m_pOwnGain[i] = 0;
        m_pOwnFreq[i] = kOwnBandHz[i];
    }
    m_para.enable = m_pOwnEnable;
    m_para.q = m_pOwnQ;
    m_para.gain = m_pOwnGain;
    m_para.freq = m_pOwnFreq;
    m_para.ls_gain = 0;
    m_para.hs_gain = 0;
    m_para.ls_freq = kOwnLowShelfHz;
    m_para.hs_freq = kOwnHighShelfHz;
    m_para.lp_freq = kMaxDragHz;
    m_para.hp_freq = kMinDragHz;
}

EQPic::~EQPic()
{
    delete[] m_pOwnEnable;
    delete[] m_pOwnQ;
    delete[] m_pOwnGain;
    delete[] m_pOwnFreq;
}

void EQPic::setEQ(t_eq_para para)
{
    if (!para.enable)
        para.enable = m_pOwnEnable;
    if (!para.q)
        para.q = m_pOwnQ;
    if (!para.gain)
        para.gain = m_pOwnGain;
    if (!para.freq)
        para.freq = m_pOwnFreq;
    m_para = para;
    if (!m_bLayoutDone)
        return;
    // The owner may hand over other arrays than last time.
    for (DragBlock& block : m_lstDragBlock)
        bindFields(block.type, block.pHz, block.pDb);
    setEQLine();
    updateAllDragBlock();
}

void EQPic::bindFields(int index, uint16_t*& pHz, int8_t*& pDb)
{
    switch (index)
    {
    case kHighPass:
        pHz = &m_para.hp_freq;
        pDb = nullptr;
        break;
    case kLowShelf:
        pHz = &m_para.ls_freq;
        pDb = &m_para.ls_gain;
        break;
    case kHighShelf:
        pHz = &m_para.hs_freq;
        pDb = &m_para.hs_gain;
        break;
    case kLowPass:
        pHz = &m_para.lp_freq;
        pDb = nullptr;
        break;
    default:
        pHz = &m_para.freq[index - kFirstBand];
        pDb = &m_para.gain[index - kFirstBand];
        break;
    }
}

void EQPic::setHzDb(uint16_t hz, int8_t db, int index)
{
    if (index < 0 || index >= kSectionCount)
        return;
    uint16_t* pHz = nullptr;
    int8_t* pDb = nullptr;
    bindFields(index, pHz, pDb);
    *pHz = hz;
    if (pDb)
        *pDb = db;
    if (!m_bLayoutDone || index >= m_lstDragBlock.size())
        return;
    DragBlock& block = m_lstDragBlock[index];
    setCoord(block, HzToX(hz), block.hasDb ? dbToY(db) : 0, false);
    update();
}

int EQPic::HzToX(uint16_t hz) const
{
    return m_rectPlot.left() + getPxByHz(hz) - kBlockHalf;
}

int EQPic::dbToY(int8_t db) const
{
    return yOfGain(db) - kBlockHalf;
}

int EQPic::yOfGain(int gainX10) const
{
    return roundBounded(m_nZeroDbY - gainX10 * m_dDbScale);
}

QRect EQPic::dragBlockRect(int index) const
{
    if (index < 0 || index >= m_lstDragBlock.size())
        return QRect();
    return m_lstDragBlock[index].rect;
}

// Column of a frequency, unrounded: column i of the plot is the engine's grid
// point i, 10 * r^i Hz with r = 2400^(1/P).
double EQPic::columnOfHz(double hz) const
{
    if (m_nPoints < 1)
        return 0.0;
    const double kLowestHz = 1.0; // log of 0 Hz is undefined
    hz = std::max(hz, kLowestHz);
    return (std::log(hz) - std::log(10.0)) / (std::log(kGridSpan) / m_nPoints);
}

// The column nearest to a frequency.
int EQPic::getPxByHz(double hz) const
{
    return roundBounded(columnOfHz(hz));
}

// Frequency of a column, rounded to the nearest Hz.
uint16_t EQPic::getHzByPx(int px) const
{
    if (m_nPoints < 1)
        return 0;
    double hz = 10.0 * std::pow(kGridSpan, static_cast<double>(px) / m_nPoints);
    const double kMaxHz = 65535.0;
    if (!(hz >= 0.0))
        hz = 0.0;
    if (hz > kMaxHz)
        hz = kMaxHz;
    return static_cast<uint16_t>(std::lround(hz));
}

void EQPic::resizeEvent(QResizeEvent* event)
{
    m_size = event->size();
    updateView();
    QWidget::resizeEvent(event);
}

void EQPic::updateView()
{
    const int W = m_size.width();
    const int H = m_size.height();
    m_rectFrame = QRect(kFrameMargin, kFrameMargin, W - kFrameMargin, H - kFrameMargin);
    // A widget too small for the scale still gets one pixel per row and
    // column, so nothing below divides by zero.
    const int p = std::max(1, (H - kPlotSpareHeight) / (kRowCount - 1));
    m_nRowPitch = p;
    m_rectPlot = QRect(kPlotLeft, kPlotTop, std::max(1, W - kPlotSpareWidth), kRowCount * p);
    m_nPoints = m_rectPlot.width();

    const int left = m_rectPlot.left();
    const int top = m_rectPlot.top();
    // Edges as drawn by the outline (drawRect strokes left .. left + width).
    const int right = left + m_rectPlot.width();
    const int bottom = top + m_rectPlot.height();
    m_nZeroDbY = top + kZeroDbRow * p;

    m_lstMinorHLine.clear();
    m_lstMajorHLine.clear();
    m_lstMinorVLine.clear();
    m_lstMajorVLine.clear();
    m_lstRightTick.clear();
    m_lstBottomTick.clear();
    m_lstDbLabel.clear();
    m_lstHzLabel.clear();

    m_lineZeroDb = QLine(left, m_nZeroDbY, right, m_nZeroDbY);
    for (int row = 1; row < kRowCount; ++row)
    {
        if (row == kZeroDbRow)
            continue;
        const int y = top + row * p;
        if (row % 3 == 0)
            m_lstMajorHLine.append(QLine(left, y, right, y));
        else
            m_lstMinorHLine.append(QLine(left, y, right, y));
    }
    for (int row = 0; row <= kRowCount; ++row)
    {
        const int y = top + row * p;
        const bool major = row % 3 == 0;
        m_lstRightTick.append(QLine(right, y, right + (major ? kMajorTick : kMinorTick), y));
    }
    for (int hz : kGridHz)
    {
        const int x = left + getPxByHz(hz);
        const bool major =
            std::find(std::begin(kMajorGridHz), std::end(kMajorGridHz), hz) != std::end(kMajorGridHz);
        (major ? m_lstMajorVLine : m_lstMinorVLine).append(QLine(x, top, x, bottom));
        m_lstBottomTick.append(QLine(x, bottom, x, bottom + (major ? kMajorTick : kMinorTick)));
    }

    // Positive gains read at the top, like the curve and the handles.
    const int dbLabelCount = static_cast<int>(sizeof(kDbLabels) / sizeof(kDbLabels[0]));
    for (int j = 0; j < dbLabelCount; ++j)
        m_lstDbLabel.append(
            {QPoint(right + kDbLabelDx, top + 3 * p * j + kDbLabelDy), QString(kDbLabels[j])});
    m_lstHzLabel.append({QPoint(left, bottom + kHzLabelDy), QStringLiteral("HZ")});
    for (const SHzLabel& label : kHzLabels)
        m_lstHzLabel.append({QPoint(left + getPxByHz(label.hz), bottom + kHzLabelDy), QString(label.text)});

    // The drag range takes in the columns of both limits, so a handle at
    // either stop reads exactly 30 Hz or 18 kHz.
    const int x1 = left + roundBounded(std::floor(columnOfHz(kMinDragHz)));
    const int x2 = left + roundBounded(std::ceil(columnOfHz(kMaxDragHz)));
    const int yTop = top + kTopGainRow * p;
    const int yBottom = top + kBottomGainRow * p;
    m_dDbScale = static_cast<double>(yBottom - yTop) / (kMaxGain - kMinGain);

    if (m_bDragging)
        releaseMouse();
    m_bDragging = false;
    m_nSelected = -1;
    m_lstDragBlock.clear();
    m_lstDragBlock.resize(kSectionCount);
    for (int i = 0; i < kSectionCount; ++i)
    {
        uint16_t* pHz = nullptr;
        int8_t* pDb = nullptr;
        bindFields(i, pHz, pDb);
        QString name;
        if (i == kHighPass)
            name = QStringLiteral("HP");
        else if (i == kLowShelf)
            name = QStringLiteral("LS");
        else if (i == kHighShelf)
            name = QStringLiteral("HS");
        else if (i == kLowPass)
            name = QStringLiteral("LP");
        else
            name = QString("%1").arg(i - kFirstBand + 1);
        if (pDb)
            initDragBlock(m_lstDragBlock[i], pHz, pDb, x1, x2, yTop, yBottom, name, i);
        else
            initDragBlock(m_lstDragBlock[i], pHz, x1, x2, m_nZeroDbY, m_nZeroDbY, name, i);
    }

    setEqPoint();
    setEQLine();
    update();
    m_bLayoutDone = true;
}

void EQPic::setEqPoint()
{
    m_lstEqPoint.resize(m_nPoints);
    for (int i = 0; i < m_nPoints; ++i)
        m_lstEqPoint[i] = QPoint(m_rectPlot.left() + i, m_nZeroDbY);
}

void EQPic::setEQLine()
{
    if (m_nPoints < 1)
        return;
    void* ctx = eq_resp_init(kBandCount, m_nPoints, kCurveFs);
    if (!ctx)
        return; // the curve keeps its previous points
    t_eq_resp_para* para = nullptr;
    eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_PARA, reinterpret_cast<unsigned long>(&para));
    std::memcpy(para->enable, m_para.enable, kSectionCount);
    para->ls_freq = m_para.ls_freq;
    para->ls_gain = m_para.ls_gain;
    para->hs_freq = m_para.hs_freq;
    para->hs_gain = m_para.hs_gain;
    para->lp_freq = m_para.lp_freq;
    para->hp_freq = m_para.hp_freq;
    for (int i = 0; i < kBandCount; ++i)
    {
        para->freq[i] = m_para.freq[i];
        para->q[i] = m_para.q[i];
        para->gain[i] = m_para.gain[i];
    }
    eq_response_ctrl(ctx, EQ_RESP_CTRL_UPDATE, 0);
    eq_resp_process(ctx);
    float* resp = nullptr;
    eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_RESP, reinterpret_cast<unsigned long>(&resp));
    // p pixels per dB, as for the labels and the handles.
    for (int i = 0; i < m_nPoints && i < m_lstEqPoint.size(); ++i)
        m_lstEqPoint[i].setY(roundBounded(m_nZeroDbY - static_cast<double>(resp[i]) * m_nRowPitch));
    eq_resp_deinit(ctx);
}

void EQPic::initDragBlock(DragBlock& block, uint16_t* pHz, int8_t* pDb, int xLow, int xHigh, int yLow,
                          int yHigh, const QString& name, int type)
{
    block.minX = xLow - kBlockHalf;
    block.maxX = xHigh - kBlockHalf;
    block.minY = yLow - kBlockHalf;
    block.maxY = yHigh - kBlockHalf;
    block.name = name;
    block.pHz = pHz;
    block.pDb = pDb;
    block.type = type;
    const int gain = block.hasDb && pDb ? *pDb : 0;
    setCoord(block, HzToX(*pHz), yOfGain(gain) - kBlockHalf, false);
}

void EQPic::initDragBlock(DragBlock& block, uint16_t* pHz, int xLow, int xHigh, int yLow, int yHigh,
                          const QString& name, int type)
{
    block.hasDb = false;
    initDragBlock(block, pHz, nullptr, xLow, xHigh, yLow, yHigh, name, type);
}

void EQPic::setCoord(DragBlock& block, int x, int y, bool recompute)
{
    x = std::min(std::max(x, block.minX), block.maxX);
    y = std::min(std::max(y, block.minY), block.maxY);
    block.rect = QRect(x, y, kBlockSize, kBlockSize);
    if (!recompute)
        return;

    // Values come from the square's centre, rounded. An axis on which the
    // square is back where the drag began keeps its value, so a click, or a
    // drag that returns, changes nothing.
    if (x == m_rectPress.x())
    {
        *block.pHz = m_wPressHz;
    }
    else
    {
        const int hz = getHzByPx(x + kBlockHalf - m_rectPlot.left());
        *block.pHz = static_cast<uint16_t>(std::min(std::max(hz, kMinDragHz), kMaxDragHz));
    }
    if (block.hasDb && block.pDb)
    {
        if (y == m_rectPress.y())
        {
            *block.pDb = m_chPressDb;
        }
        else
        {
            const double gain = (m_nZeroDbY - (y + kBlockHalf)) / m_dDbScale;
            const int clamped = std::min(std::max(roundBounded(gain), kMinGain), kMaxGain);
            *block.pDb = static_cast<int8_t>(clamped);
        }
    }
}

void EQPic::changeView(DragBlock& block, const QPoint& topLeft, bool recompute)
{
    setCoord(block, topLeft.x(), topLeft.y(), recompute);
    setEQLine();
    update();
}

void EQPic::updateAllDragBlock()
{
    for (DragBlock& block : m_lstDragBlock)
    {
        const int x = HzToX(*block.pHz);
        // High- and low-pass sit on the 0 dB line, where their y range puts them.
        const int y = block.hasDb && block.pDb ? yOfGain(*block.pDb) - kBlockHalf : 0;
        setCoord(block, x, y, false);
    }
    update();
}

void EQPic::mousePressEvent(QMouseEvent* event)
{
    if (m_bDragging)
        return;
    for (int i = 0; i < m_lstDragBlock.size(); ++i)
    {
        const DragBlock& block = m_lstDragBlock[i];
        if (!block.rect.contains(event->pos()))
            continue;
        m_nSelected = i;
        m_ptOffset = event->pos() - block.rect.topLeft();
        m_rectPress = block.rect;
        m_wPressHz = *block.pHz;
        m_chPressDb = block.hasDb && block.pDb ? *block.pDb : 0;
        m_bDragging = true;
        grabMouse();
        return;
    }
}

void EQPic::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging || m_nSelected < 0 || m_nSelected >= m_lstDragBlock.size())
        return;
    changeView(m_lstDragBlock[m_nSelected], event->pos() - m_ptOffset, true);
}

void EQPic::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    releaseMouse();
    if (m_nSelected < 0 || m_nSelected >= m_lstDragBlock.size())
        return;
    const DragBlock& block = m_lstDragBlock[m_nSelected];
    emit peakChange(*block.pHz, block.hasDb && block.pDb ? *block.pDb : 0, block.type);
}

void EQPic::drawHLLH(QPainter& painter, const DragBlock& block)
{
    painter.fillRect(block.rect, Qt::white);
    const int textWidth = painter.fontMetrics().horizontalAdvance(block.name);
    painter.drawText(QPoint(block.rect.x() + kBlockHalf - textWidth / 2, block.rect.top() - kLabelGap),
                     block.name);
}

void EQPic::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CGlobalData* global = CGlobalData::get_instance();

    painter.fillRect(m_rectFrame, kFrameFill);
    painter.fillRect(m_rectPlot, Qt::black);

    // One-pixel strokes are centred on the pixels; on the pixel edges the
    // antialiasing would smear every grid line over two rows at half strength.
    const QPointF kPixelCentre(0.5, 0.5);
    painter.translate(kPixelCentre);

    painter.setPen(*global->get_pen(kMinorLine, 1, Qt::SolidLine));
    painter.drawLines(m_lstMinorHLine);
    painter.drawLines(m_lstMinorVLine);

    painter.setPen(*global->get_pen(kMajorLine, 1, Qt::SolidLine));
    painter.drawLines(m_lstMajorHLine);
    painter.drawLines(m_lstMajorVLine);

    const QPen accent = *global->get_pen(kAccent, 1, Qt::SolidLine);
    painter.setPen(accent);
    painter.drawRect(m_rectFrame);
    painter.drawRect(m_rectPlot);
    painter.drawLine(m_lineZeroDb);
    painter.drawLines(m_lstRightTick);
    painter.drawLines(m_lstBottomTick);

    painter.resetTransform();
    const QFontMetrics metrics = painter.fontMetrics();
    for (const SLabel& label : m_lstHzLabel)
        painter.drawText(QPoint(label.pos.x() - metrics.horizontalAdvance(label.text) / 2, label.pos.y()),
                         label.text);
    for (const SLabel& label : m_lstDbLabel)
        painter.drawText(label.pos, label.text);

    // Points outside the plot are left out; their neighbours inside are joined.
    const int top = m_rectPlot.top();
    const int bottom = m_rectPlot.top() + m_rectPlot.height();
    QPolygon curve;
    curve.reserve(m_lstEqPoint.size());
    for (const QPoint& pt : m_lstEqPoint)
    {
        if (pt.y() > top && pt.y() < bottom)
            curve.append(pt);
    }
    painter.setPen(accent);
    painter.translate(kPixelCentre);
    painter.drawPolyline(curve);
    painter.resetTransform();

    painter.setPen(*global->get_pen(Qt::white, 1, Qt::SolidLine));
    for (const DragBlock& block : m_lstDragBlock)
        drawHLLH(painter, block);
}
