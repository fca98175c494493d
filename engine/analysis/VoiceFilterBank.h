#pragma once

#include "engine/analysis/ResonatorDesign.h"

namespace velsa
{

/** The talk-mode analysis bank for one sample rate: 62 complex one-pole resonators, combined three at a
    time into 60 band filters with zeros at DC and Nyquist, their white-noise statistics, release times and
    the synthesis section coefficients. Built once by prepare(); read-only while audio runs. */
struct VoiceFilterBank : ResonatorBank<62, BandDesign>
{
    /** Builds the bank for `rate` in Hz. Returns false, leaving the bank untouched, when the rate is not
        finite or lies outside 38000..192000 Hz. Not for the audio thread (integrates the band statistics
        on a 2000-point grid). */
    bool prepare(double rate) noexcept;

    /** Band edge m = 0..62 in radians per sample: 19 kHz (m = 0) down to 10 Hz (m = 62), equally spaced
        on ln(1 + f / 500). */
    static double edge(int m, double sampleRate) noexcept;
};

} // namespace velsa
