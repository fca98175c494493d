#include "platform/ProcessExit.h"

#include <atomic>
#include <cstdlib>

namespace velsa
{
namespace
{

std::atomic<bool> exiting{false}; // trivially destructible: still readable once every other static is gone

void markExiting()
{
    exiting.store(true);
}

// Registered while the module loads: exit handlers run in reverse order, so this one runs before the static
// destructors of whatever loaded the module.
const bool watching = std::atexit(markExiting) == 0;

} // namespace

bool processExiting() noexcept
{
    return exiting.load();
}

} // namespace velsa
