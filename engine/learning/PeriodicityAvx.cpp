#include "engine/Lanes.h"
#include "engine/learning/Periodicity.h"

// From here on compiled for AVX, and only called when the processor has it.
VELSA_TARGET_AVX

#include "engine/learning/PeriodicityKernel.h"

namespace velsa
{

double activityPeriodicityAvx(const double* centred, double recentEnergy) noexcept
{
    return periodicity::overLanes<Lanes4>(centred, recentEnergy);
}

} // namespace velsa

VELSA_TARGET_END
