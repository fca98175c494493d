// The headless driver's clock: time passes for the window model only when a test or tool says so.
#include "platform/headless-driver/HeadlessDriver.h"
#include "platform/window-model/WindowRegistry.h"

#include <algorithm>
#include <cmath>

namespace velsa::win32
{

using namespace detail;

void advanceClock(double ms)
{
    stepClock(static_cast<std::int64_t>(std::llround(std::max(0.0, ms) * ticksPerMs)));
    settle();
}

double clockMs()
{
    return static_cast<double>(clockTicks()) / ticksPerMs;
}

bool settle()
{
    return settleWaits();
}

} // namespace velsa::win32
