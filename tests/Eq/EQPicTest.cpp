#include "Eq/EQPic.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// The box editor's form: 1150 x 401 gives 11 pixels per row and per dB, a
// plot of 1070 x 330 at (20, 20), and one curve point per plot column.
const int WIDTH = 1150;
const int HEIGHT = 401;
const int LEFT = 20;
const int TOP = 20;
const int PITCH = 11;
const int COLUMNS = 1070;
const int ZERO_Y = TOP + 15 * PITCH;   // 0 dB line
const int TOP_Y = TOP + 3 * PITCH;     // +12 dB
const int BOTTOM_Y = TOP + 27 * PITCH; // -12 dB

// Column nearest to a frequency, and frequency of a column: column i is
// 10 * 2400^(i / 1070) Hz.
double exactColumnOf(double hz)
{
    return std::log(hz / 10.0) / std::log(2400.0) * COLUMNS;
}
int columnOf(double hz)
{
    return static_cast<int>(std::lround(exactColumnOf(hz)));
}
// Handles move between the columns that enclose 30 Hz and 18 kHz.
const int MIN_HANDLE_X = LEFT + static_cast<int>(std::floor(exactColumnOf(30)));
const int MAX_HANDLE_X = LEFT + static_cast<int>(std::ceil(exactColumnOf(18000)));
double hzOf(int column)
{
    return 10.0 * std::pow(2400.0, static_cast<double>(column) / COLUMNS);
}

struct SPeak
{
    uint16_t hz;
    int8_t db;
    int type;
};

class EQPicTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::fill(std::begin(enable), std::end(enable), 1);
        const uint16_t hz[5] = {100, 400, 1000, 2000, 4000};
        for (int i = 0; i < 5; ++i)
        {
            freq[i] = hz[i];
            q[i] = 7;
            gain[i] = 0;
        }
        para = makePara(enable, q, gain, freq);
        peaks.clear();
        pic.reset(new EQPic);
        QObject::connect(pic.get(), &EQPic::peakChange,
                         [this](uint16_t h, int8_t d, int t) {
                             peaks.push_back({h, d, t});
                         });
    }

    static t_eq_para makePara(uint8_t* e, uint8_t* qs, int8_t* gs, uint16_t* fs)
    {
        t_eq_para p;
        p.enable = e;
        p.q = qs;
        p.gain = gs;
        p.freq = fs;
        p.ls_gain = 0;
        p.hs_gain = 0;
        p.ls_freq = 80;
        p.hs_freq = 12000;
        p.lp_freq = 18000;
        p.hp_freq = 30;
        return p;
    }

    void showPic()
    {
        pic->setEQ(para);
        pic->resize(WIDTH, HEIGHT);
        pic->show();
    }

    void mouse(QEvent::Type type, const QPoint& pos)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(pic.get(), &event);
    }
    // Presses at `from`, moves in a few steps to `to`, optionally releases.
    void drag(const QPoint& from, const QPoint& to, bool release = true)
    {
        mouse(QEvent::MouseButtonPress, from);
        const int STEPS = 4;
        for (int s = 1; s <= STEPS; ++s)
            mouse(QEvent::MouseMove, from + (to - from) * s / STEPS);
        if (release)
            mouse(QEvent::MouseButtonRelease, to);
    }

    // The handle's own centre: its square's corner plus the 7-pixel half size
    // (QRect::center() would round a 14-pixel square down to +6).
    QPoint centreOf(int type) const { return pic->dragBlockRect(type).topLeft() + QPoint(7, 7); }
    int curveYAt(int x) const
    {
        const QVector<QPoint>& pts = pic->curvePoints();
        return pts.at(x - LEFT).y();
    }

    uint8_t enable[9];
    uint8_t q[5];
    int8_t gain[5];
    uint16_t freq[5];
    t_eq_para para;
    std::unique_ptr<EQPic> pic;
    std::vector<SPeak> peaks;
};

// Saves a rendering when EQPIC_PNG_DIR names a folder, for a look by eye.
void savePng(EQPic* pic, const char* name)
{
    const QByteArray dir = qgetenv("EQPIC_PNG_DIR");
    if (!dir.isEmpty())
        pic->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}
} // namespace

TEST_F(EQPicTest, OwnersFormLaysOutPlotCurveAndHandles)
{
    gain[2] = 60;
    para.ls_gain = -45;
    para.hs_freq = 9000;
    para.hs_gain = 120;
    showPic();
    EXPECT_EQ(QRect(LEFT, TOP, COLUMNS, 30 * PITCH), pic->plotRect());
    const QVector<QPoint>& pts = pic->curvePoints();
    ASSERT_EQ(COLUMNS, pts.size());
    EXPECT_EQ(LEFT, pts.first().x());
    EXPECT_EQ(LEFT + COLUMNS - 1, pts.last().x());

    const std::vector<std::tuple<int, double, int>> handles = {
        // type, Hz, gain x 10 (high- and low-pass sit on the 0 dB line)
        {0, 30, 0},   {1, 80, -45}, {2, 100, 0},    {3, 400, 0},   {4, 1000, 60},
        {5, 2000, 0}, {6, 4000, 0}, {7, 9000, 120}, {8, 18000, 0},
    };
    for (const auto& h : handles)
    {
        const QRect r = pic->dragBlockRect(std::get<0>(h));
        EXPECT_EQ(QSize(14, 14), r.size());
        EXPECT_EQ(LEFT + columnOf(std::get<1>(h)), r.x() + 7) << "handle " << std::get<0>(h);
        EXPECT_EQ(ZERO_Y - std::lround(std::get<2>(h) * 1.1), r.y() + 7) << "handle " << std::get<0>(h);
    }
    EXPECT_EQ(TOP_Y, pic->dragBlockRect(7).y() + 7); // +12.0 dB on the top line of the scale
    savePng(pic.get(), "eqpic_bands.png");
}

TEST_F(EQPicTest, CurveOfABandAtPlus12PeaksAtItsHandle)
{
    gain[2] = 120;
    showPic();
    const QPoint handle = centreOf(4);
    ASSERT_EQ(TOP_Y, handle.y());
    int highest = HEIGHT;
    for (const QPoint& pt : pic->curvePoints())
        highest = std::min(highest, pt.y());
    EXPECT_EQ(handle.y(), highest);
    EXPECT_EQ(handle.y(), curveYAt(handle.x()));
}

TEST_F(EQPicTest, FlatEqDrawsOnTheZeroLine)
{
    std::fill(std::begin(enable), std::end(enable), 0);
    showPic();
    for (const QPoint& pt : pic->curvePoints())
        ASSERT_EQ(ZERO_Y, pt.y()) << pt.x();
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ(ZERO_Y, centreOf(type).y()) << type;

    const QImage img = pic->grab().toImage();
    const QColor accent(51, 234, 184);
    EXPECT_EQ(accent, img.pixelColor(LEFT + 800, ZERO_Y)) << "curve and 0 dB line";
    EXPECT_EQ(QColor(Qt::white), img.pixelColor(centreOf(3))) << "handle square";
    EXPECT_EQ(QColor(Qt::black), img.pixelColor(LEFT + 5, TOP + PITCH / 2)) << "plot background";
    EXPECT_EQ(QColor(60, 60, 60), img.pixelColor(10, 10)) << "frame";
    savePng(pic.get(), "eqpic_flat.png");
}

// Each row drags one handle from its centre so that the centre lands on
// `target` (or as near as its limits allow).
TEST_F(EQPicTest, DraggingWritesThePointsValuesAndReportsOnRelease)
{
    struct SCase
    {
        int type;
        QPoint target;
    };
    // clang-format off
    const SCase cases[] = {
        {4, QPoint(600, 120)},   // band 3, inside the plot
        {2, QPoint(2000, -100)}, // band 1 beyond the right and top: 18 kHz, +12.0 dB
        {6, QPoint(0, 1000)},    // band 5 beyond the left and bottom: 30 Hz, -12.0 dB
        {1, QPoint(300, 250)},   // low shelf
        {7, QPoint(900, 70)},    // high shelf
        {0, QPoint(150, 60)},    // high-pass: moves only sideways
        {8, QPoint(1000, 300)},  // low-pass
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SetUp();
        // Without the filters the curve at a band's handle shows that band alone.
        enable[0] = enable[8] = 0;
        showPic();
        const bool isBand = c.type >= 2 && c.type <= 6;
        const bool hasDb = c.type != 0 && c.type != 8;
        const int x = std::min(std::max(c.target.x(), MIN_HANDLE_X), MAX_HANDLE_X);
        const int y = hasDb ? std::min(std::max(c.target.y(), TOP_Y), BOTTOM_Y) : ZERO_Y;
        const uint16_t hz =
            static_cast<uint16_t>(std::min(std::max(std::lround(hzOf(x - LEFT)), 30L), 18000L));
        const int8_t db = static_cast<int8_t>(std::lround((ZERO_Y - y) / 1.1));

        drag(centreOf(c.type), c.target, false);
        EXPECT_TRUE(peaks.empty()) << "no report while moving, type " << c.type;
        EXPECT_EQ(QPoint(x, y), centreOf(c.type)) << c.type;
        if (isBand)
        {
            // The owner's arrays follow the drag, and so does the curve.
            EXPECT_EQ(hz, freq[c.type - 2]) << c.type;
            EXPECT_EQ(db, gain[c.type - 2]) << c.type;
            EXPECT_NEAR(y, curveYAt(x), 1) << c.type;
        }
        mouse(QEvent::MouseButtonRelease, c.target);
        ASSERT_EQ(1u, peaks.size()) << c.type;
        EXPECT_EQ(hz, peaks[0].hz) << c.type;
        EXPECT_EQ(hasDb ? db : 0, peaks[0].db) << c.type;
        EXPECT_EQ(c.type, peaks[0].type);
        if (!isBand)
        {
            const uint16_t untouched[5] = {100, 400, 1000, 2000, 4000};
            EXPECT_TRUE(std::equal(freq, freq + 5, untouched)) << c.type;
            EXPECT_TRUE(std::all_of(gain, gain + 5, [](int8_t g) { return g == 0; })) << c.type;
        }
    }
}

TEST_F(EQPicTest, FullGainRangeIsReachableAndNothingBeyond)
{
    showPic();
    drag(centreOf(3), QPoint(centreOf(3).x(), -500));
    EXPECT_EQ(120, gain[1]);
    drag(centreOf(3), QPoint(centreOf(3).x(), 5000));
    EXPECT_EQ(-120, gain[1]);
    drag(centreOf(3), QPoint(5000, centreOf(3).y()));
    EXPECT_EQ(18000, freq[1]);
    drag(centreOf(3), QPoint(-5000, centreOf(3).y()));
    EXPECT_EQ(30, freq[1]);
    EXPECT_EQ(4u, peaks.size());
}

// A click, or a drag that comes back, leaves every value as it was, whatever
// the values and wherever on the square the press lands.
TEST_F(EQPicTest, ClickOnAHandleChangesNothing)
{
    const uint16_t hz[5] = {123, 457, 1009, 2345, 7777};
    const int8_t db[5] = {-37, 11, 119, -119, 5};
    std::copy(hz, hz + 5, freq);
    std::copy(db, db + 5, gain);
    para.ls_freq = 61;
    para.ls_gain = 73;
    para.hs_freq = 15001;
    para.hs_gain = -1;
    para.hp_freq = 33;
    para.lp_freq = 17777;
    showPic();
    const SPeak expected[9] = {{33, 0, 0},      {61, 73, 1},  {123, -37, 2},  {457, 11, 3}, {1009, 119, 4},
                               {2345, -119, 5}, {7777, 5, 6}, {15001, -1, 7}, {17777, 0, 8}};
    const QPoint offsets[] = {QPoint(0, 0), QPoint(-7, -7), QPoint(6, 6), QPoint(-7, 6)};
    for (const QPoint& offset : offsets)
    {
        for (int type = 0; type < 9; ++type)
        {
            peaks.clear();
            const QPoint at = centreOf(type) + offset;
            mouse(QEvent::MouseButtonPress, at);
            mouse(QEvent::MouseMove, at);
            mouse(QEvent::MouseMove, at + QPoint(3, -2));
            mouse(QEvent::MouseMove, at);
            mouse(QEvent::MouseButtonRelease, at);
            ASSERT_EQ(1u, peaks.size()) << type;
            EXPECT_EQ(expected[type].hz, peaks[0].hz) << type;
            EXPECT_EQ(expected[type].db, peaks[0].db) << type;
            EXPECT_EQ(type, peaks[0].type);
        }
    }
    EXPECT_TRUE(std::equal(freq, freq + 5, hz));
    EXPECT_TRUE(std::equal(gain, gain + 5, db));
}

TEST_F(EQPicTest, OverlappingHandlesPickTheEarlierOne)
{
    freq[1] = freq[0] = 500;
    gain[1] = gain[0] = 30;
    showPic();
    ASSERT_EQ(centreOf(2), centreOf(3));
    drag(centreOf(2), centreOf(2) + QPoint(100, 0));
    ASSERT_EQ(1u, peaks.size());
    EXPECT_EQ(2, peaks[0].type);
    EXPECT_NE(500, freq[0]);
    EXPECT_EQ(500, freq[1]);
}

TEST_F(EQPicTest, PressBesideEveryHandleDoesNothing)
{
    showPic();
    const QPoint empty(LEFT + columnOf(250), TOP_Y + 20);
    drag(empty, empty + QPoint(40, 40));
    EXPECT_TRUE(peaks.empty());
    const uint16_t untouched[5] = {100, 400, 1000, 2000, 4000};
    EXPECT_TRUE(std::equal(freq, freq + 5, untouched));
}

TEST_F(EQPicTest, SetEQBeforeTheFirstLayoutOnlyStoresTheRecord)
{
    gain[4] = -90;
    pic->setEQ(para);
    EXPECT_TRUE(pic->curvePoints().isEmpty());
    EXPECT_TRUE(pic->dragBlockRect(6).isNull());
    pic->resize(WIDTH, HEIGHT);
    pic->show();
    EXPECT_EQ(QPoint(LEFT + columnOf(4000), ZERO_Y + 99), centreOf(6));
    EXPECT_EQ(ZERO_Y + 99, curveYAt(centreOf(6).x()));
}

TEST_F(EQPicTest, LaterSetEQWithOtherArraysIsDraggedThere)
{
    showPic();
    uint8_t enable2[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t q2[5] = {7, 7, 7, 7, 7};
    int8_t gain2[5] = {0, 0, 0, 0, 0};
    uint16_t freq2[5] = {150, 450, 1500, 2500, 4500};
    pic->setEQ(makePara(enable2, q2, gain2, freq2));
    EXPECT_EQ(LEFT + columnOf(1500), centreOf(4).x());
    drag(centreOf(4), centreOf(4) + QPoint(0, -33));
    EXPECT_EQ(30, gain2[2]);
    EXPECT_EQ(0, gain[2]);
    EXPECT_EQ(1500, freq2[2]);
}

// Values that devices and preset files may hold never turn into undefined
// pixels.
TEST_F(EQPicTest, UnusableValuesKeepCurveAndHandlesInRange)
{
    std::fill(std::begin(q), std::end(q), 0);
    const uint16_t hz[5] = {0, 24000, 65535, 1, 3600};
    const int8_t db[5] = {-128, 127, 127, -128, 0};
    std::copy(hz, hz + 5, freq);
    std::copy(db, db + 5, gain);
    para.ls_freq = 0;
    para.hs_freq = 65535;
    para.lp_freq = 0;
    para.hp_freq = 65535;
    para.ls_gain = 127;
    para.hs_gain = -128;
    showPic();
    const int MAX_OFFSET = 300 * PITCH; // the engine keeps responses within +-300 dB
    for (const QPoint& pt : pic->curvePoints())
        ASSERT_LE(std::abs(pt.y() - ZERO_Y), MAX_OFFSET) << pt.x();
    for (int type = 0; type < 9; ++type)
    {
        const QPoint c = centreOf(type);
        EXPECT_GE(c.x(), MIN_HANDLE_X) << type;
        EXPECT_LE(c.x(), MAX_HANDLE_X) << type;
        EXPECT_GE(c.y(), TOP_Y) << type;
        EXPECT_LE(c.y(), BOTTOM_Y) << type;
    }
    // Null arrays fall back to the widget's own; tiny sizes still lay out.
    t_eq_para empty = makePara(nullptr, nullptr, nullptr, nullptr);
    pic->setEQ(empty);
    pic->resize(30, 20);
    QApplication::processEvents();
    pic->grab();
    for (const QPoint& pt : pic->curvePoints())
        ASSERT_LE(std::abs(pt.y()), 10000);
}

// A response above the plot (here about +24 dB) is left out of the line,
// not drawn over the frame.
TEST_F(EQPicTest, CurveAboveThePlotIsLeftOut)
{
    freq[1] = freq[2] = 1000;
    gain[1] = gain[2] = 120;
    showPic();
    ASSERT_LT(curveYAt(LEFT + columnOf(1000)), TOP);
    const QImage img = pic->grab().toImage();
    const QColor frame(60, 60, 60);
    for (int y = 7; y < TOP - 1; ++y)
    {
        for (int x = LEFT; x <= LEFT + COLUMNS; ++x)
            ASSERT_EQ(frame, img.pixelColor(x, y)) << x << "," << y;
    }
    savePng(pic.get(), "eqpic_over.png");
}
