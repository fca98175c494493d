/*
 * Runs the shared piece kernel four bands to a register for both channel kinds, reached from
 * analyzePiece at level avx.
 */
#include "engine/Lanes.h"
#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"
#include "engine/analysis/SampleAnalysis.h"

#include <type_traits>

// From here on compiled for AVX, and only called when the processor has it.
VELSA_TARGET_AVX

#include "engine/analysis/SampleAnalysisKernel.h"

namespace velsa::analysis
{

template <AnalysedChannel Channel>
void runPieceAvx(Channel& channel, int count, bool feedActivity, PieceSums<Channel::bandCount>& sums) noexcept
{
    // PortableGains takes and returns Lanes4, so lane type and sink must change together.
    runPieceOverLanes<Lanes4, PortableGains<decltype(Channel::gainBuffer)>>(channel, count, feedActivity,
                                                                            sums);
}

// The template's body is visible only in this file, so another channel kind needs its own
// instantiation here to link.
template void runPieceAvx<VoiceChannel>(VoiceChannel&, int, bool,
                                        PieceSums<VoiceChannel::bandCount>&) noexcept;
template void runPieceAvx<SingingChannel>(SingingChannel&, int, bool,
                                          PieceSums<SingingChannel::bandCount>&) noexcept;

} // namespace velsa::analysis

VELSA_TARGET_END
