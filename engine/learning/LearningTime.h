#pragma once

namespace velsa
{

// How long the channels learn, in seconds of non-quiet input. Both channel kinds, their history and
// everyone who reports learning progress count against these.

/** A channel's noise estimates are learned once it has listened this long (and no estimate glide runs): the
    "about 3.2 seconds of active audio" the editor's help announces. */
inline constexpr double learningSeconds = 3.2;

/** Learned seconds stop counting here; past it the steady noise model alone decides. */
inline constexpr double learnedSecondsLimit = 60.0;

} // namespace velsa
