// Writes valid learned-state blocks of versions 1, 2 and 3 as starting points for the decoder fuzzer.
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Encodes a prepared mono state and a prepared stereo state and saves the blocks in the given
// folder, deriving the version 1 block from the version 2 bytes.
void write(const std::string& path, const velsa::processing_state::Bytes& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    velsa::ProcessingState mono, stereo;
    if (!mono.prepare(38000.0, 1, mono.blockSize) || !stereo.prepare(48000.0, 2, stereo.blockSize))
        return 1;
    auto v2 = velsa::processing_state::encode(mono);
    write(dir + "/mono-v2", v2);
    auto v1 = v2;
    // Version 1 is made by dropping the last 6 bytes and overwriting the leading version number.
    v1.resize(v1.size() - 6);
    const std::uint32_t one = 1;
    std::memcpy(v1.data(), &one, sizeof one);
    write(dir + "/mono-v1", v1);
    // A limit and a marked history entry give the stereo block contents beyond those of a freshly
    // prepared state.
    stereo.maximumReduction.setLimit(12.0f, 240);
    stereo.talk(0)->history.latest().valid = true;
    stereo.talk(0)->history.latest().maxPower = 8.0;
    write(dir + "/stereo-v3", velsa::processing_state::encode(stereo));
    return 0;
}
