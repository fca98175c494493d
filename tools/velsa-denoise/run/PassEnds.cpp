#include "tools/velsa-denoise/run/PassEnds.h"

#include <algorithm>

namespace velsa::tool
{

InputTap::InputTap(AudioSource& file, bool keep)
    : file(file), keep(keep), kept(static_cast<std::size_t>(file.channelCount()))
{
}

int InputTap::read(float* const* channels, int frames)
{
    const int real = file.read(channels, frames);
    if (real <= 0)
        return real;
    count += real;
    if (keep)
    {
        // What the output side has taken is dropped once it is most of what is kept.
        if (keptStart > 0 && keptStart * 2 >= kept[0].size())
        {
            for (auto& k : kept)
                k.erase(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(keptStart));
            keptStart = 0;
        }
        for (std::size_t c = 0; c < kept.size(); ++c)
            kept[c].insert(kept[c].end(), channels[c], channels[c] + real);
    }
    return real;
}

void InputTap::take(float* const* channels, int frames)
{
    for (std::size_t c = 0; c < kept.size(); ++c)
        std::copy_n(kept[c].begin() + static_cast<std::ptrdiff_t>(keptStart), frames, channels[c]);
    keptStart += static_cast<std::size_t>(frames);
}

OutputStage::OutputStage(InputTap& tap, AudioSink& file, std::vector<SignalObserver*> observers)
    : tap(tap), file(file), observers(std::move(observers)),
      input(static_cast<std::size_t>(tap.channelCount()))
{
}

bool OutputStage::write(const float* const* channels, int frames)
{
    // The output trails the input through the plug-in and any resampler, so the input frames it belongs to
    // have been read; what a resampler gives beyond the input's end is dropped.
    const int n = static_cast<int>(std::clamp<std::int64_t>(tap.framesRead() - written, 0, frames));
    if (n == 0)
        return true;
    if (!observers.empty())
    {
        const float* in[2] = {};
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            input[c].resize(static_cast<std::size_t>(n));
            in[c] = input[c].data();
        }
        float* into[2] = {input[0].data(), input.size() > 1 ? input[1].data() : nullptr};
        tap.take(into, n);
        for (auto* o : observers)
            o->add(in, channels, tap.channelCount(), n);
    }
    written += n;
    return file.write(channels, n);
}

bool OutputStage::finish()
{
    const int channels = tap.channelCount();
    std::vector<std::vector<float>> silence(static_cast<std::size_t>(channels), std::vector<float>(4096));
    const float* zeros[2] = {silence[0].data(), channels > 1 ? silence[1].data() : nullptr};
    while (written < tap.framesRead())
        if (!write(zeros, static_cast<int>(std::min<std::int64_t>(4096, tap.framesRead() - written))))
            return false;
    return true;
}

} // namespace velsa::tool
