// The vector forms' entry points in a build without them (clang cannot compile the lane types' generic
// operations outside a vector target). The features report none there, so none is ever reached; the
// cascades, which may decline, decline.
#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"
#include "engine/analysis/SampleAnalysis.h"
#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/learning/VoiceActivity.h"
#include "engine/synthesis/BandSynthesis.h"

namespace velsa
{
namespace analysis
{
// Traps instead of returning, because a silent return would leave the piece unanalysed and its
// sums unfilled while the caller carried on as if they were valid.
template <AnalysedChannel Channel>
void runPieceAvx(Channel&, int, bool, PieceSums<Channel::bandCount>&) noexcept
{
    __builtin_trap();
}
template <AnalysedChannel Channel>
void runPieceAvx512(Channel&, int, bool, PieceSums<Channel::bandCount>&) noexcept
{
    __builtin_trap();
}
// The template bodies live in this source file, so each channel type must be instantiated here for
// other files to link against it. A further channel type would need its own line for both widths.
template void runPieceAvx<VoiceChannel>(VoiceChannel&, int, bool,
                                        PieceSums<VoiceChannel::bandCount>&) noexcept;
template void runPieceAvx<SingingChannel>(SingingChannel&, int, bool,
                                          PieceSums<SingingChannel::bandCount>&) noexcept;
template void runPieceAvx512<VoiceChannel>(VoiceChannel&, int, bool,
                                           PieceSums<VoiceChannel::bandCount>&) noexcept;
template void runPieceAvx512<SingingChannel>(SingingChannel&, int, bool,
                                             PieceSums<SingingChannel::bandCount>&) noexcept;
} // namespace analysis

void updateNoiseModelsAvx(AdaptiveNoiseModel* const*, const double*, int, bool, double, bool) noexcept
{
    __builtin_trap();
}
void updateNoiseModelsAvx512(AdaptiveNoiseModel* const*, const double*, int, bool, double, bool) noexcept
{
    __builtin_trap();
}
// No return value is needed, since the trap does not come back; a made-up periodicity could
// otherwise pass for a real measurement.
double activityPeriodicityAvx(const double*, double) noexcept
{
    __builtin_trap();
}
double activityPeriodicityAvx512(const double*, double) noexcept
{
    __builtin_trap();
}

namespace synthesis
{
// Unlike the entries above, this one has a way to say no: false reports that nothing was
// processed, and the parts are left untouched, so the caller can still run the cascade another
// way. Returning true here would pass off unprocessed audio as finished.
template <class Band, class Gains> bool cascadeAvx(Parts<Band, Gains>, int) noexcept
{
    return false;
}
template <class Band, class Gains> bool cascadeAvx512(Parts<Band, Gains>, int) noexcept
{
    return false;
}
// One line per pairing of band state and gains, talk and sing, in each width; the pairing must
// match the caller's template arguments exactly or the link fails.
template bool cascadeAvx<VoiceBandState, TalkGains>(Parts<VoiceBandState, TalkGains>, int) noexcept;
template bool cascadeAvx<SingingBandState, SingGains>(Parts<SingingBandState, SingGains>, int) noexcept;
template bool cascadeAvx512<VoiceBandState, TalkGains>(Parts<VoiceBandState, TalkGains>, int) noexcept;
template bool cascadeAvx512<SingingBandState, SingGains>(Parts<SingingBandState, SingGains>, int) noexcept;

} // namespace synthesis

} // namespace velsa
