#include "engine/Lanes.h"
#include "engine/learning/Periodicity.h"

// From here on compiled for AVX-512F, and only called when the processor has it.
VELSA_TARGET_AVX512

#include "engine/learning/PeriodicityKernel.h"

namespace velsa
{

double activityPeriodicityAvx512(const double* centred, double recentEnergy) noexcept
{
    return periodicity::overLanes<Lanes8>(centred, recentEnergy);
}

} // namespace velsa

VELSA_TARGET_END
