// Every state type's field list names each of its fields once: the codec, the copy and the learning
// transfer walk these lists, so a field left out would silently be lost by all three.
#include "engine/StateFields.h"
#include "state/ProcessingState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using namespace velsa;

/** Counts, per byte of `object`, how many of the fields its list names cover it. Members with lists of
    their own count as a whole (each type is checked on its own). */
class Marks
{
public:
    template <class T>
    explicit Marks(const T& object) : base(reinterpret_cast<const char*>(&object)), count(sizeof(T), 0)
    {
    }

    template <class Role, class F, class... Range> void operator()(Role, F& field, Range...) { mark(field); }
    template <class Role, class R> void record(Role, R& member) { mark(member); }
    template <class Role, class R> void owned(Role, std::unique_ptr<R>& pointer) { mark(pointer); }
    template <class F, class Rule> void derived(F& field, Rule) { mark(field); }
    void spare(int, double, double) {}

    const char* base;
    std::vector<int> count;
    bool outside = false; ///< a field lay outside the object

private:
    template <class F> void mark(const F& field)
    {
        const auto offset = reinterpret_cast<const char*>(&field) - base;
        if (offset < 0 || offset + sizeof(F) > count.size())
        {
            outside = true;
            return;
        }
        for (std::size_t i = 0; i < sizeof(F); ++i)
            ++count[(std::size_t)offset + i];
    }
};

/** Which bytes of a T belong to a member: those that a T constructed over 0x00 and one constructed over
    0xFF share (every member of these types has an initialiser; padding keeps what lay there), and which
    the compiler does not count as padding. Each alone errs: constructors may store into padding, and the
    compiler's padding query misplaces the padding of members deep inside these large types. */
template <class T> std::vector<bool> memberBytes()
{
    std::vector<unsigned char> images[2];
    for (int i = 0; i < 2; ++i)
    {
        auto storage = std::make_unique<std::aligned_storage_t<sizeof(T), alignof(T)>>();
        std::memset(static_cast<void*>(storage.get()), i == 0 ? 0x00 : 0xFF, sizeof(T));
        T* object = ::new (static_cast<void*>(storage.get())) T;
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage.get());
        images[i].assign(bytes, bytes + sizeof(T));
        object->~T();
    }
    std::vector<bool> member(sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        member[i] = images[0][i] == images[1][i];
    if constexpr (std::is_trivially_copyable_v<T>)
    {
        auto storage = std::make_unique<std::aligned_storage_t<sizeof(T), alignof(T)>>();
        std::memset(static_cast<void*>(storage.get()), 0xFF, sizeof(T));
        __builtin_clear_padding(reinterpret_cast<T*>(storage.get()));
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage.get());
        for (std::size_t i = 0; i < sizeof(T); ++i)
            member[i] = member[i] && bytes[i] != 0;
    }
    return member;
}

/** The bytes of a T that its list leaves uncovered although they belong to a member, or covers twice. */
template <class T> std::string coverageFaults()
{
    auto object = std::make_unique<T>();
    Marks marks(*object);
    object->fields(marks);
    const std::vector<bool> member = memberBytes<T>();
    std::string faults;
    if (marks.outside)
        faults += " a field outside the object;";
    for (std::size_t i = 0; i < sizeof(T); ++i)
    {
        const int n = marks.count[i];
        if ((member[i] && n != 1) || n > 1)
        {
            // One report per run of faulty bytes.
            if (i == 0 || marks.count[i - 1] != n || !((member[i - 1] && n != 1) || n > 1))
                faults += " byte " + std::to_string(i) + " covered " + std::to_string(n) + " times;";
        }
    }
    return faults;
}
} // namespace

TEST(StateFields, EveryListNamesEachByteOfItsTypeOnceButThePadding)
{
    EXPECT_EQ(coverageFaults<AdaptiveNoiseModel>(), "");
    EXPECT_EQ(coverageFaults<VoiceActivity>(), "");
    EXPECT_EQ(coverageFaults<VoiceSnapshot>(), "");
    EXPECT_EQ(coverageFaults<VoiceHistory>(), "");
    EXPECT_EQ(coverageFaults<VoiceBandState>(), "");
    EXPECT_EQ(coverageFaults<SingingBandState>(), "");
    EXPECT_EQ(coverageFaults<InputConditioning>(), "");
    EXPECT_EQ(coverageFaults<VoiceChannel>(), "");
    EXPECT_EQ(coverageFaults<SingingChannel>(), "");
    EXPECT_EQ(coverageFaults<EqualizerSection>(), "");
    EXPECT_EQ(coverageFaults<BalancedEqualizer>(), "");
    EXPECT_EQ(coverageFaults<SidechainFilter>(), "");
    EXPECT_EQ(coverageFaults<SfeExpander>(), "");
    EXPECT_EQ(coverageFaults<MaximumReduction>(), "");
    EXPECT_EQ(coverageFaults<ModeSwitch>(), "");
    EXPECT_EQ(coverageFaults<MainDenoiser>(), "");
    EXPECT_EQ(coverageFaults<ProcessingState>(), "");
}

namespace
{
/** A list with one field left out, and one with a field named twice. */
struct Forgetful
{
    double kept = 0.0;
    int forgotten = 0;
    template <class V> void fields(V& v) { v(carry::running, kept, 0.0, 1.0); }
};
struct Repeating
{
    double twice = 0.0;
    template <class V> void fields(V& v)
    {
        v(carry::running, twice, 0.0, 1.0);
        v(carry::kept, twice);
    }
};
} // namespace

TEST(StateFields, TheCoverageCheckSeesAFieldLeftOutAndOneNamedTwice)
{
    EXPECT_EQ(coverageFaults<Forgetful>(), " byte 8 covered 0 times;");
    EXPECT_EQ(coverageFaults<Repeating>(), " byte 0 covered 2 times;");
}

namespace
{
/** A member with a list of its own: one field of each role. */
struct Part
{
    double learned = 0.0, running = 0.0, kept = 0.0, rebuilt = 0.0;
    bool complete = false;
    template <class V> void fields(V& v)
    {
        v(carry::learned, learned, 0.0, 1.0);
        v(carry::running, running, 0.0, 1.0);
        v(carry::kept, kept);
        v(carry::rebuilt, rebuilt);
        v(carry::completion, complete);
    }
};

/** Parts held as learned, as running and as rebuilt records, and more rebuilt fields than the plain copy
    notes, so that it copies field by field. */
struct Whole
{
    Part taught, carried, redone;
    double design[20] = {};
    double signal = 0.0;
    template <class V> void fields(V& v)
    {
        v.record(carry::learned, taught);
        v.record(carry::running, carried);
        v.record(carry::rebuilt, redone);
        for (double& d : design)
            v(carry::rebuilt, d);
        v(carry::running, signal, 0.0, 1.0);
    }
};

Part filled(double base)
{
    return {base + 0.1, base + 0.2, base + 0.3, base + 0.4, true};
}
} // namespace

TEST(StateFields, ACopyTakesAllButTheRebuiltFields)
{
    // Copied as bytes around the rebuilt field.
    Part from = filled(1.0), to = filled(2.0);
    to.complete = false;
    carry::copyFields(to, from);
    EXPECT_EQ(to.learned, 1.1);
    EXPECT_EQ(to.running, 1.2);
    EXPECT_EQ(to.kept, 1.3);
    EXPECT_EQ(to.rebuilt, 2.4);
    EXPECT_TRUE(to.complete);

    // Copied field by field, with the records as bytes.
    Whole a, b;
    a.taught = a.carried = a.redone = filled(1.0);
    b.taught = b.carried = b.redone = filled(2.0);
    for (int i = 0; i < 20; ++i)
    {
        a.design[i] = 1.0 + i;
        b.design[i] = 2.0 + i;
    }
    a.signal = 0.5;
    carry::copyFields(b, a);
    EXPECT_EQ(b.taught.learned, 1.1);
    EXPECT_EQ(b.carried.kept, 1.3);
    EXPECT_EQ(b.carried.rebuilt, 2.4);
    EXPECT_EQ(b.redone.learned, 2.1);
    EXPECT_EQ(b.design[0], 2.0);
    EXPECT_EQ(b.design[19], 21.0);
    EXPECT_EQ(b.signal, 0.5);
}

TEST(StateFields, TakingTheLearningTakesTheLearnedFieldsOfLearnedRecordsOnly)
{
    Whole from, to;
    from.taught = from.carried = filled(1.0);
    to.taught = to.carried = filled(2.0);
    to.taught.complete = to.carried.complete = false;
    from.signal = 0.5;
    carry::takeLearned(to, from);
    EXPECT_EQ(to.taught.learned, 1.1);
    EXPECT_TRUE(to.taught.complete);
    EXPECT_EQ(to.taught.running, 2.2);
    EXPECT_EQ(to.taught.kept, 2.3);
    EXPECT_EQ(to.carried.learned, 2.1);
    EXPECT_FALSE(to.carried.complete);
    EXPECT_EQ(to.signal, 0.0);
}
