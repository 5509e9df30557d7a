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
const int BAND_COUNT = 5;
const int SECTION_COUNT = BAND_COUNT + 4; // HP, LS, bands, HS, LP
const int HIGH_PASS = 0;
const int LOW_SHELF = 1;
const int FIRST_BAND = 2;
const int HIGH_SHELF = 7;
const int LOW_PASS = 8;

const int ROW_COUNT = 30; // grid rows; row 15 is 0 dB, one row per dB
const int ZERO_DB_ROW = 15;
const int TOP_GAIN_ROW = 3;      // +12 dB
const int BOTTOM_GAIN_ROW = 27;  // -12 dB
const int CURVE_FS = 48000;      // the device's sample rate
const double GRID_SPAN = 2400.0; // the curve's columns span 10 Hz .. 24 kHz
const int INITIAL_POINTS = 1060; // until the first layout sets the plot width
const int MIN_GAIN = -120;       // dB x 10
const int MAX_GAIN = 120;
const int MIN_DRAG_HZ = 30;
const int MAX_DRAG_HZ = 18000;
const int BLOCK_SIZE = 14;
const int BLOCK_HALF = 7;
const int LABEL_GAP = 5; // baseline of a handle's label above its square

// Frame and plot placement inside the widget.
const int FRAME_MARGIN = 5;
const int PLOT_LEFT = 20;
const int PLOT_TOP = 20;
const int PLOT_SPARE_WIDTH = 80;  // room right of the plot for the dB labels
const int PLOT_SPARE_HEIGHT = 65; // room below the plot for the Hz labels
const int MAJOR_TICK = 15;
const int MINOR_TICK = 6;
const int DB_LABEL_DX = 21;
const int DB_LABEL_DY = 3;
const int HZ_LABEL_DY = 30;

const QColor FRAME_FILL(60, 60, 60);
const QColor MINOR_LINE(12, 58, 46);
const QColor MAJOR_LINE(25, 117, 92);
const QColor ACCENT(51, 234, 184);

const int GRID_HZ[] = {20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,   600,
                       700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 18000};
const int MAJOR_GRID_HZ[] = {30, 100, 1000, 10000};

struct SHzLabel
{
    int hz;
    const char* text;
};
// clang-format off
const SHzLabel HZ_LABELS[] = {
    {30, "30"},   {40, "40"},   {70, "70"},   {100, "100"}, {200, "200"},   {400, "400"},   {700, "700"},
    {1000, "1K"}, {2000, "2K"}, {4000, "4K"}, {7000, "7K"}, {10000, "10K"}, {18000, "18K"},
};
// clang-format on
const char* const DB_LABELS[] = {"dB", "12", "9", "6", "3", "0", "-3", "-6", "-9", "-12"};

// Rounds to the nearest int, keeping non-finite and huge values inside the
// int range (converting them would be undefined).
int roundBounded(double v)
{
    const double LIMIT = 1.0e6; // far outside any widget or gain, well inside int
    if (!(v > -LIMIT))
        v = -LIMIT; // also NaN
    if (v > LIMIT)
        v = LIMIT;
    return static_cast<int>(std::lround(v));
}
} // namespace

EQPic::EQPic(QWidget* parent)
    : QWidget(parent), m_pOwnEnable(new uint8_t[SECTION_COUNT]), m_pOwnQ(new uint8_t[BAND_COUNT]),
      m_pOwnGain(new int8_t[BAND_COUNT]), m_pOwnFreq(new uint16_t[BAND_COUNT]), m_nRowPitch(1),
      m_nPoints(INITIAL_POINTS), m_dDbScale(0.1), m_nZeroDbY(0), m_bDragging(false), m_nSelected(-1),
      m_wPressHz(0), m_chPressDb(0), m_bLayoutDone(false)
{
    // A flat, switched-off EQ with the sections spread over the range, as the
    // box editor's "Reset EQ" leaves it.
    static const uint16_t OWN_BAND_HZ[BAND_COUNT] = {100, 400, 1000, 2000, 4000};
    const uint8_t OWN_QX10 = 5;
    const uint16_t OWN_LOW_SHELF_HZ = 80;
    const uint16_t OWN_HIGH_SHELF_HZ = 12000;
    std::memset(m_pOwnEnable, 0, SECTION_COUNT);
    for (int i = 0; i < BAND_COUNT; ++i)
    {
        m_pOwnQ[i] = OWN_QX10;
        m_pOwnGain[i] = 0;
        m_pOwnFreq[i] = OWN_BAND_HZ[i];
    }
    m_para.enable = m_pOwnEnable;
    m_para.q = m_pOwnQ;
    m_para.gain = m_pOwnGain;
    m_para.freq = m_pOwnFreq;
    m_para.ls_gain = 0;
    m_para.hs_gain = 0;
    m_para.ls_freq = OWN_LOW_SHELF_HZ;
    m_para.hs_freq = OWN_HIGH_SHELF_HZ;
    m_para.lp_freq = MAX_DRAG_HZ;
    m_para.hp_freq = MIN_DRAG_HZ;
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
    case HIGH_PASS:
        pHz = &m_para.hp_freq;
        pDb = nullptr;
        break;
    case LOW_SHELF:
        pHz = &m_para.ls_freq;
        pDb = &m_para.ls_gain;
        break;
    case HIGH_SHELF:
        pHz = &m_para.hs_freq;
        pDb = &m_para.hs_gain;
        break;
    case LOW_PASS:
        pHz = &m_para.lp_freq;
        pDb = nullptr;
        break;
    default:
        pHz = &m_para.freq[index - FIRST_BAND];
        pDb = &m_para.gain[index - FIRST_BAND];
        break;
    }
}

void EQPic::setHzDb(uint16_t hz, int8_t db, int index)
{
    if (index < 0 || index >= SECTION_COUNT)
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
    return m_rectPlot.left() + getPxByHz(hz) - BLOCK_HALF;
}

int EQPic::dbToY(int8_t db) const
{
    return yOfGain(db) - BLOCK_HALF;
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
    const double LOWEST_HZ = 1.0; // log of 0 Hz is undefined
    hz = std::max(hz, LOWEST_HZ);
    return (std::log(hz) - std::log(10.0)) / (std::log(GRID_SPAN) / m_nPoints);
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
    double hz = 10.0 * std::pow(GRID_SPAN, static_cast<double>(px) / m_nPoints);
    const double MAX_HZ = 65535.0;
    if (!(hz >= 0.0))
        hz = 0.0;
    if (hz > MAX_HZ)
        hz = MAX_HZ;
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
    m_rectFrame = QRect(FRAME_MARGIN, FRAME_MARGIN, W - FRAME_MARGIN, H - FRAME_MARGIN);
    // A widget too small for the scale still gets one pixel per row and
    // column, so nothing below divides by zero.
    const int p = std::max(1, (H - PLOT_SPARE_HEIGHT) / (ROW_COUNT - 1));
    m_nRowPitch = p;
    m_rectPlot = QRect(PLOT_LEFT, PLOT_TOP, std::max(1, W - PLOT_SPARE_WIDTH), ROW_COUNT * p);
    m_nPoints = m_rectPlot.width();

    const int left = m_rectPlot.left();
    const int top = m_rectPlot.top();
    // Edges as drawn by the outline (drawRect strokes left .. left + width).
    const int right = left + m_rectPlot.width();
    const int bottom = top + m_rectPlot.height();
    m_nZeroDbY = top + ZERO_DB_ROW * p;

    m_lstMinorHLine.clear();
    m_lstMajorHLine.clear();
    m_lstMinorVLine.clear();
    m_lstMajorVLine.clear();
    m_lstRightTick.clear();
    m_lstBottomTick.clear();
    m_lstDbLabel.clear();
    m_lstHzLabel.clear();

    m_lineZeroDb = QLine(left, m_nZeroDbY, right, m_nZeroDbY);
    for (int row = 1; row < ROW_COUNT; ++row)
    {
        if (row == ZERO_DB_ROW)
            continue;
        const int y = top + row * p;
        if (row % 3 == 0)
            m_lstMajorHLine.append(QLine(left, y, right, y));
        else
            m_lstMinorHLine.append(QLine(left, y, right, y));
    }
    for (int row = 0; row <= ROW_COUNT; ++row)
    {
        const int y = top + row * p;
        const bool major = row % 3 == 0;
        m_lstRightTick.append(QLine(right, y, right + (major ? MAJOR_TICK : MINOR_TICK), y));
    }
    for (int hz : GRID_HZ)
    {
        const int x = left + getPxByHz(hz);
        const bool major =
            std::find(std::begin(MAJOR_GRID_HZ), std::end(MAJOR_GRID_HZ), hz) != std::end(MAJOR_GRID_HZ);
        (major ? m_lstMajorVLine : m_lstMinorVLine).append(QLine(x, top, x, bottom));
        m_lstBottomTick.append(QLine(x, bottom, x, bottom + (major ? MAJOR_TICK : MINOR_TICK)));
    }

    // Positive gains read at the top, like the curve and the handles.
    const int dbLabelCount = static_cast<int>(sizeof(DB_LABELS) / sizeof(DB_LABELS[0]));
    for (int j = 0; j < dbLabelCount; ++j)
        m_lstDbLabel.append(
            {QPoint(right + DB_LABEL_DX, top + 3 * p * j + DB_LABEL_DY), QString(DB_LABELS[j])});
    m_lstHzLabel.append({QPoint(left, bottom + HZ_LABEL_DY), QStringLiteral("HZ")});
    for (const SHzLabel& label : HZ_LABELS)
        m_lstHzLabel.append({QPoint(left + getPxByHz(label.hz), bottom + HZ_LABEL_DY), QString(label.text)});

    // The drag range takes in the columns of both limits, so a handle at
    // either stop reads exactly 30 Hz or 18 kHz.
    const int x1 = left + roundBounded(std::floor(columnOfHz(MIN_DRAG_HZ)));
    const int x2 = left + roundBounded(std::ceil(columnOfHz(MAX_DRAG_HZ)));
    const int yTop = top + TOP_GAIN_ROW * p;
    const int yBottom = top + BOTTOM_GAIN_ROW * p;
    m_dDbScale = static_cast<double>(yBottom - yTop) / (MAX_GAIN - MIN_GAIN);

    if (m_bDragging)
        releaseMouse();
    m_bDragging = false;
    m_nSelected = -1;
    m_lstDragBlock.clear();
    m_lstDragBlock.resize(SECTION_COUNT);
    for (int i = 0; i < SECTION_COUNT; ++i)
    {
        uint16_t* pHz = nullptr;
        int8_t* pDb = nullptr;
        bindFields(i, pHz, pDb);
        QString name;
        if (i == HIGH_PASS)
            name = QStringLiteral("HP");
        else if (i == LOW_SHELF)
            name = QStringLiteral("LS");
        else if (i == HIGH_SHELF)
            name = QStringLiteral("HS");
        else if (i == LOW_PASS)
            name = QStringLiteral("LP");
        else
            name = QString("%1").arg(i - FIRST_BAND + 1);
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
    void* ctx = eq_resp_init(BAND_COUNT, m_nPoints, CURVE_FS);
    if (!ctx)
        return; // the curve keeps its previous points
    t_eq_resp_para* para = nullptr;
    eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_PARA, reinterpret_cast<unsigned long>(&para));
    std::memcpy(para->enable, m_para.enable, SECTION_COUNT);
    para->ls_freq = m_para.ls_freq;
    para->ls_gain = m_para.ls_gain;
    para->hs_freq = m_para.hs_freq;
    para->hs_gain = m_para.hs_gain;
    para->lp_freq = m_para.lp_freq;
    para->hp_freq = m_para.hp_freq;
    for (int i = 0; i < BAND_COUNT; ++i)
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
    block.minX = xLow - BLOCK_HALF;
    block.maxX = xHigh - BLOCK_HALF;
    block.minY = yLow - BLOCK_HALF;
    block.maxY = yHigh - BLOCK_HALF;
    block.name = name;
    block.pHz = pHz;
    block.pDb = pDb;
    block.type = type;
    const int gain = block.hasDb && pDb ? *pDb : 0;
    setCoord(block, HzToX(*pHz), yOfGain(gain) - BLOCK_HALF, false);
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
    block.rect = QRect(x, y, BLOCK_SIZE, BLOCK_SIZE);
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
        const int hz = getHzByPx(x + BLOCK_HALF - m_rectPlot.left());
        *block.pHz = static_cast<uint16_t>(std::min(std::max(hz, MIN_DRAG_HZ), MAX_DRAG_HZ));
    }
    if (block.hasDb && block.pDb)
    {
        if (y == m_rectPress.y())
        {
            *block.pDb = m_chPressDb;
        }
        else
        {
            const double gain = (m_nZeroDbY - (y + BLOCK_HALF)) / m_dDbScale;
            const int clamped = std::min(std::max(roundBounded(gain), MIN_GAIN), MAX_GAIN);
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
        const int y = block.hasDb && block.pDb ? yOfGain(*block.pDb) - BLOCK_HALF : 0;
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
    painter.drawText(QPoint(block.rect.x() + BLOCK_HALF - textWidth / 2, block.rect.top() - LABEL_GAP),
                     block.name);
}

void EQPic::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CGlobalData* global = CGlobalData::get_instance();

    painter.fillRect(m_rectFrame, FRAME_FILL);
    painter.fillRect(m_rectPlot, Qt::black);

    // One-pixel strokes are centred on the pixels; on the pixel edges the
    // antialiasing would smear every grid line over two rows at half strength.
    const QPointF PIXEL_CENTRE(0.5, 0.5);
    painter.translate(PIXEL_CENTRE);

    painter.setPen(*global->get_pen(MINOR_LINE, 1, Qt::SolidLine));
    painter.drawLines(m_lstMinorHLine);
    painter.drawLines(m_lstMinorVLine);

    painter.setPen(*global->get_pen(MAJOR_LINE, 1, Qt::SolidLine));
    painter.drawLines(m_lstMajorHLine);
    painter.drawLines(m_lstMajorVLine);

    const QPen accent = *global->get_pen(ACCENT, 1, Qt::SolidLine);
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
    painter.translate(PIXEL_CENTRE);
    painter.drawPolyline(curve);
    painter.resetTransform();

    painter.setPen(*global->get_pen(Qt::white, 1, Qt::SolidLine));
    for (const DragBlock& block : m_lstDragBlock)
        drawHLLH(painter, block);
}
