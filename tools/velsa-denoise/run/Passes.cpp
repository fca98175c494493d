/*
 * Drives audio blocks through plug-in instances, either to teach one from a noise source, to time
 * one with an impulse, or to produce the output. The main pass relies on the delay that the
 * measurement returns: it drops that many frames at the start, runs the same number past the
 * input's end, and holds the dry input back to match. Each pass allocates its buffers once and
 * adds CPU time and energies to totals the caller owns, so several passes can share one sum. An
 * empty failure means success, and the first error ends a pass.
 */
#include "tools/velsa-denoise/run/Passes.h"

#include "tools/velsa-denoise/console/ProgressBar.h"
#include "tools/velsa-denoise/host/PluginParameters.h"

#include "engine/MainDenoiser.h"
#include "processor/SoloMix.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace velsa::tool
{
namespace
{

using host::PluginInstance;
using host::PluginModule;

// Counts the calling thread's CPU time, so waiting on files is left out, and so is work the
// plug-in might do on threads of its own. Only the difference between two calls on the same thread
// means anything.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Owns planar channel buffers along with the pointer array that process calls take. The pointers
// lead into `storage`, so its vectors must not be resized, and a copy would still point at the
// original's samples.
struct Buffers
{
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    Buffers(int channels, int frames)
        : storage(static_cast<std::size_t>(channels), std::vector<float>(frames))
    {
        for (auto& s : storage)
            pointers.push_back(s.data());
    }
    float* const* data() { return pointers.data(); }
};

} // namespace

// Stops at the first short read: with blocks of 512, a noise of 1000 frames is fed as 512 and 488,
// and no third read happens. A length that is an exact multiple ends on a read of 0 instead. An
// empty noise therefore succeeds without a process call.
Failure learnPass(PluginInstance& p, AudioSource& noise, int blockSize, const std::string& noiseName,
                  Progress& progress, Totals& totals)
{
    const int channels = noise.channelCount();
    Buffers in(channels, blockSize), out(channels, blockSize);
    const std::int64_t expected = noise.expectedFrames();
    for (std::int64_t done = 0;;)
    {
        const int n = noise.read(in.data(), blockSize);
        if (n < 0)
            return badInput(noiseName + ": reading failed");
        if (n == 0)
            return {};
        const double t0 = threadCpuSeconds();
        if (!p.process(in.data(), out.data(), n))
            return failed("the plug-in refused a block of " + std::to_string(n) + " samples");
        totals.cpuSeconds += threadCpuSeconds() - t0;
        done += n;
        // The expected length may turn out too small, so the total grows with `done` and progress
        // never passes its end.
        progress.update(done, std::max(expected, done));
        if (n < blockSize)
            return {};
    }
}

Failure mainPass(PluginInstance& p, PluginInstance* beforeExpander, int lookahead, float thresholdDb,
                 AudioSource& input, AudioSink& output, const Options& o, const PassNames& names,
                 Progress& progress, Totals& totals)
{
    const int channels = input.channelCount();
    const double rate = input.sampleRate();
    Buffers in(channels, o.blockSize), out(channels, o.blockSize), wet(channels, o.blockSize),
        result(channels, o.blockSize);
    // A ring of `lookahead` + 1 frames per channel. The slot after the one just written holds the
    // oldest frame, exactly `lookahead` frames back; with a lookahead of 0 the single slot gives
    // back the frame just stored.
    std::vector<std::vector<float>> delay(static_cast<std::size_t>(channels),
                                          std::vector<float>(static_cast<std::size_t>(lookahead) + 1));
    std::size_t delayAt = 0;
    // The plug-in's own solo signals and below-threshold gate, which a host cannot ask it to play.
    SoloMix mix;
    mix.prepare(rate);
    // Both depend only on the threshold and the rate, which are fixed for the pass, so they stay
    // outside the frame loop.
    const float thresholdGain = SoloMix::thresholdGain(thresholdDb);
    const float gateStep = SoloMix::gateStep(rate);

    // Trailing zeros push the last samples out: the pass ends `lookahead` frames after the input did, which
    // the first short read shows.
    std::int64_t inputEnd = -1;
    // With blocks of 4, a lookahead of 3 and 6 input frames, the blocks are 4, 4 and 1 frames long
    // and keep 1, 4 and 1 of them: 6 in all. The second read returns 2, which sets `inputEnd` to 6
    // and the stop to frame 9.
    for (std::int64_t done = 0; inputEnd < 0 || done < inputEnd + lookahead;)
    {
        const int n =
            inputEnd < 0 ? o.blockSize
                         : static_cast<int>(std::min<std::int64_t>(o.blockSize, inputEnd + lookahead - done));
        const int real = inputEnd < 0 ? input.read(in.data(), n) : 0;
        if (real < 0)
            return badInput(names.input + ": reading failed");
        if (inputEnd >= 0)
            for (int c = 0; c < channels; ++c)
                std::fill(in.data()[c], in.data()[c] + n, 0.0f);
        else if (real < n)
            inputEnd = done + real;
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < real; ++k)
                totals.inputEnergy += double(in.data()[c][k]) * in.data()[c][k];

        const double t0 = threadCpuSeconds();
        // Both instances get the same block, so frame k of `wet` and of `out` belong to the same
        // moment. Their time is counted together.
        const bool ok = p.process(in.data(), out.data(), n) &&
                        (beforeExpander == nullptr || beforeExpander->process(in.data(), wet.data(), n));
        totals.cpuSeconds += threadCpuSeconds() - t0;
        if (!ok)
            return failed("the plug-in refused a block of " + std::to_string(n) + " samples");
        float* const* before = beforeExpander != nullptr ? wet.data() : out.data();

        int kept = 0;
        for (int k = 0; k < n; ++k)
        {
            // Two slots, as in `w` below, so the pass handles mono and stereo only.
            float aligned[2] = {};
            for (int c = 0; c < channels; ++c)
            {
                auto& line = delay[static_cast<std::size_t>(c)];
                line[delayAt] = in.data()[c][k];
                aligned[c] = line[(delayAt + 1) % line.size()];
            }
            delayAt = (delayAt + 1) % delay[0].size();
            // The gate carries its state from frame to frame, so it also moves on frames that are
            // dropped below; it has then followed the signal by the time the first frame is kept.
            if (o.solo == solo::belowThreshold)
            {
                const float w[2] = {before[0][k], channels > 1 ? before[1][k] : 0.0f};
                mix.moveBelowGate(mix.detectLevel(w, channels, thresholdDb), thresholdGain, gateStep);
            }
            const std::int64_t source = done + k - lookahead; // the input frame this output frame belongs to
            // Drops the first `lookahead` frames, which precede the input, and frames past its
            // end, which occur when a short read leaves more room in the block than the lookahead
            // fills.
            if (source < 0 || (inputEnd >= 0 && source >= inputEnd))
                continue;
            for (int c = 0; c < channels; ++c)
            {
                const float post = out.data()[c][k];
                // `o.solo` is used directly as an index, so the order of the signals must match
                // the solo values. The energy below sums the processed output even when a solo
                // signal is written.
                result.data()[c][kept] = mix.signals(before[c][k], aligned[c], post)[o.solo];
                totals.outputEnergy += double(post) * post;
            }
            ++kept;
        }
        // A block that lies wholly within the lookahead keeps nothing and is not written.
        if (kept > 0 && !output.write(result.data(), kept))
            return failed(names.output + ": writing failed (disk full or file too large?)");
        done += n;
        const std::int64_t total =
            (inputEnd >= 0 ? inputEnd : std::max(input.expectedFrames(), done)) + lookahead;
        progress.update(done, total);
    }
    return {};
}

// Sends one sample of 0.5 and returns the index of the first output sample above half of it. It
// looks at 256 frames, so a delay of 0 to 255 can be found: a hit at k = 10 in the second block
// gives 138. `delay` is left untouched on failure.
Failure measureDelay(const PluginModule& module, const vst3::PClassInfo& effect, double sampleRate,
                     int& delay)
{
    constexpr int block = 128, blocks = 2;
    PluginInstance probe;
    std::string error;
    ParameterIds ids;
    if (!probe.create(module, effect, error))
        return failed(error);
    if (auto r = ids.find(probe))
        return r;
    if (!probe.setParameter(ids[parameters::denoiseMode],
                            parameters::normalizedOnScale(parameters::denoiseMode, talkMode)) ||
        !probe.setParameter(ids[parameters::noiseReduction], 0.0) ||
        !probe.setParameter(ids[parameters::bypass], 0.0))
        return failed("the plug-in refused a parameter value");
    std::string call;
    if (probe.start(sampleRate, 1, block, false, call) != vst3::kResultOk)
        return failed("the plug-in refused " + call + " while its delay was measured");
    Buffers in(1, block), out(1, block);
    in.data()[0][0] = 0.5f;
    for (int b = 0; b < blocks; ++b)
    {
        if (!probe.process(in.data(), out.data(), block))
            return failed("the plug-in refused a block while its delay was measured");
        for (int k = 0; k < block; ++k)
            if (std::abs(out.data()[0][k]) > 0.25f)
            {
                delay = b * block + k;
                return {};
            }
        // The impulse must go in once only; the second block is silence.
        in.data()[0][0] = 0.0f;
    }
    return failed("the plug-in's delay could not be measured");
}

} // namespace velsa::tool
