/*
 * Converts 16-bit PCM to and from 4-bit codes, each holding a sample's difference from a running
 * prediction, measured in an adaptive step. Coder and decoder move predictor and step index
 * through the same routine, so equal starting states stay equal code by code. The caller's state
 * is read on entry and written back at the end, so a stream can span several calls. Coding calls
 * before the last need an even sample count, because a leftover nibble is flushed as a whole byte.
 */
#include "Wave/WavADPCM.h"

namespace
{
// The predictor is a 16-bit sample.
constexpr int PREDICTOR_MAX = 32767;
constexpr int PREDICTOR_MIN = -32768;
// Code bits: the sign and the three magnitude bits.
constexpr int SIGN_BIT = 8;

int clampIndex(int index)
{
    return index < 0 ? 0 : (index > ADPCM_MAX_INDEX ? ADPCM_MAX_INDEX : index);
}

int clampPredictor(int value)
{
    return value > PREDICTOR_MAX ? PREDICTOR_MAX : (value < PREDICTOR_MIN ? PREDICTOR_MIN : value);
}

// Applies one 4-bit code to the predictor and the step index; shared by the
// coder and the decoder so both sides track the same state.
void applyCode(int code, int& valpred, int& index)
{
    const int step = g_nAdpcmStepSize[index];
    // The constant eighth of a step places the result inside the interval the code stands for, not
    // at its lower edge. At index 0 (step 7), code 7 moves the predictor by 0 + 7 + 3 + 1 = 11.
    int vpdiff = step >> 3;
    if (code & 4)
        vpdiff += step;
    if (code & 2)
        vpdiff += step >> 1;
    if (code & 1)
        vpdiff += step >> 2;
    valpred = clampPredictor((code & SIGN_BIT) ? valpred - vpdiff : valpred + vpdiff);
    index = clampIndex(index + g_nAdpcmIndexTable[code]);
}
} // namespace

// Small magnitudes shrink the step, large ones grow it; the sign bit (8)
// does not matter.
const int g_nAdpcmIndexTable[16] = {
    -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8,
};

const int g_nAdpcmStepSize[ADPCM_STEP_COUNT] = {
    // clang-format off
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    // clang-format on
    9493,
    10442,
    11487,
    12635,
    13899,
    15289,
    16818,
    18500,
    20350,
    22385,
    24623,
    27086,
    29794,
    32767,
};

int adpcm_coder(const short* indata, int len, BYTE* outdata, adpcm_state* state)
{
    int valpred = state->valprev;
    // The index comes from the caller and subscripts the step table, so it is limited first.
    int index = clampIndex(state->index);
    int written = 0;
    int pending = 0;
    bool bHigh = true;
    for (int i = 0; i < len; ++i)
    {
        const int step = g_nAdpcmStepSize[index];
        int diff = int(indata[i]) - valpred;
        int code = 0;
        if (diff < 0)
        {
            code = SIGN_BIT;
            diff = -diff;
        }
        // Compares the remainder with the step, its half and its quarter. From a zero state,
        // sample 10 gives 10 - 7 = 3, then 3 - 3 = 0: code 6, which decodes to exactly 10.
        if (diff >= step)
        {
            code |= 4;
            diff -= step;
        }
        if (diff >= (step >> 1))
        {
            code |= 2;
            diff -= step >> 1;
        }
        if (diff >= (step >> 2))
            code |= 1;
        // Predicting from the decoded value, not the input, keeps rounding errors from building up
        // in the decoder.
        applyCode(code, valpred, index);

        if (bHigh)
        {
            pending = code << 4;
        }
        else
        {
            outdata[written++] = BYTE(pending | code);
        }
        bHigh = !bHigh;
    }
    if (!bHigh)
        outdata[written++] = BYTE(pending);
    state->valprev = short(valpred);
    state->index = static_cast<signed char>(index);
    return written;
}

int adpcm_decoder(const BYTE* indata, int len, short* outdata, adpcm_state* state)
{
    int valpred = state->valprev;
    int index = clampIndex(state->index);
    int written = 0;
    for (int i = 0; i < len; ++i)
    {
        // The earlier code must go first, since it sets the step for the next.
        applyCode((indata[i] >> 4) & 0x0F, valpred, index);
        outdata[written++] = short(valpred);
        applyCode(indata[i] & 0x0F, valpred, index);
        outdata[written++] = short(valpred);
    }
    state->valprev = short(valpred);
    state->index = static_cast<signed char>(index);
    return written;
}
