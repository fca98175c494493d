// The plug-in state chunk: magic "OVLN", parameters, editor settings, learned bytes and their check value.
#pragma once

#include "model/SharedState.h"
#include "platform/vst3/Stream.h"

#include <cstdint>
#include <vector>

namespace velsa::state_chunk
{

inline constexpr std::uint32_t currentVersion = 5;
inline constexpr std::uint32_t maxLearnedBytes = 1u << 20;
inline constexpr std::uint32_t unlimitedReductionSteps = 60;

/** Bits of the editor settings word. */
inline constexpr std::uint32_t darkThemeFlag = 1u;
inline constexpr std::uint32_t chineseTextFlag = 2u;
inline constexpr std::uint32_t helpTooltipsFlag = 4u;
inline constexpr std::uint32_t allSettingsFlags = darkThemeFlag | chineseTextFlag | helpTooltipsFlag;

/** The settings word of the editor's preferences in `preferences`, and the preferences of a settings word. */
std::uint32_t settingsFlagsOf(const Preferences& preferences) noexcept;
void storeSettingsFlags(Preferences& preferences, std::uint32_t flags) noexcept;

/** 64-bit FNV-1a over the learned bytes, then (version 4 and later) the study flag and (version 5 and
    later) the reduction steps, each as four bytes least significant first. */
std::uint64_t projectHash(const std::uint8_t* bytes, std::size_t size, std::uint32_t version,
                          std::uint32_t studyFlag, std::uint32_t reductionSteps);

/** What a chunk carries, as written or as read. */
struct Contents
{
    std::uint32_t version = currentVersion;
    double parameters[6] = {};         ///< normalized values of parameters 0..5, each in [0, 1]
    bool hasSettings = false;          ///< version 2 and later
    std::uint32_t settingsFlags = 0;   ///< darkThemeFlag, chineseTextFlag, helpTooltipsFlag
    float uiScale = 1.0f;              ///< 0.5 .. 2.0
    std::vector<std::uint8_t> learned; ///< learned-state bytes; empty when none
    std::uint32_t studyFlag = 0;       ///< 1 when a relearn request was still open
    std::uint32_t reductionSteps = unlimitedReductionSteps; ///< Maximum Reduction in whole dB, 60 = no limit
};

/** Writes a version-5 chunk, one stream write per field group. False at the first write that fails or
    writes fewer bytes than asked (what was written stays written). */
bool write(vst3::IBStream& stream, const Contents& contents);

/** Reads and checks a chunk of version 1..5 (every range, the learned length limit and the check value).
    False on any short read or check failure; `contents` is then unspecified. Throws only std::bad_alloc. */
bool read(vst3::IBStream& stream, Contents& contents);

} // namespace velsa::state_chunk
