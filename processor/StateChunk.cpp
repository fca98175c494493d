/*
 * Serialises the plug-in state to a stream and parses it back. write emits the current layout,
 * while read accepts five versions and lets the version number decide which later field groups to
 * expect. Both use byte-wise helpers, so the machine's byte order does not matter, and stream
 * wrappers that count a short transfer as failure. projectHash ties the two together: write stores
 * it ahead of the learned bytes, and read recomputes it last, once every value it covers is known.
 * The field order in write and read has to stay the same.
 */
#include "processor/StateChunk.h"

#include <cmath>
#include <cstring>

namespace velsa::state_chunk
{

namespace
{

constexpr char magic[4] = {'O', 'V', 'L', 'N'};
constexpr char learnedTag[4] = {'D', 'S', 'T', '1'};

// Least significant byte first: 0x01020304 becomes 04 03 02 01 on every machine.
void put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put64(std::uint8_t* at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

std::uint64_t get64(const std::uint8_t* at)
{
    std::uint64_t v = 0;
    // Each byte is widened before the shift, because a byte promoted to int could not be shifted
    // by 32 or more.
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
}

bool writeAll(vst3::IBStream& stream, const void* data, std::size_t size)
{
    vst3::int32 written = 0;
    const auto count = static_cast<vst3::int32>(size);
    return stream.write(const_cast<void*>(data), count, &written) == vst3::kResultOk && written == count;
}

bool readAll(vst3::IBStream& stream, void* data, std::size_t size)
{
    vst3::int32 got = 0;
    const auto count = static_cast<vst3::int32>(size);
    return stream.read(data, count, &got) == vst3::kResultOk && got == count;
}

bool readU32(vst3::IBStream& stream, std::uint32_t& v)
{
    std::uint8_t b[4];
    if (!readAll(stream, b, 4))
        return false;
    v = get32(b);
    return true;
}

} // namespace

std::uint32_t settingsFlagsOf(const Preferences& preferences) noexcept
{
    return (preferences.darkTheme.load() ? darkThemeFlag : 0u) |
           (preferences.chineseText.load() ? chineseTextFlag : 0u) |
           (preferences.helpTooltips.load() ? helpTooltipsFlag : 0u);
}

void storeSettingsFlags(Preferences& preferences, std::uint32_t flags) noexcept
{
    preferences.darkTheme.store((flags & darkThemeFlag) != 0);
    preferences.chineseText.store((flags & chineseTextFlag) != 0);
    preferences.helpTooltips.store((flags & helpTooltipsFlag) != 0);
}

std::uint64_t projectHash(const std::uint8_t* bytes, std::size_t size, std::uint32_t version,
                          std::uint32_t studyFlag, std::uint32_t reductionSteps)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](std::uint8_t b)
    {
        // Xor before multiply is what makes this FNV-1a; swapping the two would invalidate the
        // check value of existing chunks.
        h ^= b;
        h *= 0x100000001b3ull;
    };
    for (std::size_t i = 0; i < size; ++i)
        mix(bytes[i]);
    // Version 3 is the earliest layout with a check value. Its hash has to stay free of the later
    // fields, or such chunks would no longer verify.
    if (version == 3)
        return h;
    for (int i = 0; i < 4; ++i)
        mix(static_cast<std::uint8_t>(studyFlag >> (8 * i)));
    if (version > 4)
        for (int i = 0; i < 4; ++i)
            mix(static_cast<std::uint8_t>(reductionSteps >> (8 * i)));
    return h;
}

bool write(vst3::IBStream& stream, const Contents& c)
{
    std::uint8_t header[8];
    std::memcpy(header, magic, 4);
    put32(header + 4, currentVersion);
    if (!writeAll(stream, header, 8))
        return false;

    std::uint8_t params[48];
    for (int i = 0; i < 6; ++i)
    {
        // Doubles travel as their 64-bit patterns, so a value comes back bit for bit.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &c.parameters[i], 8);
        put64(params + 8 * i, bits);
    }
    if (!writeAll(stream, params, 48))
        return false;

    std::uint8_t word[8];
    put32(word, c.settingsFlags);
    if (!writeAll(stream, word, 4))
        return false;
    std::uint32_t scaleBits = 0;
    std::memcpy(&scaleBits, &c.uiScale, 4);
    put32(word, scaleBits);
    if (!writeAll(stream, word, 4))
        return false;

    std::memcpy(word, learnedTag, 4);
    put32(word + 4, static_cast<std::uint32_t>(c.learned.size()));
    if (!writeAll(stream, word, 8))
        return false;
    // The check value precedes the data in the stream, yet it also covers the two words written
    // last, so it is computed from memory up front.
    put64(word,
          projectHash(c.learned.data(), c.learned.size(), currentVersion, c.studyFlag, c.reductionSteps));
    if (!writeAll(stream, word, 8))
        return false;
    if (!c.learned.empty() && !writeAll(stream, c.learned.data(), c.learned.size()))
        return false;
    put32(word, c.studyFlag);
    if (!writeAll(stream, word, 4))
        return false;
    put32(word, c.reductionSteps);
    return writeAll(stream, word, 4);
}

bool read(vst3::IBStream& stream, Contents& c)
{
    std::uint8_t header[8];
    if (!readAll(stream, header, 8) || std::memcmp(header, magic, 4) != 0)
        return false;
    c.version = get32(header + 4);
    // A higher version is refused, since the fields that follow would have an unknown layout.
    if (c.version < 1 || c.version > currentVersion)
        return false;

    std::uint8_t params[48];
    if (!readAll(stream, params, 48))
        return false;
    for (int i = 0; i < 6; ++i)
    {
        const std::uint64_t bits = get64(params + 8 * i);
        std::memcpy(&c.parameters[i], &bits, 8);
        // NaN needs the isfinite test: both range comparisons are false for it, so they alone
        // would let it through.
        if (!std::isfinite(c.parameters[i]) || c.parameters[i] < 0.0 || c.parameters[i] > 1.0)
            return false;
    }

    // For version 1 settingsFlags and uiScale keep whatever the caller had in them, so hasSettings
    // must be checked before using them.
    c.hasSettings = c.version >= 2;
    if (c.hasSettings)
    {
        std::uint32_t scaleBits = 0;
        // Bits outside the three known flags fail the read: 5 is dark theme plus help tooltips, 8
        // is refused.
        if (!readU32(stream, c.settingsFlags) || (c.settingsFlags & ~allSettingsFlags) != 0 ||
            !readU32(stream, scaleBits))
            return false;
        std::memcpy(&c.uiScale, &scaleBits, 4);
        if (!std::isfinite(c.uiScale) || c.uiScale < 0.5f || c.uiScale > 2.0f)
            return false;
    }

    // Set before the early return, so a reused Contents does not keep learned data from a previous
    // read and older versions end up with defaults.
    c.learned.clear();
    c.studyFlag = 0;
    c.reductionSteps = unlimitedReductionSteps;
    if (c.version < 3)
        return true;

    std::uint8_t tag[4];
    std::uint32_t length = 0;
    if (!readAll(stream, tag, 4) || std::memcmp(tag, learnedTag, 4) != 0 || !readU32(stream, length))
        return false;
    // Checked before the resize below, so a corrupt length cannot ask for more than 1 MiB. Only
    // version 5 may carry an empty learned state.
    if (length > maxLearnedBytes || (length == 0 && c.version != 5))
        return false;
    std::uint8_t hashBytes[8];
    if (!readAll(stream, hashBytes, 8))
        return false;
    c.learned.resize(length);
    if (length > 0 && !readAll(stream, c.learned.data(), length))
        return false;
    if (c.version >= 4 && (!readU32(stream, c.studyFlag) || c.studyFlag > 1))
        return false;
    if (c.version == 5 && (!readU32(stream, c.reductionSteps) || c.reductionSteps > 60))
        return false;
    // Hashing with the chunk's own version, not currentVersion, covers just the fields that
    // version stored.
    return projectHash(c.learned.data(), c.learned.size(), c.version, c.studyFlag, c.reductionSteps) ==
           get64(hashBytes);
}

} // namespace velsa::state_chunk
