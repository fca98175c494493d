// Whether the process is ending, for the calls a host makes from its own static destructors.
#pragma once

namespace velsa
{

/** True once the process has begun to exit (exit(), or the return from main) and has run the exit handlers
    registered after this module was loaded: the static objects the module made are gone then, so a host
    that takes an editor away, releases a plug-in or leaves the module from its own static destructors must
    find those calls doing nothing. On Windows the module's handlers run only when it is unloaded, after the
    host's, so there the flag stays false while a host can still call in. */
bool processExiting() noexcept;

} // namespace velsa
