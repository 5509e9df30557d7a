#include "Eq/eq_resp.h"

#include <math.h>
#include <stdlib.h>

namespace
{
// 2*pi as the single-precision constant the device's designer uses.
const float TWO_PI = 6.2831855f;
// Damping of the high- and low-pass sections and of the shelves; this value
// (bit pattern 0x3FB50BF3) rather than sqrt(2) is what the device uses, so the
// drawn curve matches what it plays.
const float DAMPING = 1.4144272f;
// Parameters are stored in tenths (of a dB, of Q).
const float TENTH = 0.1f;
// The grid spans 10 Hz .. 10 * 2400 Hz = 24 kHz.
const float GRID_START_HZ = 10.0f;
const long double GRID_SPAN = 2400.0L;
// Lowest usable section frequency: 0 Hz would put a zero or pole on DC.
const int MIN_SECTION_HZ = 1;
// Q 0 would make the peaking bandwidth infinite.
const int MIN_QX10 = 1;
// A peaking band has no coefficients at two points: where half its bandwidth
// (w / Q / 2) is an odd quarter turn, so that its tangent T is infinite, and
// where S + T is 0, so that its normalising factor is. Within this relative
// distance of either the nearest point outside stands in; both limits are
// finite curves. Everywhere else the band follows its formula, also past a
// quarter turn: the curve shows what the device makes of the coefficients.
const double PEAK_SINGULAR_GUARD = 1e-9;
// Responses are kept finite: a zero of the response (e.g. a low-pass at the
// Nyquist frequency) or a pole on the unit circle gives these limits rather
// than -inf / +inf. Both lie far outside any drawn scale.
const double MIN_DB = -300.0;
const double MAX_DB = 300.0;

// Default parameters of a new context.
const int DEFAULT_BAND_HZ = 1000;
const int DEFAULT_BAND_QX10 = 7;
const int DEFAULT_LOW_SHELF_HZ = 50;
const int DEFAULT_HIGH_SHELF_HZ = 16000;
const int DEFAULT_LOW_PASS_HZ = 20000;
const int DEFAULT_HIGH_PASS_HZ = 20;

const int COEF_PER_SECTION = 5; // b0, b1, b2, a1, a2
const int FIXED_SECTIONS = 4;   // high-pass, low shelf, high shelf, low-pass
} // namespace

struct t_eq_resp
{
    float* coef;      // COEF_PER_SECTION per section, in section order
    float* freq_grid; // Hz
    float* resp_db;
    t_eq_resp_para para;
    // Sizes fixed at creation; the copies in `para` may be overwritten by a
    // caller and are never used to index the arrays.
    int n_points;
    int n_bands;
    int design_fs; // sample rate of the current coefficients
};

static int clamp_section_hz(int hz, int fs)
{
    const int maxHz = (fs - 1) / 2 > MIN_SECTION_HZ ? (fs - 1) / 2 : MIN_SECTION_HZ;
    if (hz < MIN_SECTION_HZ)
        return MIN_SECTION_HZ;
    return hz > maxHz ? maxHz : hz;
}

// Normalised angular frequency of a section, formed in single precision like
// the device does.
static float eq_omega(int hz, int fs)
{
    return (float)clamp_section_hz(hz, fs) * TWO_PI / (float)fs;
}

// The intermediate terms are kept in double and only the coefficients are
// rounded to float: a high-pass at 20 Hz has 1 + a1 + a2 of about 7e-6, so
// single-precision intermediates alone would move the curve near the cut-off
// by hundredths of a dB.
static void eq_store(float* out, double n, double b0, double b1, double b2, double a1, double a2)
{
    out[0] = (float)(b0 * n);
    out[1] = (float)(b1 * n);
    out[2] = (float)(b2 * n);
    out[3] = (float)(a1 * n);
    out[4] = (float)(a2 * n);
}

static void eq_design_hp(float* out, int hz, int fs)
{
    const double K = tan((double)(eq_omega(hz, fs) * 0.5f));
    const double K2 = K * K;
    const double n = 1.0 / (1.0 + DAMPING * K + K2);
    eq_store(out, n, 1.0, -2.0, 1.0, 2.0 * (K2 - 1.0), 1.0 - DAMPING * K + K2);
}

static void eq_design_lp(float* out, int hz, int fs)
{
    const double K = tan((double)(eq_omega(hz, fs) * 0.5f));
    const double K2 = K * K;
    const double n = 1.0 / (1.0 + DAMPING * K + K2);
    eq_store(out, n, K2, 2.0 * K2, K2, 2.0 * (K2 - 1.0), 1.0 - DAMPING * K + K2);
}

struct t_shelf_terms
{
    double K, K2, V, sqV;
};

// gainDb arrives as tenths x 0.1f; A = 10^(gain / 20), V = sqrt(A).
static t_shelf_terms eq_shelf_terms(int hz, float gainDb, int fs)
{
    t_shelf_terms t;
    t.K = tan((double)(eq_omega(hz, fs) * 0.5f));
    t.K2 = t.K * t.K;
    const double A = pow(10.0, (double)(gainDb * 0.05f));
    t.V = sqrt(A);
    t.sqV = sqrt(t.V);
    return t;
}

static void eq_design_ls(float* out, int hz, float gainDb, int fs)
{
    const t_shelf_terms t = eq_shelf_terms(hz, gainDb, fs);
    const double K2V = t.K2 / t.V;
    const double cKV = DAMPING * t.K / t.sqV;
    const double VK2 = t.V * t.K2;
    const double cKsV = DAMPING * t.K * t.sqV;
    const double n = 1.0 / (K2V + cKV + 1.0);
    eq_store(out, n, VK2 + cKsV + 1.0, 2.0 * (VK2 - 1.0), VK2 - cKsV + 1.0, 2.0 * (K2V - 1.0),
             K2V - cKV + 1.0);
}

static void eq_design_hs(float* out, int hz, float gainDb, int fs)
{
    const t_shelf_terms t = eq_shelf_terms(hz, gainDb, fs);
    const double VK2 = t.V * t.K2;
    const double cKsV = DAMPING * t.K * t.sqV;
    const double n = 1.0 / (VK2 + cKsV + 1.0);
    eq_store(out, n, t.V * (cKsV + t.V + t.K2), t.V * 2.0 * (t.K2 - t.V), t.V * (t.V + t.K2 - cKsV),
             2.0 * (VK2 - 1.0), VK2 - cKsV + 1.0);
}

static void eq_design_peak(float* out, int hz, float gainDb, int qx10, int fs)
{
    const float Q = (float)(qx10 < MIN_QX10 ? MIN_QX10 : qx10) * TENTH;
    const float w = eq_omega(hz, fs);
    const double A = pow(10.0, (double)(gainDb * 0.05f));
    const double S = sqrt(A);
    double T = tan((double)((w / Q) * 0.5f));
    const double maxT = 1.0 / PEAK_SINGULAR_GUARD;
    if (!(fabs(T) < maxT))
        T = T < 0.0 ? -maxT : maxT;
    const double nearZero = PEAK_SINGULAR_GUARD * S;
    if (fabs(S + T) < nearZero)
        T = S + T < 0.0 ? -S - nearZero : -S + nearZero;
    const double C = cos((double)w);
    const double n = 1.0 / (S + T);
    eq_store(out, n, A * T + S, -2.0 * S * C, S - A * T, -2.0 * S * C, S - T);
}

static void eq_resp_design(t_eq_resp* ctx)
{
    const t_eq_resp_para& p = ctx->para;
    const int fs = p.fs > 0 ? p.fs : 1;
    float* c = ctx->coef;
    eq_design_hp(c, p.hp_freq, fs);
    c += COEF_PER_SECTION;
    eq_design_ls(c, p.ls_freq, p.ls_gain * TENTH, fs);
    c += COEF_PER_SECTION;
    for (int i = 0; i < ctx->n_bands; ++i)
    {
        eq_design_peak(c, p.freq[i], p.gain[i] * TENTH, p.q[i], fs);
        c += COEF_PER_SECTION;
    }
    eq_design_hs(c, p.hs_freq, p.hs_gain * TENTH, fs);
    c += COEF_PER_SECTION;
    eq_design_lp(c, p.lp_freq, fs);
    ctx->design_fs = fs;
}

static void eq_resp_free(t_eq_resp* ctx)
{
    free(ctx->para.enable);
    free(ctx->para.freq);
    free(ctx->para.gain);
    free(ctx->para.q);
    free(ctx->coef);
    free(ctx->freq_grid);
    free(ctx->resp_db);
    free(ctx);
}

// Ratio between neighbouring grid points: point i lies at 10 * r^i Hz.
static float eq_grid_ratio(int n_points)
{
    const float exponent = (float)(1.0 / n_points);
    return (float)powl(GRID_SPAN, (long double)exponent);
}

void* eq_resp_init(int n_bands, int n_points, int fs)
{
    if (n_bands < 0 || n_points < 1 || fs < 1)
        return NULL;
    t_eq_resp* ctx = (t_eq_resp*)calloc(1, sizeof(t_eq_resp));
    if (!ctx)
        return NULL;
    const size_t sections = (size_t)n_bands + FIXED_SECTIONS;
    // calloc(0) may legally return null; one spare entry keeps N = 0 usable.
    const size_t bands = n_bands > 0 ? (size_t)n_bands : 1;
    ctx->para.enable = (uint8_t*)calloc(sections, sizeof(uint8_t));
    ctx->para.freq = (uint16_t*)calloc(bands, sizeof(uint16_t));
    ctx->para.gain = (int8_t*)calloc(bands, sizeof(int8_t));
    ctx->para.q = (uint8_t*)calloc(bands, sizeof(uint8_t));
    ctx->coef = (float*)calloc(sections * COEF_PER_SECTION, sizeof(float));
    ctx->freq_grid = (float*)calloc((size_t)n_points, sizeof(float));
    ctx->resp_db = (float*)calloc((size_t)n_points, sizeof(float));
    if (!ctx->para.enable || !ctx->para.freq || !ctx->para.gain || !ctx->para.q || !ctx->coef ||
        !ctx->freq_grid || !ctx->resp_db)
    {
        eq_resp_free(ctx);
        return NULL;
    }
    ctx->n_points = n_points;
    ctx->n_bands = n_bands;

    const float r = eq_grid_ratio(n_points);
    ctx->freq_grid[0] = GRID_START_HZ;
    for (int i = 1; i < n_points; ++i)
        ctx->freq_grid[i] = ctx->freq_grid[i - 1] * r;

    t_eq_resp_para& p = ctx->para;
    for (size_t j = 0; j < sections; ++j)
        p.enable[j] = 1;
    for (int i = 0; i < n_bands; ++i)
    {
        p.freq[i] = DEFAULT_BAND_HZ;
        p.gain[i] = 0;
        p.q[i] = DEFAULT_BAND_QX10;
    }
    p.ls_freq = DEFAULT_LOW_SHELF_HZ;
    p.ls_gain = 0;
    p.hs_freq = DEFAULT_HIGH_SHELF_HZ;
    p.hs_gain = 0;
    p.lp_freq = DEFAULT_LOW_PASS_HZ;
    p.hp_freq = DEFAULT_HIGH_PASS_HZ;
    p.fs = fs;
    p.n_points = n_points;
    p.n_bands = n_bands;

    eq_resp_design(ctx);
    return ctx;
}

int eq_response_ctrl(void* context, unsigned int cmd, unsigned long output)
{
    t_eq_resp* ctx = (t_eq_resp*)context;
    if (!ctx)
        return 0;
    void** out = (void**)output;
    switch (cmd)
    {
    case EQ_RESP_CTRL_GET_PARA:
        if (out)
            *out = &ctx->para;
        break;
    case EQ_RESP_CTRL_GET_FREQ:
        if (out)
            *out = ctx->freq_grid;
        break;
    case EQ_RESP_CTRL_GET_RESP:
        if (out)
            *out = ctx->resp_db;
        break;
    case EQ_RESP_CTRL_UPDATE:
        eq_resp_design(ctx);
        break;
    default:
        break;
    }
    return 0;
}

// num and den are the products of the squared magnitudes of the sections'
// numerators and denominators.
static float eq_magnitude_db(double num, double den)
{
    if (!(num > 0.0))
        return (float)MIN_DB;
    if (!(den > 0.0))
        return (float)MAX_DB;
    const double db = 10.0 * log10(num / den);
    if (db > MAX_DB)
        return (float)MAX_DB;
    if (!(db > MIN_DB)) // also the undefined inf / inf
        return (float)MIN_DB;
    return (float)db;
}

int eq_resp_process(void* context)
{
    t_eq_resp* ctx = (t_eq_resp*)context;
    if (!ctx)
        return -1;
    const int sections = ctx->n_bands + FIXED_SECTIONS;
    const float w0 = TWO_PI / (float)ctx->design_fs;
    const uint8_t* enable = ctx->para.enable;
    for (int i = 0; i < ctx->n_points; ++i)
    {
        // Evaluated in double: near DC the numerator of a high-pass is the
        // difference of nearly equal terms, which single precision would lose.
        const float x = w0 * ctx->freq_grid[i];
        const double c1 = cos((double)x);
        const double s1 = sin((double)x);
        const double c2 = 2.0 * c1 * c1 - 1.0;
        const double s2 = 2.0 * s1 * c1;
        double num = 1.0;
        double den = 1.0;
        const float* k = ctx->coef;
        for (int j = 0; j < sections; ++j, k += COEF_PER_SECTION)
        {
            if (!enable[j])
                continue;
            const double nr = k[0] + k[1] * c1 + k[2] * c2;
            const double ni = k[2] * s2 + k[1] * s1;
            const double dr = 1.0 + k[3] * c1 + k[4] * c2;
            const double di = k[4] * s2 + k[3] * s1;
            num *= nr * nr + ni * ni;
            den *= dr * dr + di * di;
        }
        ctx->resp_db[i] = eq_magnitude_db(num, den);
    }
    return 0;
}

void eq_resp_deinit(void* context)
{
    if (context)
        eq_resp_free((t_eq_resp*)context);
}
