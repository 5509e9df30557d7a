#pragma once

#include <stdint.h>

// The EQ parameters an editor hands to the curve widget (EQPic::setEQ).
// Section order everywhere: 0 high-pass, 1 low shelf, 2..6 peaking bands 1..5,
// 7 high shelf, 8 low-pass.
//
// The four arrays stay the owner's: the widget reads them for every curve and
// writes the dragged peaking-band frequencies and gains back into them, so the
// owner keeps them alive as long as the widget. The scalar fields of the
// widget's copy belong to the widget; the owner learns about a dragged shelf or
// filter handle from EQPic::peakChange.
typedef struct
{
    uint8_t* enable;  // 9 bytes, non-zero = section on
    uint8_t* q;       // 5 bytes, Q x 10 of the peaking bands
    int8_t* gain;     // 5 bytes, gain of the peaking bands in dB x 10
    uint16_t* freq;   // 5 centre frequencies of the peaking bands, Hz
    int8_t ls_gain;   // low-shelf gain, dB x 10
    int8_t hs_gain;   // high-shelf gain, dB x 10
    uint16_t ls_freq; // Hz
    uint16_t hs_freq; // Hz
    uint16_t lp_freq; // Hz
    uint16_t hp_freq; // Hz
} t_eq_para;
