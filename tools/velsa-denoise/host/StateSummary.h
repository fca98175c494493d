// What a saved plug-in state says about learning, read with the plug-in's own chunk reader and
// learned-state decoder.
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
    /** Learned seconds of the mode's channels over the learning time, 0..1 (the larger channel). */
    std::array<double, 3> learnProgress{};
};

/** Reads a plug-in state chunk (versions 1 to 5, checked as the plug-in checks it). A chunk without learned
    bytes gives an empty summary; a chunk the plug-in would refuse gives nullopt. */
std::optional<LearningSummary> summarizeState(const std::vector<std::uint8_t>& chunk);

/** Decodes learned-state bytes (versions 1 to 3) and reads the completion and learning progress of the
    channel objects in use; nullopt when the decoder refuses the bytes. */
std::optional<LearningSummary> summarizeLearnedBytes(const std::uint8_t* bytes, std::size_t size);

} // namespace velsa::host
