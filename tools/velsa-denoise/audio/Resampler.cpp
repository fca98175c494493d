/*
 * Converts the sample rate of streamed audio with soxr, either as a source that pulls from another
 * source or as a sink that pushes into another sink. Both keep one converter for the whole stream,
 * because it holds filter history between blocks, and both need a successful prepare before any
 * audio. Input goes in pieces, and how much is consumed and produced varies from call to call, so
 * the loops count both. At the end the converter still holds a tail: the source drains it by
 * itself, the sink when finish is called.
 */
#include "tools/velsa-denoise/audio/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace velsa::tool
{
namespace
{

constexpr std::size_t chunkFrames = 4096;

// The pointers refer to the vectors' storage, so the buffers must not be resized while the
// pointers are in use.
std::vector<float*> pointersInto(std::vector<std::vector<float>>& buffers, int channels)
{
    buffers.assign(static_cast<std::size_t>(channels), std::vector<float>(chunkFrames));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    return pointers;
}

} // namespace

Resampler::~Resampler()
{
    if (converter != nullptr)
        soxr_delete(static_cast<soxr_t>(converter));
}

bool Resampler::prepare(double fromRate, double toRate, int channelCount, std::string& error)
{
    channels = channelCount;
    soxr_error_t failure = nullptr;
    // The _S types mean split channels, so soxr takes an array of channel pointers on both sides.
    const auto io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    const auto runtime = soxr_runtime_spec(1); // the program runs files side by side, one thread each
    converter =
        soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &failure, &io, &quality, &runtime);
    if (converter == nullptr || failure != nullptr)
    {
        error = std::string("the resampler refused ") + std::to_string(fromRate) + " to " +
                std::to_string(toRate) + " Hz" +
                (failure != nullptr ? std::string(": ") + failure : std::string());
        return false;
    }
    return true;
}

// All counts are in frames per channel. A null `in` tells soxr that the input has ended; from then
// on calls only bring out what it still holds.
void Resampler::process(const float* const* in, std::size_t frames, std::size_t& consumed, float* const* out,
                        std::size_t capacity, std::size_t& produced)
{
    consumed = produced = 0;
    soxr_process(static_cast<soxr_t>(converter), in, in != nullptr ? frames : 0,
                 in != nullptr ? &consumed : nullptr, const_cast<float**>(out), capacity, &produced);
}

ResamplingSource::ResamplingSource(AudioSource& upstream, double rate) : upstream(upstream), rate(rate) {}

bool ResamplingSource::prepare(std::string& error)
{
    inputPointers = pointersInto(input, upstream.channelCount());
    return resampler.prepare(upstream.sampleRate(), rate, upstream.channelCount(), error);
}

std::int64_t ResamplingSource::expectedFrames() const
{
    // 480000 frames at 48000 Hz give 441000 at 44100 Hz. It is an estimate for progress; read
    // finds the real end.
    return std::llround(static_cast<double>(upstream.expectedFrames()) * rate / upstream.sampleRate());
}

int ResamplingSource::read(float* const* out, int frames)
{
    const int channels = upstream.channelCount();
    std::size_t done = 0;
    const float* from[2] = {};
    float* to[2] = {};
    while (done < static_cast<std::size_t>(frames) && !drained)
    {
        // A new block is fetched once the last one is used up, because it overwrites the same
        // buffers.
        if (used == held && !upstreamEnded)
        {
            const int real = upstream.read(inputPointers.data(), static_cast<int>(chunkFrames));
            if (real < 0)
                return -1;
            // By AudioSource's contract a short block comes only at the end, so upstream is not
            // asked again.
            upstreamEnded = real < static_cast<int>(chunkFrames);
            held = static_cast<std::size_t>(real);
            used = 0;
        }
        for (int c = 0; c < channels; ++c)
        {
            from[c] = inputPointers[static_cast<std::size_t>(c)] + used;
            to[c] = out[c] + done;
        }
        std::size_t consumed = 0, produced = 0;
        // Once this fails, the refill above has found no more input, so the other branch drains
        // the tail until a call produces nothing.
        if (used < held)
            resampler.process(from, held - used, consumed, to, frames - done, produced);
        else
        {
            resampler.process(nullptr, 0, consumed, to, frames - done, produced);
            drained = produced == 0;
        }
        used += consumed;
        done += produced;
    }
    // Keeps AudioSource's promise of zeros past the end, also for calls made after everything is
    // drained.
    for (int c = 0; c < channels; ++c)
        std::fill(out[c] + done, out[c] + frames, 0.0f);
    return static_cast<int>(done);
}

ResamplingSink::ResamplingSink(AudioSink& downstream, double fromRate, double toRate, int channels)
    : downstream(downstream), fromRate(fromRate), toRate(toRate), channels(channels)
{
}

bool ResamplingSink::prepare(std::string& error)
{
    outputPointers = pointersInto(output, channels);
    return resampler.prepare(fromRate, toRate, channels, error);
}

// Serves write and finish: with input it runs until all of it is consumed, with null until the
// converter is empty.
bool ResamplingSink::pass(const float* const* in, std::size_t frames)
{
    const float* from[2] = {};
    std::size_t used = 0;
    for (;;)
    {
        for (int c = 0; in != nullptr && c < channels; ++c)
            from[c] = in[c] + used;
        std::size_t consumed = 0, produced = 0;
        // A full output block may mean that more is waiting, so the loop goes round again even
        // with no input left. Going from 48 to 96 kHz, 4096 frames in become about 8192 out, more
        // than one block.
        resampler.process(in != nullptr ? from : nullptr, frames - used, consumed, outputPointers.data(),
                          chunkFrames, produced);
        used += consumed;
        if (produced > 0 && !downstream.write(outputPointers.data(), static_cast<int>(produced)))
            return false;
        // Input is taken whole; the end is drained until nothing comes.
        if (in != nullptr ? used >= frames && produced < chunkFrames : produced == 0)
            return true;
    }
}

bool ResamplingSink::write(const float* const* in, int frames)
{
    // An empty write succeeds without reaching soxr.
    return frames <= 0 || pass(in, static_cast<std::size_t>(frames));
}

// Belongs after the last write; without it the tail would be missing from the output. It ends the
// converter's input, so no write may follow.
bool ResamplingSink::finish()
{
    return pass(nullptr, 0);
}

} // namespace velsa::tool
