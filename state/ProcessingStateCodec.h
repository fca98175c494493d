#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace velsa
{
class ProcessingState;
struct FilterBanks;
} // namespace velsa

namespace velsa::processing_state
{

using Bytes = std::vector<std::uint8_t>;

/** Largest block of bytes accepted. */
constexpr std::size_t maxBlockBytes = 1048576;
/** Bytes reserved by encode: above the largest block (518823 bytes), so writing never reallocates. */
constexpr std::size_t reservedBytes = 700000;

/** Turns a prepared state into the learned-state bytes: version 2, or 3 when the reduction limiter has
    been given a limit. Reads the state only. An unprepared state (no channel objects) gives no bytes. */
Bytes encode(const ProcessingState& state);

/** Builds a new, prepared state from learned-state bytes of version 1, 2 or 3, or returns null when the
    bytes are rejected as a whole (length, header, version, truncation, trailing bytes, any value outside
    its range). The decoded state's generation is 0. */
std::unique_ptr<ProcessingState> decode(const std::uint8_t* data, std::size_t size);
std::unique_ptr<ProcessingState> decode(const Bytes& bytes);

/** The same, preparing the state with `designs` when they are designed for the block's sample rate;
    otherwise they are designed for it first and kept so, for the next block of that rate. */
std::unique_ptr<ProcessingState> decode(const std::uint8_t* data, std::size_t size, FilterBanks& designs);
std::unique_ptr<ProcessingState> decode(const Bytes& bytes, FilterBanks& designs);

/** Appends fixed-width little-endian values in the order the sections call it. Ranges are ignored. */
class Writer
{
public:
    static constexpr bool reading = false;

    explicit Writer(Bytes& output) noexcept : out(output) {}

    void flag(const bool& value) { out.push_back(value ? 1 : 0); }

    /** A 32-bit integer (the i32 and u32 kinds share their bytes for every value in range). */
    template <class T> void integer(const T& value, std::int64_t, std::int64_t) { put((std::int32_t)value); }

    /** A 64-bit integer, signed or unsigned, unchecked. */
    template <class T> void wide(const T& value) { put((std::uint64_t)value); }

    /** An f64 (T = double) or f32 (T = float). */
    template <class T> void number(const T& value, T, T) { put(value); }

    /** A spare f64 of the format: always 0. */
    void spare(double, double) { put(0.0); }

private:
    template <class T> void put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out.insert(out.end(), bytes, bytes + sizeof(T)); // the targets are little-endian
    }
    Bytes& out;
};

/** Reads the values back, checking each against its range. Once `ok` is false it stays false and no
    read moves; a read that does not happen leaves its target unchanged (its range check still runs). */
class Reader
{
public:
    static constexpr bool reading = true;

    Reader(const std::uint8_t* data, std::size_t size) noexcept : in(data), length(size) {}

    bool ok = true;           ///< every read so far happened and was in range
    std::size_t position = 0; ///< bytes consumed

    std::size_t remaining() const noexcept { return length - position; }

    /** One byte, 0 or 1; anything else (or a missing byte) clears ok and gives false. */
    void flag(bool& value) noexcept
    {
        std::uint8_t byte = 0;
        if (take(byte) && byte <= 1)
        {
            value = byte == 1;
            return;
        }
        ok = false;
        value = false;
    }

    /** A 32-bit integer read as i32, in [min, max]. */
    template <class T> void integer(T& value, std::int64_t min, std::int64_t max) noexcept
    {
        std::int32_t raw = 0;
        if (take(raw))
            value = (T)raw;
        const auto v = (std::int64_t)value;
        if (v < min || v > max)
            ok = false;
    }

    /** A 64-bit integer, unchecked. */
    template <class T> void wide(T& value) noexcept
    {
        std::uint64_t raw = 0;
        if (take(raw))
            value = (T)raw;
    }

    /** An f64 or f32 in [min, max]; NaN always fails, infinities only pass when a bound is infinite. */
    template <class T> void number(T& value, T min, T max) noexcept
    {
        T raw{};
        if (take(raw))
            value = raw;
        if (!(value >= min && value <= max))
            ok = false;
    }

    /** A spare f64 of the format: checked against [min, max] and dropped. */
    void spare(double min, double max) noexcept
    {
        double value = 0.0;
        number(value, min, max);
    }

private:
    template <class T> bool take(T& value) noexcept
    {
        if (!ok || remaining() < sizeof(T))
        {
            ok = false;
            return false;
        }
        std::memcpy(&value, in + position, sizeof(T));
        position += sizeof(T);
        return true;
    }
    const std::uint8_t* in;
    std::size_t length;
};

} // namespace velsa::processing_state
