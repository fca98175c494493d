#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

// Every type of the processing state lists each of its fields once, in a member `fields(visitor)`, in the
// order of its record in the learned-state bytes, each with what becomes of it when the state is stored,
// copied into a state of the same configuration, or gives its learning to a state of another one. The codec,
// copyFields and takeLearned all walk these lists, so a new field is carried by each of them as its role
// says, or by none. A list calls on its visitor `v`:
//
//   v(role, field)                a flag, a 64-bit counter, or a field that is not stored
//   v(role, field, min, max)      a stored number, or array of numbers, each in [min, max]
//   v.record(role, member)        a member with a list of its own
//   v.owned(role, pointer)        the same for an object held by an owning pointer (none when it is null)
//   v.derived(field, rule)        copied; not stored: decoding sets it to rule() from the fields before it
//   v.spare(count, min, max)      not a field: the bytes keep `count` spare doubles here, each in [min, max]

namespace velsa::carry
{

/** What learning built: stored, copied, and taken over by a state of another configuration. */
struct Learned
{
};
/** Learned, stored in the completion flags that follow the channel records. */
struct Completion
{
};
/** Signal state and progress: stored and copied. */
struct Running
{
};
/** A stored and copied flag that, when false, ends its stored record. */
struct Gate
{
};
/** Stored and copied, in the last section of the bytes, which only some versions have. */
struct Trailing
{
};
/** Copied only: rebuilt by preparation, derived when decoded, or held in memory alone. */
struct Kept
{
};
/** Neither stored nor copied: what preparation chooses for the rate and the processor (the design and the
    vector forms), the same in two states prepared alike, and the work buffers of one piece. */
struct Rebuilt
{
};

inline constexpr Learned learned{};
inline constexpr Completion completion{};
inline constexpr Running running{};
inline constexpr Gate gate{};
inline constexpr Trailing trailing{};
inline constexpr Kept kept{};
inline constexpr Rebuilt rebuilt{};

inline constexpr double bound = 1e150; ///< the magnitude limit of most stored doubles
inline constexpr double unbounded = std::numeric_limits<double>::infinity();
inline constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
/** The largest host block a stored state may name. */
inline constexpr std::int64_t largestBlock = 1048576;

namespace detail
{
/** Reads, for each field a list names in the object being walked, the same field of another object of the
    same type: at the same offset. */
class Mirror
{
public:
    template <class T>
    Mirror(T& walked, const T& other) noexcept
        : to(reinterpret_cast<const char*>(&walked)), from(reinterpret_cast<const char*>(&other))
    {
    }

    template <class F> const F& of(const F& field) const noexcept
    {
        return *reinterpret_cast<const F*>(from + (reinterpret_cast<const char*>(&field) - to));
    }

private:
    const char* to;
    const char* from;
};

template <class F> void assign(F& field, const F& value) noexcept
{
    static_assert(std::is_trivially_copyable_v<F>);
    std::memcpy(static_cast<void*>(&field), static_cast<const void*>(&value), sizeof(F));
}

/** The byte ranges of an object, a plain one, that its list and its members' lists call rebuilt. */
class RebuiltRanges
{
public:
    static constexpr int capacity = 16;

    template <class T>
    explicit RebuiltRanges(const T& object) noexcept : base(reinterpret_cast<const char*>(&object))
    {
    }

    template <class Role, class F, class... Range> void operator()(Role, F& field, Range...) noexcept
    {
        if constexpr (std::is_same_v<Role, Rebuilt>)
            add(field);
    }
    template <class Role, class R> void record(Role, R& member) noexcept
    {
        if constexpr (std::is_same_v<Role, Rebuilt>)
            add(member);
        else
            member.fields(*this);
    }
    template <class F, class Rule> void derived(F&, Rule) noexcept {}
    void spare(int, double, double) noexcept {}
    // No owned(): a plain object owns none.

    /** Sorted by offset. */
    void sort() noexcept
    {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && ranges[j].offset < ranges[j - 1].offset; --j)
                std::swap(ranges[j], ranges[j - 1]);
    }

    struct Span
    {
        std::size_t offset, size;
    };
    Span ranges[capacity];
    int count = 0;
    bool full = false; ///< there were more than `capacity`

private:
    template <class F> void add(const F& field) noexcept
    {
        if (count == capacity)
            full = true;
        else
            ranges[count++] = {(std::size_t)(reinterpret_cast<const char*>(&field) - base), sizeof(F)};
    }
    const char* base;
};

template <class T> void copyEach(T& to, const T& from) noexcept;
template <class T> void copyFields(T& to, const T& from) noexcept;

/** A plain object copied as its bytes, but for its rebuilt ranges (field by field if they are many). */
template <class T> void copyPlain(T& to, const T& from) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    RebuiltRanges rebuilt(to);
    to.fields(rebuilt);
    if (rebuilt.full)
    {
        copyEach(to, from);
        return;
    }
    rebuilt.sort();
    auto* target = reinterpret_cast<char*>(&to);
    const auto* origin = reinterpret_cast<const char*>(&from);
    std::size_t position = 0;
    for (int i = 0; i < rebuilt.count; ++i)
    {
        const auto [offset, size] = rebuilt.ranges[i];
        if (offset > position)
            std::memcpy(target + position, origin + position, offset - position);
        position = std::max(position, offset + size);
    }
    if (position < sizeof(T))
        std::memcpy(target + position, origin + position, sizeof(T) - position);
}

/** Copies field by field; a plain member as its bytes. */
class Copy
{
public:
    template <class T> Copy(T& to, const T& from) noexcept : source(to, from) {}

    template <class Role, class F, class... Range> void operator()(Role, F& field, Range...) noexcept
    {
        if constexpr (!std::is_same_v<Role, Rebuilt>)
            assign(field, source.of(field));
    }
    template <class Role, class R> void record(Role, R& member) noexcept
    {
        if constexpr (!std::is_same_v<Role, Rebuilt>)
            copyFields(member, source.of(member));
    }
    template <class Role, class R> void owned(Role, std::unique_ptr<R>& pointer) noexcept
    {
        const std::unique_ptr<R>& other = source.of(pointer);
        if (pointer && other)
            copyFields(*pointer, *other);
    }
    template <class F, class Rule> void derived(F& field, Rule) noexcept { assign(field, source.of(field)); }
    void spare(int, double, double) noexcept {}

private:
    Mirror source;
};

class TakeLearned
{
public:
    template <class T> TakeLearned(T& to, const T& from) noexcept : source(to, from) {}

    template <class Role, class F, class... Range> void operator()(Role, F& field, Range...) noexcept
    {
        if constexpr (std::is_same_v<Role, Learned> || std::is_same_v<Role, Completion>)
            assign(field, source.of(field));
    }
    template <class Role, class R> void record(Role, R& member) noexcept
    {
        if constexpr (std::is_same_v<Role, Learned>)
            member.fields(*this);
    }
    template <class F, class Rule> void derived(F&, Rule) noexcept {}
    void spare(int, double, double) noexcept {}
    // No owned(): which object teaches which is the owner's rule, not a field's.

private:
    Mirror source;
};

template <class T> void copyEach(T& to, const T& from) noexcept
{
    Copy copy(to, from);
    to.fields(copy);
}

template <class T> void copyFields(T& to, const T& from) noexcept
{
    if constexpr (std::is_trivially_copyable_v<T>)
        copyPlain(to, from);
    else
        copyEach(to, from);
}
} // namespace detail

/** Makes `to` a copy of `from` in every field that is not rebuilt, its owned objects included (where both
    sides have one). The rebuilt fields stay as they are: the caller makes sure they are the same, or
    does not need them. No allocation. */
template <class T> void copyFields(T& to, const T& from) noexcept
{
    if (&to != &from)
        detail::copyFields(to, from);
}

/** Gives `to` the learned fields (and completion flags) of `from`, in the learned records only: the noise
    models' learned values, the estimates, the learned seconds and the detector's progress. Everything else,
    the constants of `to`'s own preparation among it, stays. */
template <class T> void takeLearned(T& to, const T& from) noexcept
{
    if (&to == &from)
        return;
    detail::TakeLearned take(to, from);
    to.fields(take);
}

} // namespace velsa::carry
