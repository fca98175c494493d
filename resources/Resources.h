#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velsa
{
/// Resource id of the embedded UI font (TrueType/OpenType, Latin glyphs).
inline constexpr int uiFontResource = 8099;
/// Resource id of the decorative mark: a 286 x 106 white-on-transparent PNG.
inline constexpr int markResource = 9207;

/// Bytes of the embedded resource `id`; an empty vector when there is none.
/// Thread-safe: reads constant data only.
std::vector<std::uint8_t> resource(int id);

namespace resource_data
{
/// One embedded file, as laid out by the generated data source.
struct Entry
{
    int id;
    const unsigned char* bytes;
    std::size_t size;
};
extern const Entry entries[];
extern const int entryCount;
} // namespace resource_data
} // namespace velsa
