#pragma once

#include "engine/BandChannel.h"
#include "engine/analysis/SampleAnalysisScalar.h"

#include <concepts>

namespace velsa
{

/** A channel kind the piece analysis runs: a BandChannel that names the gain stage its band analysis
    leaves its levels and gains with (gainStage) and rebuilds its gain curve (updateMapping). */
template <class Channel>
concept AnalysedChannel = std::derived_from<Channel, typename Channel::Shared> && requires(Channel& channel)
{
    channel.gainStage();
    channel.updateMapping();
};

namespace analysis
{
/** The body of analyzePiece band by band. */
template <AnalysedChannel Channel>
void runPieceScalar(Channel& channel, int count, bool feedActivity,
                    PieceSums<Channel::bandCount>& sums) noexcept
{
    const auto stage = channel.gainStage();
    const double* bandNorm = sums.bandNorm;
    double* bandPowerSum = sums.powerSum;
    double energy = sums.energy;
    bool nonzero = sums.nonzero;
    const double* delayed = channel.signal + channel.filterBank.lookahead;
    channel.gainBuffer.skewed = false;
    for (int k = 0; k < count; ++k)
    {
        if (channel.ramp.step())
            channel.updateMapping();
        const double x = delayed[k];
        nonzero |= (x != 0.0);
        if (feedActivity && x != 0.0)
            channel.activity.push(x);
        const double d = channel.conditioning.next(x, energy);
        analyzeSampleScalar(channel.analysis, channel.filterBank, stage, d, bandNorm, bandPowerSum, k);
    }
    sums.energy = energy;
    sums.nonzero = nonzero;
}

/** The body of analyzePiece four bands per AVX register, the gains in the portable layout; and eight
    bands per AVX-512 register, the gains in the skewed layout. Defined for the two channel kinds in
    SampleAnalysisAvx.cpp and SampleAnalysisAvx512.cpp; only call them when the processor has the
    instructions. */
template <AnalysedChannel Channel>
void runPieceAvx(Channel& channel, int count, bool feedActivity,
                 PieceSums<Channel::bandCount>& sums) noexcept;
template <AnalysedChannel Channel>
void runPieceAvx512(Channel& channel, int count, bool feedActivity,
                    PieceSums<Channel::bandCount>& sums) noexcept;
} // namespace analysis

/** The analysis of a whole piece of `count` samples of `channel`, per sample: the strength ramp moves on
    (rebuilding the gain curve while it runs), the delayed sample feeds the detector when `feedActivity`
    and it is not 0, passes the input conditioning and then the band analysis, with the vector forms of
    `level` (at most what the processor has). `sums` holds the bands' normalisers and gathers their power,
    the piece's energy and whether any sample was not 0. The gain buffer takes the layout of the level. */
template <AnalysedChannel Channel>
void analyzePiece(Channel& channel, cpu::Level level, int count, bool feedActivity,
                  PieceSums<Channel::bandCount>& sums) noexcept
{
    if (level == cpu::Level::avx512)
        analysis::runPieceAvx512(channel, count, feedActivity, sums);
    else if (level == cpu::Level::avx)
        analysis::runPieceAvx(channel, count, feedActivity, sums);
    else
        analysis::runPieceScalar(channel, count, feedActivity, sums);
}

} // namespace velsa
