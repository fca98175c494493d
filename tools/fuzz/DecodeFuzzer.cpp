// libFuzzer target for the learned-state decoder: every input must be refused, or (versions 2 and 3)
// decode to a state that encodes back to exactly the same bytes.
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const velsa::processing_state::Bytes bytes(data, data + size);
    auto state = velsa::processing_state::decode(bytes);
    if (!state)
        return 0;
    std::uint32_t version = 0;
    std::memcpy(&version, data, sizeof version);
    if (version >= 2 && velsa::processing_state::encode(*state) != bytes)
        std::abort();
    return 0;
}
