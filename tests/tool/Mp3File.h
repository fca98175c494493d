// MP3 files for the tests: the program reads MP3 only, so the tests write theirs with libsndfile itself.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace velsa::testsupport
{

/** False when the library cannot write it. */
inline bool writeMp3(const std::string& path, double rate, const std::vector<std::vector<float>>& channels)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<float> interleaved;
    for (std::size_t k = 0; k < channels[0].size(); ++k)
        for (const auto& ch : channels)
            interleaved.push_back(ch[k]);
    const auto frames = static_cast<sf_count_t>(channels[0].size());
    const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

} // namespace velsa::testsupport
