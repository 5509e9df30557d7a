#pragma once

#include <stdint.h>

// Magnitude response, in dB, of a parametric equaliser made of second-order
// sections: a high-pass, a low shelf, N peaking bands, a high shelf and a
// low-pass, evaluated on a logarithmic grid from 10 Hz towards 24 kHz. It
// draws curves; it does not filter audio.
//
// Calling order: eq_resp_init, EQ_RESP_CTRL_GET_PARA, write the parameters,
// EQ_RESP_CTRL_UPDATE, eq_resp_process, EQ_RESP_CTRL_GET_FREQ and
// EQ_RESP_CTRL_GET_RESP, read, eq_resp_deinit.

#ifdef __cplusplus
extern "C"
{
#endif

    // The parameter part of a context; EQ_RESP_CTRL_GET_PARA hands out its
    // address and callers write the parameters through it. Section order of
    // `enable`: 0 high-pass, 1 low shelf, 2 .. N + 1 peaking bands, N + 2 high
    // shelf, N + 3 low-pass. The arrays belong to the context.
    //
    // Values the hardware or a preset file may carry but a filter cannot use (Q 0,
    // frequency 0 or at/above half the sample rate) are clamped to the nearest
    // usable value when the sections are designed. fs, n_points and n_bands are
    // informative: the context keeps the sizes it was created with.
    typedef struct
    {
        uint8_t* enable;  // N + 4 entries, non-zero = section counted
        uint16_t* freq;   // N peaking-band centre frequencies, Hz
        uint8_t* q;       // N peaking-band Q x 10
        int8_t* gain;     // N peaking-band gains, dB x 10
        uint16_t ls_freq; // low-shelf frequency, Hz
        int8_t ls_gain;   // low-shelf gain, dB x 10
        uint16_t hs_freq; // high-shelf frequency, Hz
        int8_t hs_gain;   // high-shelf gain, dB x 10
        uint16_t lp_freq; // low-pass cut-off, Hz
        uint16_t hp_freq; // high-pass cut-off, Hz
        int fs;           // sample rate, Hz
        int n_points;     // grid size P
        int n_bands;      // number of peaking bands N
    } t_eq_resp_para;

    enum
    {
        EQ_RESP_CTRL_GET_PARA = 0, // output: t_eq_resp_para*
        EQ_RESP_CTRL_GET_FREQ = 1, // output: float* to the P grid frequencies, Hz
        EQ_RESP_CTRL_GET_RESP = 2, // output: float* to the P responses, dB
        EQ_RESP_CTRL_UPDATE = 3    // redesign every section from the parameters
    };

    // Creates a context with the default parameters (every section on, bands at
    // 1 kHz / 0 dB / Q 0.7, low shelf 50 Hz, high shelf 16 kHz, low-pass 20 kHz,
    // high-pass 20 Hz) and designs it. Null when an allocation fails or the sizes
    // are unusable (n_bands < 0, n_points < 1, fs < 1).
    void* eq_resp_init(int n_bands, int n_points, int fs);

    // `output` is the address of a pointer variable that commands 0..2 fill;
    // command 3 ignores it; other commands do nothing. Always 0.
    int eq_response_ctrl(void* ctx, unsigned int cmd, unsigned long output);

    // Computes the responses from the current sections and enables (it does not
    // redesign: issue EQ_RESP_CTRL_UPDATE after changing parameters). 0, or -1 for
    // a null context.
    int eq_resp_process(void* ctx);

    // Releases the context; null is accepted.
    void eq_resp_deinit(void* ctx);

#ifdef __cplusplus
}
#endif
