// Builds state chunks byte by byte, the way another writer would, for the loading tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velsa::testhost
{

struct ChunkBuilder
{
    std::vector<std::uint8_t> bytes;

    ChunkBuilder& text(const char* four)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(four[i]));
        return *this;
    }
    ChunkBuilder& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    ChunkBuilder& u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    ChunkBuilder& f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u64(bits);
    }
    ChunkBuilder& f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    /** Magic, version and six parameter values. */
    static ChunkBuilder header(std::uint32_t version, const double (&parameters)[6])
    {
        ChunkBuilder b;
        b.text("OVLN").u32(version);
        for (double p : parameters)
            b.f64(p);
        return b;
    }
};

/** 64-bit FNV-1a, written out here from its definition so that the plug-in's check value is compared with an
    independent computation. */
inline std::uint64_t fnv1a(const std::vector<std::uint8_t>& data)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : data)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

} // namespace velsa::testhost
