/*
 * Extracts the learning status from a saved state by walking its records with a bounds-checked
 * cursor, without building any plug-in object. summarizeState checks the outer chunk and hands the
 * learned bytes to summarizeLearnedBytes, which steps over fixed-size records and reads only
 * flags, learned seconds and blend countdowns. A failure sticks in the cursor, so the readers run
 * on harmlessly and the verdict falls at the end. The size constants must follow the stored layout
 * exactly, since one wrong byte shifts everything after it.
 */
#include "tools/velsa-denoise/StateSummary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa::host
{
namespace
{

// Record sizes of the learned-state bytes, in bytes.
constexpr std::size_t headerSize = 4 + 8 + 4 + 4;
constexpr std::size_t runtimeFieldsSize = 4 + 8 + 1 + 8 + 4 + 4 + 4 + 1 + 4 + 4;
constexpr std::size_t modelSize = 10 * 8;
constexpr std::size_t voiceBandSize = 2 * modelSize + 7 * 8;
constexpr std::size_t detectorSize = 256 * 8 + 5 * 4 + 9 * 8 + 2;
// The leading 1 is the byte that says whether the snapshot is present; an absent snapshot consists
// of that byte alone.
constexpr std::size_t validSnapshotSize =
    1 + 1 + 3 * 8 + 8 + 120 * modelSize + 3 * 60 * 8 + 32 * 60 * 8 + detectorSize;
constexpr std::size_t historyTailSize = 32 * 60 * 8 + 60 * 8 + 60 + 8 * 8 + 4 + 4 + 3 + 4 + 8;
constexpr std::size_t timingIntsSize = 5 * 4 + 1;
constexpr std::size_t timingSize = timingIntsSize + detectorSize + 9 * 8;
// Offsets in this and the next constant count from the start of a timing record: the countdown is
// the fifth 32-bit integer, at byte 16.
constexpr std::size_t blendCountdownInTiming = 4 * 4;
constexpr std::size_t learnedSecondsInTiming = timingIntsSize + detectorSize;
constexpr std::size_t voiceBeforeHistory = 2 * 64 * 8 + 2 * 60 * 8 + 60 * voiceBandSize;
constexpr std::size_t voiceAfterTiming = 3 * 8 + 2 * 60 * 8;
constexpr std::size_t singBeforeTiming = 2 * 42 * 8 + 7 * 40 * 8 + 40 * 8 + 2 * 40 * 8 + 8 * 40 * 8 + 5 * 4 +
                                         2 + 40 * (voiceBandSize + 8) + 64 * 8;
constexpr std::size_t singSize = singBeforeTiming + timingSize + 8;
constexpr std::size_t equalizerSize = 6 * 4 * 8 + 3 * 8 + 4;
constexpr std::size_t expanderSize = 15 * 4 + 1;
constexpr std::size_t maximumReductionSize = 2 * 64 * 4 + 2 * 4 + 7 * 8;

// Fixed totals that stop the build when an edit to a size above changes a record's length.
static_assert(validSnapshotSize - 1 == 28575 && singSize == 18169 && detectorSize == 2142);
static_assert(voiceBeforeHistory + 3 + historyTailSize + 64 * 8 + timingSize + voiceAfterTiming == 34665);

// A read position over bytes it does not own. Once ok is false, has and skip refuse everything and
// peek gives zero, so callers need not test each step.
struct Cursor
{
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    bool has(std::size_t n) const { return ok && at <= size && size - at >= n; }
    void skip(std::size_t n)
    {
        if (!has(n))
            ok = false;
        else
            at += n;
    }
    // Reads relative to the current position without moving it. The copy through memcpy allows
    // unaligned fields, and a field that does not fit gives zero without clearing ok.
    template <typename T> T peek(std::size_t offset) const
    {
        T v{};
        if (ok && at + offset <= size && size - at - offset >= sizeof(T))
            std::memcpy(&v, bytes + at + offset, sizeof(T)); // little-endian host
        return v;
    }
};

struct ChannelObject
{
    double learnedSeconds = 0;
    bool finishedBlend = false;
};

ChannelObject readTiming(Cursor& c)
{
    // Both fields are peeked at before the skip because their offsets count from the start of the
    // record.
    ChannelObject o;
    o.learnedSeconds = c.peek<double>(learnedSecondsInTiming);
    o.finishedBlend = c.peek<std::int32_t>(blendCountdownInTiming) == 0;
    c.skip(timingSize);
    return o;
}

ChannelObject readVoice(Cursor& c)
{
    c.skip(voiceBeforeHistory);
    for (int s = 0; s < 3 && c.ok; ++s)
    {
        // The value 2 stands for a missing byte and fails like any other flag above 1. With flag 0
        // one byte is skipped, with flag 1 the whole snapshot including its flag.
        const auto valid = c.has(1) ? c.bytes[c.at] : 2;
        if (valid > 1)
            c.ok = false;
        c.skip(valid == 1 ? validSnapshotSize : 1);
    }
    c.skip(historyTailSize + 64 * 8);
    const auto o = readTiming(c);
    c.skip(voiceAfterTiming);
    return o;
}

ChannelObject readSing(Cursor& c)
{
    c.skip(singBeforeTiming);
    const auto o = readTiming(c);
    c.skip(8);
    return o;
}

double progressOf(double seconds)
{
    const double p = seconds / learningSeconds;
    // clamp would let a NaN through, so it is turned into no progress first. 1.6 learned seconds
    // give 0.5, and anything beyond 3.2 gives 1.
    return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
}

} // namespace

std::optional<LearningSummary> summarizeLearnedBytes(const std::uint8_t* bytes, std::size_t size)
{
    Cursor c{bytes, size};
    const auto version = c.peek<std::uint32_t>(0);
    const auto channels = c.peek<std::uint32_t>(12);
    // Data too short for a field peeks as zero, which the lower bounds refuse as well.
    if (!c.has(headerSize) || version < 1 || version > 3 || channels < 1 || channels > 2)
        return std::nullopt;
    c.skip(headerSize + runtimeFieldsSize);

    // Both channel indices are stored, also for one audio channel: talk, balance, sing for c = 0, 1.
    enum
    {
        talk,
        balance,
        sing
    };
    ChannelObject objects[2][3];
    for (auto& channel : objects)
    {
        // The order of these reads is the order in the bytes. After a failure they yield zeros,
        // which the check of c.ok further down discards.
        channel[talk] = readVoice(c);
        channel[balance] = readVoice(c);
        channel[sing] = readSing(c);
    }
    c.skip(equalizerSize + expanderSize);

    bool complete[2][3] = {};
    // From version 2 on completion is stored as six flag bytes in the order of the enum. Version 1
    // has none, so it is derived from enough learned seconds and a blend countdown that has
    // reached 0.
    if (version >= 2)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 3; ++k)
            {
                const auto flag = c.has(1) ? c.bytes[c.at] : 2;
                c.ok = c.ok && flag <= 1;
                complete[ch][k] = flag == 1;
                c.skip(1);
            }
    }
    else
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 3; ++k)
                complete[ch][k] =
                    objects[ch][k].learnedSeconds >= learningSeconds && objects[ch][k].finishedBlend;
    }
    if (version == 3)
        c.skip(maximumReductionSize);
    // Leftover bytes are refused just like missing ones.
    if (!c.ok || c.at != size)
        return std::nullopt;

    LearningSummary summary;
    // For one audio channel the second set of objects was walked but does not count. The summary
    // puts sing before balance, unlike the stored order: talk learned on both channels and sing on
    // channel 0 give 1 + 2 + 4 = 7.
    for (int ch = 0; ch < static_cast<int>(channels); ++ch)
    {
        summary.learnedModes |= (complete[ch][talk] ? 1 : 0) << ch;
        summary.learnedModes |= (complete[ch][sing] ? 1 : 0) << (2 + ch);
        summary.learnedModes |= (complete[ch][balance] ? 1 : 0) << (4 + ch);
        summary.learnProgress[0] =
            std::max(summary.learnProgress[0], progressOf(objects[ch][talk].learnedSeconds));
        summary.learnProgress[1] =
            std::max(summary.learnProgress[1], progressOf(objects[ch][sing].learnedSeconds));
        summary.learnProgress[2] =
            std::max(summary.learnProgress[2], progressOf(objects[ch][balance].learnedSeconds));
    }
    return summary;
}

std::optional<LearningSummary> summarizeState(const std::vector<std::uint8_t>& chunk)
{
    Cursor c{chunk.data(), chunk.size()};
    if (!c.has(8) || std::memcmp(chunk.data(), "OVLN", 4) != 0)
        return std::nullopt;
    const auto version = c.peek<std::uint32_t>(4);
    if (version < 1 || version > 5)
        return std::nullopt;
    // These versions are accepted without looking for learned bytes.
    if (version < 3)
        return LearningSummary{};
    // magic, version, six parameters, settings flags, scale, then tag, length and check value
    c.skip(8 + 48 + 4 + 4);
    if (!c.has(16) || std::memcmp(chunk.data() + c.at, "DST1", 4) != 0)
        return std::nullopt;
    // The length is peeked at relative to the tag, so it must be read before the 16 bytes are
    // skipped.
    const auto length = c.peek<std::uint32_t>(4);
    c.skip(16);
    if (length == 0)
        return c.ok ? std::optional<LearningSummary>(LearningSummary{}) : std::nullopt;
    if (!c.has(length))
        return std::nullopt;
    // Only the announced length is passed on, so bytes after it do not affect the result.
    return summarizeLearnedBytes(chunk.data() + c.at, length);
}

} // namespace velsa::host
