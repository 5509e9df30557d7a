#include "Eq/eq_resp.h"

#include <benchmark/benchmark.h>

namespace
{
const int BANDS = 5;
const int POINTS = 1070; // one point per plot column of the box editor's curve
const int FS = 48000;

// A setting with every section doing something.
void writeSetting(t_eq_resp_para* p)
{
    const uint16_t hz[BANDS] = {100, 400, 1000, 2000, 4000};
    const int8_t gain[BANDS] = {30, -60, 120, -20, 45};
    const uint8_t q[BANDS] = {7, 14, 5, 30, 10};
    for (int j = 0; j < BANDS + 4; ++j)
        p->enable[j] = 1;
    for (int i = 0; i < BANDS; ++i)
    {
        p->freq[i] = hz[i];
        p->gain[i] = gain[i];
        p->q[i] = q[i];
    }
    p->hp_freq = 30;
    p->ls_freq = 80;
    p->ls_gain = -40;
    p->hs_freq = 12000;
    p->hs_gain = 60;
    p->lp_freq = 18000;
}
} // namespace

// What the curve widget does on every mouse move of a drag: a fresh context,
// all parameters, design, response, release.
static void BM_EqCurveFull(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* ctx = eq_resp_init(BANDS, POINTS, FS);
        t_eq_resp_para* para = nullptr;
        eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_PARA, reinterpret_cast<unsigned long>(&para));
        writeSetting(para);
        eq_response_ctrl(ctx, EQ_RESP_CTRL_UPDATE, 0);
        eq_resp_process(ctx);
        float* resp = nullptr;
        eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_RESP, reinterpret_cast<unsigned long>(&resp));
        benchmark::DoNotOptimize(resp[POINTS / 2]);
        eq_resp_deinit(ctx);
    }
}
BENCHMARK(BM_EqCurveFull)->Unit(benchmark::kMicrosecond);

// The response alone, on a context that is already designed.
static void BM_EqProcessOnly(benchmark::State& state)
{
    void* ctx = eq_resp_init(BANDS, POINTS, FS);
    t_eq_resp_para* para = nullptr;
    eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_PARA, reinterpret_cast<unsigned long>(&para));
    writeSetting(para);
    eq_response_ctrl(ctx, EQ_RESP_CTRL_UPDATE, 0);
    float* resp = nullptr;
    eq_response_ctrl(ctx, EQ_RESP_CTRL_GET_RESP, reinterpret_cast<unsigned long>(&resp));
    for (auto _ : state)
    {
        eq_resp_process(ctx);
        benchmark::DoNotOptimize(resp[POINTS / 2]);
    }
    eq_resp_deinit(ctx);
}
BENCHMARK(BM_EqProcessOnly)->Unit(benchmark::kMicrosecond);
