// What a saved plug-in state says about learning, read from the chunk bytes alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velsa::host
{

/** The learning status of a state chunk. Mode order: talk, sing, balance. */
struct LearningSummary
{
    /** Bit c talk channel c, bit 2 + c sing channel c, bit 4 + c balance channel c finished learning. */
    int learnedModes = 0;
    /** Learned seconds of the mode's channels over the 3.2 s a mode needs, 0..1 (the larger channel). */
    std::array<double, 3> learnProgress{};
};

/** Seconds of active audio after which a mode has learned its noise. */
inline constexpr double learningSeconds = 3.2;

/** Reads a plug-in state chunk (magic "OVLN", versions 1 to 5). A chunk without learned bytes gives an
    empty summary; a chunk whose learned bytes a host cannot walk (foreign or damaged) gives nullopt. */
std::optional<LearningSummary> summarizeState(const std::vector<std::uint8_t>& chunk);

/** Walks learned-state bytes (versions 1 to 3) and collects the completion and learned seconds of the six
    channel objects; nullopt unless the bytes have exactly the length their records announce. */
std::optional<LearningSummary> summarizeLearnedBytes(const std::uint8_t* bytes, std::size_t size);

} // namespace velsa::host
