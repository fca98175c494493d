// libFuzzer target for the learned-state decoder: every input must be refused, or (versions 2 and 3)
// decode to a state that encodes back to exactly the same bytes, but for the format's spare values, which
// come back as 0.
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"
#include "state/ProcessingStateSections.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
namespace ps = velsa::processing_state;

/** Writes like ps::Writer and notes where each spare value goes. */
struct SpareFinder
{
    static constexpr bool reading = false;
    ps::Bytes bytes;
    ps::Writer out{bytes};
    std::vector<std::size_t> spares;

    void flag(const bool& value) { out.flag(value); }
    template <class T> void integer(const T& value, std::int64_t min, std::int64_t max)
    {
        out.integer(value, min, max);
    }
    template <class T> void wide(const T& value) { out.wide(value); }
    template <class T> void number(const T& value, T min, T max) { out.number(value, min, max); }
    void spare(double min, double max)
    {
        spares.push_back(bytes.size());
        out.spare(min, max);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ps::Bytes bytes(data, data + size);
    auto state = ps::decode(bytes);
    if (!state)
        return 0;
    std::uint32_t version = 0;
    std::memcpy(&version, data, sizeof version);
    if (version < 2)
        return 0;
    SpareFinder finder;
    ps::header(finder.out, *state, version);
    ps::body(finder, *state, version);
    ps::Bytes expected = bytes;
    for (const std::size_t offset : finder.spares)
        std::memset(expected.data() + offset, 0, sizeof(double));
    if (ps::encode(*state) != expected)
        std::abort();
    return 0;
}
