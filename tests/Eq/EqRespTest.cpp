/*
 * Drives the EQ response engine through its C interface: a context is created, its parameter block
 * is edited in place, an update command makes the engine take over the parameters, and a process
 * call fills the response curve in dB. CEqContext owns the handle and wraps these calls. A changed
 * frequency, gain or Q needs the update before the process call, while an enable flag is expected
 * to work at the next process call. Expected curves come from a double-precision model in this
 * file; filters in series multiply, so their dB values are added.
 */
#include "Eq/eq_resp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace
{
const int BANDS = 5;
const int POINTS = 1070; // one point per plot column of the box editor's curve
const int FS = 48000;
// High-pass, low shelf, the peaking bands, high shelf and low-pass: 5 + 4 = 9 entries in the
// enable array.
const int SECTIONS = BANDS + 4;
// Positions in the enable array for a context with BANDS bands, so HS is 7 and LP is 8. Another
// band count shifts these two: with no bands the low-pass is section 3.
enum
{
    HP = 0,
    LS = 1,
    BAND1 = 2,
    HS = BANDS + 2,
    LP = BANDS + 3
};

// Owns one engine context for a test.
class CEqContext
{
  public:
    // Sizes the engine refuses leave the handle null without any error here, so a test that may
    // meet this checks get() before it reads through the pointers.
    explicit CEqContext(int bands = BANDS, int points = POINTS, int fs = FS)
        : m_ctx(eq_resp_init(bands, points, fs)), m_points(points)
    {
    }
    ~CEqContext() { eq_resp_deinit(m_ctx); }
    // A copy would give one handle to two destructors and end the context twice.
    CEqContext(const CEqContext&) = delete;
    CEqContext& operator=(const CEqContext&) = delete;

    void* get() const { return m_ctx; }
    // Points at the engine's own block, so writes through it are what the next update reads. Gain
    // and Q are in tenths: gain 120 is +12 dB, q 7 is Q 0.7.
    t_eq_resp_para* para() const { return fetch<t_eq_resp_para>(EQ_RESP_CTRL_GET_PARA); }
    const float* freq() const { return fetch<float>(EQ_RESP_CTRL_GET_FREQ); }
    const float* resp() const { return fetch<float>(EQ_RESP_CTRL_GET_RESP); }
    void update() const { eq_response_ctrl(m_ctx, EQ_RESP_CTRL_UPDATE, 0); }
    // Returns void because ASSERT_EQ needs that; a failure leaves compute() but the calling test
    // carries on.
    void compute() const
    {
        update();
        ASSERT_EQ(0, eq_resp_process(m_ctx));
    }
    // A snapshot to compare across runs, since resp() gives the engine's buffer, which a later
    // process call writes to.
    std::vector<float> respCopy() const { return std::vector<float>(resp(), resp() + m_points); }
    // Index of the grid point nearest to hz.
    int nearest(double hz) const
    {
        // Linear scan; the strict comparison keeps the lower index on a tie. With 1070 points,
        // neighbours are about 0.73 % apart, so for a frequency inside the grid the hit is within
        // 0.4 %. Tests at a single frequency allow a few hundredths of a dB for that.
        int best = 0;
        for (int i = 1; i < m_points; ++i)
        {
            if (std::fabs(freq()[i] - hz) < std::fabs(freq()[best] - hz))
                best = i;
        }
        return best;
    }
    void enableOnly(int section) const
    {
        // An index outside the range, such as -1, switches all sections off. Nine flags are
        // written, so the context must have BANDS bands.
        for (int j = 0; j < SECTIONS; ++j)
            para()->enable[j] = j == section ? 1 : 0;
    }

  private:
    // The engine stores a pointer at the address passed as the third argument. Nothing checks T
    // against cmd, so the accessors must pair them correctly. If the engine stores nothing, as
    // with a null context, the result is null.
    template <typename T> T* fetch(unsigned int cmd) const
    {
        T* p = nullptr;
        eq_response_ctrl(m_ctx, cmd, reinterpret_cast<unsigned long>(&p));
        return p;
    }

    void* m_ctx;
    int m_points;
};

// ---- An independent model: the same second-order sections, designed in
// double precision and evaluated as H(z) = B(z) / A(z) on z = e^{jw}.
struct SBiquad
{
    // Factors of 1, z^-1 and z^-2. They are not scaled to a[0] = 1, because a common factor
    // cancels in the quotient refDb takes.
    double b[3];
    double a[3];
};

const double PI = 3.14159265358979323846;
const double C = 1.4144272; // the sections' damping term

// The bilinear transform's K: 12000 Hz gives tan(pi / 4) = 1, and K grows without limit towards
// 24000 Hz. It uses FS, so the model fits contexts running at 48000 Hz.
double warpOf(double hz)
{
    return std::tan(PI * hz / FS);
}

// At 0 Hz the numerator sums to 0; at half the sample rate (z = -1) numerator and denominator are
// both 4, a gain of 1. At the cut-off the gain is 1 / C, or -3.01 dB.
SBiquad refHighPass(double hz)
{
    const double K = warpOf(hz), K2 = K * K;
    return {{1.0, -2.0, 1.0}, {1.0 + C * K + K2, 2.0 * (K2 - 1.0), 1.0 - C * K + K2}};
}

// The reverse of the high-pass: at 0 Hz both sums are 4 * K2, a gain of 1, and at half the sample
// rate the numerator vanishes.
SBiquad refLowPass(double hz)
{
    const double K = warpOf(hz), K2 = K * K;
    return {{K2, 2.0 * K2, K2}, {1.0 + C * K + K2, 2.0 * (K2 - 1.0), 1.0 - C * K + K2}};
}

// V is the square root of the linear gain. At 0 Hz the sums are 4 * V * K2 over 4 * K2 / V, so the
// gain is V * V: for +9 dB, V = 1.679 and V * V = 2.818, which is 9 dB. At half the sample rate
// both sums are 4, so 0 dB.
SBiquad refLowShelf(double hz, double db)
{
    const double K = warpOf(hz), K2 = K * K;
    const double V = std::pow(10.0, db / 40.0), sV = std::pow(10.0, db / 80.0);
    return {{V * K2 + C * K * sV + 1.0, 2.0 * (V * K2 - 1.0), V * K2 - C * K * sV + 1.0},
            {K2 / V + C * K / sV + 1.0, 2.0 * (K2 / V - 1.0), K2 / V - C * K / sV + 1.0}};
}

// Here both sums are 4 * V * K2 at 0 Hz, which gives 0 dB, and 4 * V * V over 4 at half the sample
// rate, which gives the full shelf gain.
SBiquad refHighShelf(double hz, double db)
{
    const double K = warpOf(hz), K2 = K * K;
    const double V = std::pow(10.0, db / 40.0), sV = std::pow(10.0, db / 80.0);
    return {{V * (C * K * sV + V + K2), 2.0 * V * (K2 - V), V * (V + K2 - C * K * sV)},
            {V * K2 + C * K * sV + 1.0, 2.0 * (V * K2 - 1.0), V * K2 - C * K * sV + 1.0}};
}

// At the centre frequency the S terms cancel and A * T over T remains, so the gain there is A
// whatever Q is.
SBiquad refPeak(double hz, double db, double Q)
{
    const double w = 2.0 * PI * hz / FS;
    const double A = std::pow(10.0, db / 20.0), S = std::sqrt(A);
    // T is the tangent of half the bandwidth and turns negative once hz / Q exceeds 24000. The
    // local C is the cosine of the centre frequency and hides the damping constant of the same
    // name.
    const double T = std::tan(w / Q / 2.0), C = std::cos(w);
    return {{A * T + S, -2.0 * S * C, S - A * T}, {S + T, -2.0 * S * C, S - T}};
}

// A numerator of 0 would give minus infinity. The high-pass and low-pass reach that at 0 Hz and
// 24000 Hz, both outside the 48 kHz grid.
double refDb(const SBiquad& s, double hz)
{
    const std::complex<double> zi = std::polar(1.0, -2.0 * PI * hz / FS); // z^-1
    const std::complex<double> num = s.b[0] + s.b[1] * zi + s.b[2] * zi * zi;
    const std::complex<double> den = s.a[0] + s.a[1] * zi + s.a[2] * zi * zi;
    return 20.0 * std::log10(std::abs(num / den));
}

// points must not exceed the context's own count, or the loop reads past the response array.
bool allFinite(const CEqContext& ctx, int points = POINTS)
{
    for (int i = 0; i < points; ++i)
    {
        if (!std::isfinite(ctx.resp()[i]))
            return false;
    }
    return true;
}
} // namespace

TEST(EqResp, DefaultsAreFlatInTheMidBandAndHalfPowerAtTheFilterCutOffs)
{
    CEqContext ctx;
    ASSERT_NE(nullptr, ctx.get());
    // No update first: a new context must already hold coefficients for its default parameters.
    ASSERT_EQ(0, eq_resp_process(ctx.get()));
    for (int i = 0; i < POINTS; ++i)
    {
        const float hz = ctx.freq()[i];
        if (hz >= 100.0f && hz <= 10000.0f)
        {
            ASSERT_NEAR(0.0, ctx.resp()[i], 0.01) << hz << " Hz";
        }
    }
    EXPECT_NEAR(-3.01, ctx.resp()[ctx.nearest(20.0)], 0.05);
    EXPECT_NEAR(-3.01, ctx.resp()[ctx.nearest(20000.0)], 0.05);
}

TEST(EqResp, GridIsLogarithmicFrom10HzToJustBelow24kHz)
{
    CEqContext ctx;
    const float* f = ctx.freq();
    EXPECT_EQ(10.0f, f[0]);
    // The grid is 10 * 2400^(i / POINTS), so one step is a factor of about 1.0073 and index
    // POINTS, one past the end, would be 24000 Hz.
    const double ratio = std::pow(2400.0, 1.0 / POINTS);
    for (int i = 1; i < POINTS; ++i)
        ASSERT_NEAR(ratio, f[i] / f[i - 1], 1e-6) << i;
    const double last = 10.0 * std::pow(2400.0, (POINTS - 1.0) / POINTS);
    EXPECT_NEAR(last, f[POINTS - 1], last * 1e-4); // single-precision steps drift a little
    EXPECT_LT(f[POINTS - 1], 24000.0f);
    // The last point is one step below 24000 Hz: 24000 / 1.0073 is about 23826.
    EXPECT_GT(f[POINTS - 1], 23800.0f);
}

TEST(EqResp, PeakingBandReachesItsGainAtTheNearestGridPoint)
{
    struct SCase
    {
        // gainX10 and qX10 go to the engine unchanged; 120 and 7 mean +12 dB and Q 0.7.
        int band, hz, gainX10, qX10;
    };
    // clang-format off
    const SCase cases[] = {
        {0, 1000, 120, 7}, // the +12 dB band of the box editor's scale
        {2, 250, -90, 20},
        {4, 5000, 60, 40},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        CEqContext ctx;
        ctx.para()->freq[c.band] = c.hz;
        ctx.para()->gain[c.band] = c.gainX10;
        ctx.para()->q[c.band] = c.qX10;
        ctx.compute();
        EXPECT_NEAR(c.gainX10 / 10.0, ctx.resp()[ctx.nearest(c.hz)], 0.05) << c.hz << " Hz";
    }
}

TEST(EqResp, DisabledHighPassLeavesNoRollOff)
{
    CEqContext ctx;
    ctx.compute();
    // A second-order high-pass at half its cut-off gives about -12.3 dB, well under this limit.
    EXPECT_LT(ctx.resp()[0], -6.0); // 10 Hz, an octave below the 20 Hz high-pass
    ctx.para()->enable[HP] = 0;
    // Processed without an update on purpose: the flag has to work on its own.
    ASSERT_EQ(0, eq_resp_process(ctx.get()));
    // Ends because the grid rises past 100 Hz long before its last point.
    for (int i = 0; ctx.freq()[i] < 100.0f; ++i)
        ASSERT_NEAR(0.0, ctx.resp()[i], 0.001) << ctx.freq()[i] << " Hz";
}

TEST(EqResp, ParametersTakeEffectOnlyAfterUpdate)
{
    CEqContext ctx;
    ctx.compute();
    const std::vector<float> before = ctx.respCopy();
    ctx.para()->gain[1] = 90;
    ctx.para()->freq[1] = 3000;
    ctx.para()->hp_freq = 200;
    ASSERT_EQ(0, eq_resp_process(ctx.get()));
    // Exact equality is meant: a process call without an update has to give the same floats again.
    EXPECT_EQ(before, ctx.respCopy());
    ctx.compute();
    // The high-pass, now at 200 Hz, takes about 0.0001 dB at 3000 Hz, so the band's 9 dB can be
    // read undisturbed.
    EXPECT_NEAR(9.0, ctx.resp()[ctx.nearest(3000)], 0.05);
}

// Each engine section against the independent model, over the whole grid.
TEST(EqResp, SectionsMatchBiquadsEvaluatedDirectly)
{
    struct SCase
    {
        std::string name;
        std::function<void(t_eq_resp_para*)> set; // enables and parameters
        // Must list the same filters that set enables, with gains in dB and plain Q, because the
        // expected curve is the sum over this list.
        std::vector<SBiquad> sections;
    };
    // clang-format off
    const std::vector<SCase> cases = {
        {"high-pass 120 Hz",
         [](t_eq_resp_para* p)
         {
             p->enable[HP] = 1;
             p->hp_freq = 120;
         },
         {refHighPass(120)}},
        {"low shelf 200 Hz +9 dB",
         [](t_eq_resp_para* p)
         {
             p->enable[LS] = 1;
             p->ls_freq = 200;
             p->ls_gain = 90;
         },
         {refLowShelf(200, 9.0)}},
        {"low shelf 80 Hz -12 dB",
         [](t_eq_resp_para* p)
         {
             p->enable[LS] = 1;
             p->ls_freq = 80;
             p->ls_gain = -120;
         },
         {refLowShelf(80, -12.0)}},
        {"band 3 at 2 kHz -6.5 dB Q 1.4",
         [](t_eq_resp_para* p)
         {
             // Flags are indexed by section, parameters by band: band index 2 is section BAND1 + 2
             // = 4.
             p->enable[BAND1 + 2] = 1;
             p->freq[2] = 2000;
             p->gain[2] = -65;
             p->q[2] = 14;
         },
         {refPeak(2000, -6.5, 1.4)}},
        {"band 5 at 300 Hz +12 dB Q 8",
         [](t_eq_resp_para* p)
         {
             p->enable[BAND1 + 4] = 1;
             p->freq[4] = 300;
             p->gain[4] = 120;
             p->q[4] = 80;
         },
         {refPeak(300, 12.0, 8.0)}},
        {"high shelf 6 kHz +6 dB",
         [](t_eq_resp_para* p)
         {
             p->enable[HS] = 1;
             p->hs_freq = 6000;
             p->hs_gain = 60;
         },
         {refHighShelf(6000, 6.0)}},
        {"high shelf 12 kHz -9.9 dB",
         [](t_eq_resp_para* p)
         {
             p->enable[HS] = 1;
             p->hs_freq = 12000;
             p->hs_gain = -99;
         },
         {refHighShelf(12000, -9.9)}},
        {"low-pass 5 kHz",
         [](t_eq_resp_para* p)
         {
             p->enable[LP] = 1;
             p->lp_freq = 5000;
         },
         {refLowPass(5000)}},
        {"all nine sections together",
         [](t_eq_resp_para* p)
         {
             for (int j = 0; j < SECTIONS; ++j)
                 p->enable[j] = 1;
             p->hp_freq = 40;
             p->ls_freq = 150;
             p->ls_gain = 30;
             const int hz[BANDS] = {250, 700, 1500, 3500, 9000};
             const int gain[BANDS] = {-40, 50, -120, 80, 20};
             const int q[BANDS] = {10, 25, 50, 7, 160};
             for (int i = 0; i < BANDS; ++i)
             {
                 p->freq[i] = hz[i];
                 p->gain[i] = gain[i];
                 p->q[i] = q[i];
             }
             p->hs_freq = 10000;
             p->hs_gain = -50;
             p->lp_freq = 15000;
         },
         {refHighPass(40), refLowShelf(150, 3.0), refPeak(250, -4.0, 1.0), refPeak(700, 5.0, 2.5),
          refPeak(1500, -12.0, 5.0), refPeak(3500, 8.0, 0.7), refPeak(9000, 2.0, 16.0),
          refHighShelf(10000, -5.0), refLowPass(15000)}},
    };
    // clang-format on
    const int STEP = 7; // about 150 points spread over the grid
    for (const SCase& c : cases)
    {
        CEqContext ctx;
        // Starts from silence so that a default high-pass or low-pass doesn't add to a case that
        // leaves it out.
        ctx.enableOnly(-1);
        c.set(ctx.para());
        ctx.compute();
        for (int i = 0; i < POINTS; i += STEP)
        {
            // The model is evaluated at the engine's own single-precision frequency, so drift in
            // the grid can't show up as a response error.
            const double hz = ctx.freq()[i];
            double expected = 0.0;
            for (const SBiquad& s : c.sections)
                expected += refDb(s, hz);
            ASSERT_NEAR(expected, ctx.resp()[i], 0.01) << c.name << " at " << hz << " Hz";
        }
    }
}

// Values from devices and preset files that no filter can use are clamped to
// the nearest usable one: the result equals that of the usable value.
TEST(EqResp, UnusableParametersActAsTheNearestUsableOnes)
{
    struct SCase
    {
        std::string name;
        std::function<void(t_eq_resp_para*)> bad;
        std::function<void(t_eq_resp_para*)> usable;
    };
    // clang-format off
    const std::vector<SCase> cases = {
        {"Q 0", [](t_eq_resp_para* p) { p->q[0] = 0, p->gain[0] = 60; },
         [](t_eq_resp_para* p) { p->q[0] = 1, p->gain[0] = 60; }},
        {"band at 0 Hz", [](t_eq_resp_para* p) { p->freq[1] = 0, p->gain[1] = -60; },
         [](t_eq_resp_para* p) { p->freq[1] = 1, p->gain[1] = -60; }},
        {"band at half the sample rate", [](t_eq_resp_para* p) { p->freq[2] = 24000, p->gain[2] = 90; },
         [](t_eq_resp_para* p) { p->freq[2] = 23999, p->gain[2] = 90; }},
        {"band far above half the sample rate",
         [](t_eq_resp_para* p) { p->freq[3] = 65535, p->gain[3] = 90; },
         [](t_eq_resp_para* p) { p->freq[3] = 23999, p->gain[3] = 90; }},
        {"high-pass at 0 Hz", [](t_eq_resp_para* p) { p->hp_freq = 0; },
         [](t_eq_resp_para* p) { p->hp_freq = 1; }},
        {"high-pass at 24 kHz", [](t_eq_resp_para* p) { p->hp_freq = 24000; },
         [](t_eq_resp_para* p) { p->hp_freq = 23999; }},
        {"low-pass at 0 Hz", [](t_eq_resp_para* p) { p->lp_freq = 0; },
         [](t_eq_resp_para* p) { p->lp_freq = 1; }},
        {"low-pass at 65535 Hz", [](t_eq_resp_para* p) { p->lp_freq = 65535; },
         [](t_eq_resp_para* p) { p->lp_freq = 23999; }},
        {"shelves at 0 Hz and 24 kHz",
         [](t_eq_resp_para* p) { p->ls_freq = 0, p->ls_gain = 50, p->hs_freq = 24000, p->hs_gain = -50; },
         [](t_eq_resp_para* p) { p->ls_freq = 1, p->ls_gain = 50, p->hs_freq = 23999, p->hs_gain = -50; }},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        // Both contexts keep their other defaults, so the value under test is the sole difference.
        // At 48 kHz the usable frequencies in the cases end at 1 and 23999 Hz, and the smallest q
        // is 1.
        CEqContext bad;
        c.bad(bad.para());
        bad.compute();
        CEqContext usable;
        c.usable(usable.para());
        usable.compute();
        // Comes first so that a NaN or infinity is reported as such, not as an odd difference.
        ASSERT_TRUE(allFinite(bad)) << c.name;
        for (int i = 0; i < POINTS; ++i)
            ASSERT_NEAR(usable.resp()[i], bad.resp()[i], 1e-4) << c.name << " at point " << i;
    }
}

TEST(EqResp, ExtremeSettingsGiveFiniteResponses)
{
    struct SCase
    {
        std::string name;
        int fs;
        std::function<void(t_eq_resp_para*)> set;
    };
    const std::vector<SCase> cases = {
        // Q 0.1 at 3.6 kHz: half the bandwidth is 3/4 pi, where a plain
        // design divides by zero.
        {"widest band at 3.6 kHz", FS, [](t_eq_resp_para* p) { p->q[0] = 1, p->freq[0] = 3600; }},
        {"every band at its widest", FS,
         [](t_eq_resp_para* p)
         {
             // Centres run from 3000 to 15000 Hz in steps of 3000, each with the clamped Q of 0.1
             // and +12.7 dB.
             for (int i = 0; i < BANDS; ++i)
                 p->q[i] = 0, p->freq[i] = static_cast<uint16_t>(3000 + 3000 * i), p->gain[i] = 127;
         }},
        {"lowest gains", FS,
         [](t_eq_resp_para* p)
         {
             for (int i = 0; i < BANDS; ++i)
                 p->gain[i] = -128;
             p->ls_gain = -128, p->hs_gain = -128;
         }},
        {"highest gains", FS,
         [](t_eq_resp_para* p)
         {
             for (int i = 0; i < BANDS; ++i)
                 p->gain[i] = 127;
             p->ls_gain = 127, p->hs_gain = 127;
         }},
        // The grid's first point lies on the Nyquist frequency, where the
        // low-pass has a zero: a magnitude of 0.
        {"sample rate 20 Hz", 20, [](t_eq_resp_para*) {}},
        {"sample rate 1 Hz", 1, [](t_eq_resp_para*) {}},
        {"everything at 0", FS,
         [](t_eq_resp_para* p)
         {
             for (int i = 0; i < BANDS; ++i)
                 p->q[i] = 0, p->freq[i] = 0;
             p->ls_freq = p->hs_freq = p->lp_freq = p->hp_freq = 0;
         }},
    };
    for (const SCase& c : cases)
    {
        // The sample rate may differ from FS here, so the model doesn't apply and finiteness is
        // what gets checked.
        CEqContext ctx(BANDS, POINTS, c.fs);
        ASSERT_NE(nullptr, ctx.get()) << c.name;
        c.set(ctx.para());
        ctx.compute();
        EXPECT_TRUE(allFinite(ctx)) << c.name;
    }
}

// Past a quarter turn of half its bandwidth (from 16.8 kHz at Q 0.7, from
// 12 kHz at Q 0.5) a band still follows its formula: the curve shows what the
// device makes of those coefficients, not a flat boost.
TEST(EqResp, BandPastAQuarterTurnFollowsItsFormula)
{
    struct SSpot
    {
        double hz, db;
    };
    struct SCase
    {
        std::string name;
        int hz, gainX10, qX10;
        std::vector<SSpot> spots; // values of the formula, worked out by hand
    };
    // clang-format off
    const std::vector<SCase> cases = {
        {"18 kHz +12 dB Q 0.7", 18000, 120, 7, {{100, 0.07}, {1000, 4.07}, {10000, 11.8}}},
        {"13 kHz +12 dB Q 0.5", 13000, 120, 5, {{13000, 12.0}}},
        {"18 kHz +6 dB Q 0.1", 18000, 60, 1, {{18000, 6.0}}},
        // Half the bandwidth is a quarter turn: the band is the plain gain its
        // formula tends to.
        {"16.8 kHz +12 dB Q 0.7", 16800, 120, 7, {{100, 12.0}, {1000, 12.0}, {10000, 12.0}}},
        // T = -1 = -S: the normalising factor 1 / (S + T) is infinite, and the
        // flat band is flat.
        {"3.6 kHz 0 dB Q 0.1", 3600, 0, 1, {{100, 0.0}, {3600, 0.0}, {20000, 0.0}}},
        {"3.6 kHz -9 dB Q 0.1", 3600, -90, 1, {}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SBiquad model = refPeak(c.hz, c.gainX10 / 10.0, c.qX10 / 10.0);
        // Hand-worked values pin the model itself, so a mistake shared by model and engine would
        // still show. The -9 dB case has none and rests on the grid comparison below.
        for (const SSpot& spot : c.spots)
            EXPECT_NEAR(spot.db, refDb(model, spot.hz), 0.01) << "the model at " << spot.hz << " Hz";

        CEqContext ctx;
        ctx.enableOnly(BAND1 + 1);
        ctx.para()->freq[1] = c.hz;
        ctx.para()->gain[1] = c.gainX10;
        ctx.para()->q[1] = c.qX10;
        ctx.compute();
        ASSERT_TRUE(allFinite(ctx));
        for (int i = 0; i < POINTS; i += 5)
            ASSERT_NEAR(refDb(model, ctx.freq()[i]), ctx.resp()[i], 0.01) << ctx.freq()[i] << " Hz";
        // The tolerance is wider than for the model because the nearest grid point can miss the
        // spot's frequency slightly.
        for (const SSpot& spot : c.spots)
            EXPECT_NEAR(spot.db, ctx.resp()[ctx.nearest(spot.hz)], 0.06) << spot.hz << " Hz";
    }
}

TEST(EqResp, ParameterSizesWrittenByACallerNeverResizeTheArrays)
{
    const int FEW_POINTS = 16;
    CEqContext ctx(BANDS, FEW_POINTS, FS);
    ctx.para()->n_points = 100000;
    ctx.para()->n_bands = 100;
    ctx.compute(); // would run past the arrays (AddressSanitizer) if the copies were used
    // The real count has to be passed, since the default of 1070 would read beyond these 16
    // values.
    EXPECT_TRUE(allFinite(ctx, FEW_POINTS));
}

TEST(EqResp, NullContextsAndUnusableSizes)
{
    EXPECT_EQ(-1, eq_resp_process(nullptr));
    float* out = nullptr;
    EXPECT_EQ(0, eq_response_ctrl(nullptr, EQ_RESP_CTRL_GET_RESP, reinterpret_cast<unsigned long>(&out)));
    EXPECT_EQ(nullptr, out);
    eq_resp_deinit(nullptr);

    // A negative band count is refused, but 0 is valid, as the last test shows.
    EXPECT_EQ(nullptr, eq_resp_init(-1, POINTS, FS));
    EXPECT_EQ(nullptr, eq_resp_init(BANDS, 0, FS));
    EXPECT_EQ(nullptr, eq_resp_init(BANDS, POINTS, 0));

    CEqContext ctx;
    // Holds a known non-null address, so any store by the unknown command 99 would be noticed.
    void* untouched = &ctx;
    EXPECT_EQ(0, eq_response_ctrl(ctx.get(), 99, reinterpret_cast<unsigned long>(&untouched)));
    EXPECT_EQ(&ctx, untouched);
    EXPECT_EQ(0, eq_response_ctrl(ctx.get(), EQ_RESP_CTRL_GET_PARA, 0)); // no place to store: ignored
}

TEST(EqResp, ContextWithoutPeakingBandsHasFourSections)
{
    CEqContext ctx(0, POINTS, FS);
    ASSERT_NE(nullptr, ctx.get());
    EXPECT_EQ(0, ctx.para()->n_bands);
    ctx.para()->enable[3] = 0; // the low-pass is section N + 3
    ctx.para()->hp_freq = 120;
    ctx.para()->ls_gain = 60;
    ctx.compute();
    for (int i = 0; i < POINTS; i += 50)
    {
        const double hz = ctx.freq()[i];
        // High-pass and low shelf suffice: the high shelf is still enabled but flat at its default
        // gain. The shelf frequency isn't set above, so 50 Hz is the expected default.
        ASSERT_NEAR(refDb(refHighPass(120), hz) + refDb(refLowShelf(50, 6.0), hz), ctx.resp()[i], 0.01) << hz;
    }
}
