#include "engine/Lanes.h"
#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Power.h"

#include <initializer_list>

// From here on compiled for AVX-512F, and only called when the processor has it.
VELSA_TARGET_AVX512

#include "engine/learning/AdaptiveNoiseModelKernel.h"

namespace velsa
{

void updateNoiseModelsAvx512(AdaptiveNoiseModel* const* models, const double* observations, int count,
                             bool quiet, double retention, bool noiseHeard) noexcept
{
    noisemodel::updateGroups<Lanes8>(models, observations, count, quiet, retention, noiseHeard);
}

} // namespace velsa

VELSA_TARGET_END
