#pragma once

// The sections of the learned-state bytes. Every state type lists its fields in the order of its record
// (engine/StateFields.h); a section walks that list through a Writer or a Reader, so that writing and
// reading follow one field list, and the Reader checks every value against the range the list gives.

#include "engine/StateFields.h"
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace velsa::processing_state
{

/** An array of doubles, each in [min, max]. */
template <class IO, std::size_t N> void numbers(IO& io, double (&values)[N], double min, double max)
{
    for (auto& v : values)
        io.number(v, min, max);
}

/** Which stored fields a walk takes: those of the records (a channel's, or the runtime section's), the
    completion flags, or the last section's records. */
enum class Part
{
    records,
    completion,
    trailer,
};

/** Walks a state type's field list (engine/StateFields.h) through `io`, taking the fields that part `P`
    stores in the order the list names them. A gate that is false ends its record; spare values are written
    as 0 and read past, within their range. Reading a valid snapshot first gives its models all values,
    constants included, of the channel's models of the same band and kind (which the band records have just
    restored), and its detector the channel's sample rate. */
template <class IO, Part P = Part::records> class Walk
{
public:
    explicit Walk(IO& io, const VoiceChannel* channel = nullptr) noexcept : io(io), channel(channel) {}

    template <class Role, class F, class Min, class Max> void operator()(Role, F& field, Min min, Max max)
    {
        if constexpr (takes<Role>)
            if (!muted)
                value(field, min, max);
    }
    template <class Role, class F> void operator()(Role, F& field)
    {
        if constexpr (takes<Role>)
            if (!muted)
                value(field);
    }
    void operator()(carry::Gate, bool& flag)
    {
        if constexpr (takes<carry::Gate>)
            if (!muted)
            {
                io.flag(flag);
                muted = !flag;
            }
    }
    template <class Role, class R> void record(Role, R& member)
    {
        if constexpr (P == Part::trailer && std::is_same_v<Role, carry::Trailing>)
        {
            Walk<IO> records(io);
            records.enter(member);
        }
        else if constexpr (descends<Role>)
            if (!muted)
                enter(member);
    }
    template <class Role, class R> void owned(Role role, std::unique_ptr<R>& pointer)
    {
        record(role, *pointer);
    }
    template <class F, class Rule> void derived(F& field, Rule rule)
    {
        if constexpr (IO::reading && P == Part::records)
            if (!muted)
                field = rule();
    }
    void spare(int count, double min, double max)
    {
        if (P != Part::records || muted)
            return;
        for (int i = 0; i < count; ++i)
            io.spare(min, max);
    }

    /** Walks `member`'s list. */
    template <class R> void enter(R& member)
    {
        const bool outer = muted;
        member.fields(*this);
        muted = outer;
    }
    void enter(VoiceChannel& voice)
    {
        const VoiceChannel* outer = channel;
        channel = &voice;
        enter<VoiceChannel>(voice);
        channel = outer;
    }
    void enter(VoiceSnapshot& snapshot)
    {
        if constexpr (IO::reading)
        {
            for (int b = 0; b < VoiceSnapshot::bands; ++b)
            {
                snapshot.steadyModels[b] = channel->bands[b].steadyModel;
                snapshot.quickModels[b] = channel->bands[b].quickModel;
            }
            snapshot.activity.sampleRate = channel->sampleRate;
        }
        enter<VoiceSnapshot>(snapshot);
        // An unused snapshot holds nothing of the channel's.
        if constexpr (IO::reading)
            if (!snapshot.valid)
                snapshot.clear();
    }

private:
    /** The fields of role `Role` that the part stores. */
    template <class Role>
    static constexpr bool takes =
        P == Part::records ? std::is_same_v<Role, carry::Learned> || std::is_same_v<Role, carry::Running> ||
                                 std::is_same_v<Role, carry::Gate>
                           : P == Part::completion&& std::is_same_v<Role, carry::Completion>;
    /** The records of role `Role` in which the part finds what it stores. */
    template <class Role>
    static constexpr bool descends =
        P == Part::records ? std::is_same_v<Role, carry::Learned> || std::is_same_v<Role, carry::Running>
                           : P == Part::completion&& std::is_same_v<Role, carry::Learned>;

    void value(double& field, double min, double max) { io.number(field, min, max); }
    template <std::size_t N> void value(double (&field)[N], double min, double max)
    {
        numbers(io, field, min, max);
    }
    void value(float& field, float min, float max) { io.number(field, min, max); }
    template <std::size_t N> void value(float (&field)[N], float min, float max)
    {
        for (float& v : field)
            io.number(v, min, max);
    }
    void value(int& field, std::int64_t min, std::int64_t max) { io.integer(field, min, max); }
    void value(bool& field) { io.flag(field); }
    template <std::size_t N> void value(bool (&field)[N])
    {
        for (bool& v : field)
            io.flag(v);
    }
    void value(std::int64_t& field) { io.wide(field); }
    void value(std::uint64_t& field) { io.wide(field); }

    IO& io;
    const VoiceChannel* channel; ///< the channel whose record is being walked, for its snapshots
    bool muted = false;          ///< a gate ended the record being walked
};

/** Walks `object`'s record. */
template <class IO, class T> void walk(IO& io, T& object)
{
    Walk<IO> walker(io);
    walker.enter(object);
}

// The sections, by record.

/** The learned values of one noise model; its constants come from preparation. */
template <class IO> void model(IO& io, AdaptiveNoiseModel& m)
{
    walk(io, m);
}

/** A voice activity detector; its sample rate is not stored. */
template <class IO> void detector(IO& io, VoiceActivity& d)
{
    walk(io, d);
}

/** A band of either channel kind. */
template <class IO, class Band> void band(IO& io, Band& b)
{
    walk(io, b);
}

/** One learning snapshot of `channel`'s history; an unused one is its flag alone. */
template <class IO> void snapshot(IO& io, VoiceSnapshot& s, const VoiceChannel& channel)
{
    Walk<IO> walker(io, &channel);
    walker.enter(s);
}

/** `channel`'s learning history. */
template <class IO> void history(IO& io, VoiceHistory& h, const VoiceChannel& channel)
{
    Walk<IO> walker(io, &channel);
    walker.enter(h);
}

/** Frame position, strength ramp, blend, detector and input filter states of either channel kind. */
template <class IO, class Channel> void timing(IO& io, Channel& c)
{
    Walk<IO> walker(io);
    c.timingFields(walker);
}

/** One talk or balance channel. */
template <class IO> void voice(IO& io, VoiceChannel& c)
{
    walk(io, c);
}

/** One sing channel. */
template <class IO> void singing(IO& io, SingingChannel& c)
{
    walk(io, c);
}

/** The expander's signal state and cached threshold terms. */
template <class IO> void sfe(IO& io, SfeExpander& e)
{
    walk(io, e);
}

/** The reduction limiter; reading it marks the stage initialised. */
template <class IO> void maximumState(IO& io, MaximumReduction& m)
{
    walk(io, m);
}

/** Bookkeeping, engine mode switch, the six channel objects, the equalizer's signal state, the expander. */
template <class IO> void runtime(IO& io, ProcessingState& state)
{
    walk(io, state);
}

/** The version a state is written with: 3 once the reduction limiter has had a limit, else 2. */
inline std::uint32_t writtenVersion(const ProcessingState& state) noexcept
{
    return state.maximumReduction.initialised ? 3 : 2;
}

/** The header a state is written with: version, then the configuration it is prepared for. */
inline void header(Writer& out, const ProcessingState& state, std::uint32_t version)
{
    out.integer(version, 0, 0);
    out.number(state.sampleRate, 0.0, 0.0);
    out.integer(state.channelCount, 0, 0);
    out.integer(state.blockSize, 0, 0);
}

/** For c = 0, 1: talk, balance and sing completion (versions 2 and 3). */
template <class IO> void completion(IO& io, ProcessingState& state)
{
    Walk<IO, Part::completion> walker(io);
    walker.enter(state);
}

/** The last section (version 3): the reduction limiter. */
template <class IO> void trailer(IO& io, ProcessingState& state)
{
    Walk<IO, Part::trailer> walker(io);
    walker.enter(state);
}

/** What follows the header in a block of version `version`. */
template <class IO> void body(IO& io, ProcessingState& state, std::uint32_t version)
{
    runtime(io, state);
    if (version >= 2)
        completion(io, state);
    if (version >= 3)
        trailer(io, state);
}

} // namespace velsa::processing_state
