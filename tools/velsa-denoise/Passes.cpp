/*
 * Streams audio through plug-in instances in blocks of at most o.blockSize frames and adds CPU
 * time and signal energy to the caller's totals. The delay that measureDelay finds with its own
 * short-lived instance is the lookahead mainPass needs: it feeds that many extra frames, drops as
 * many from the front of the output and delays the dry signal to match. A pass ends at the first
 * failure and returns it, while an empty Failure means the whole length was processed. Instances
 * keep their state between blocks, so blocks must be fed in file order.
 */
#include "tools/velsa-denoise/Passes.h"

#include "tools/velsa-denoise/PluginParameters.h"
#include "tools/velsa-denoise/ProgressBar.h"

#include "engine/MainDenoiser.h"
#include "plugin/MonitorMix.h"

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

// CPU time of the calling thread alone: waiting and the work of other threads do not count. Only
// differences between two calls have a meaning.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Zero-filled planar sample blocks along with the array of channel pointers that process and read
// take. The pointers refer to this object's own storage, so the vectors must not be resized, and a
// copy would still point into the source.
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

// Adds only CPU time to the totals; the energies are summed in mainPass. The last block may be
// shorter than o.blockSize, and a file without frames succeeds without any process call.
Failure learnPass(PluginInstance& p, AudioFileReader& noise, const Options& o, std::ostream& err, bool bar,
                  Totals& totals)
{
    const auto& f = noise.info();
    Buffers in(f.channels, o.blockSize), out(f.channels, o.blockSize);
    ProgressBar progress(err, bar, "learning ");
    for (std::int64_t done = 0; done < f.frames;)
    {
        // The minimum is taken in 64 bits before narrowing, so a file with more frames than an int
        // holds still gives a valid block size.
        const int n = static_cast<int>(std::min<std::int64_t>(o.blockSize, f.frames - done));
        if (noise.read(in.data(), n) < 0)
            return badInput(o.learnFile + ": reading failed");
        const double t0 = threadCpuSeconds();
        if (!p.process(in.data(), out.data(), n))
            return failed("the plug-in refused a block of " + std::to_string(n) + " samples");
        totals.cpuSeconds += threadCpuSeconds() - t0;
        done += n;
        progress.update(done, f.frames);
    }
    return {};
}

Failure mainPass(PluginInstance& p, PluginInstance* beforeExpander, int lookahead, float thresholdDb,
                 AudioFileReader& input, AudioFileWriter& writer, const Options& o, std::ostream& err,
                 bool bar, Totals& totals)
{
    const auto& f = input.info();
    const int channels = f.channels;
    const std::int64_t total = f.frames + lookahead; // trailing zeros push the last samples out
    Buffers in(channels, o.blockSize), out(channels, o.blockSize), wet(channels, o.blockSize),
        result(channels, o.blockSize);
    // One ring per channel that delays the dry input by lookahead frames. The extra slot lets the
    // newest and the oldest sample exist together, and keeps the ring usable when lookahead is 0.
    std::vector<std::vector<float>> delay(static_cast<std::size_t>(channels),
                                          std::vector<float>(static_cast<std::size_t>(lookahead) + 1));
    std::size_t delayAt = 0;
    // The plug-in's own solo signals and below-threshold gate, which a host cannot ask it to play.
    MonitorMix mix;
    mix.prepare(f.sampleRate);
    const float thresholdGain = MonitorMix::thresholdGain(thresholdDb);
    const float gateStep = MonitorMix::gateStep(f.sampleRate);

    ProgressBar progress(err, bar, "velsa-denoise");
    for (std::int64_t done = 0; done < total;)
    {
        const int n = static_cast<int>(std::min<std::int64_t>(o.blockSize, total - done));
        const int real = input.read(in.data(), n);
        if (real < 0)
            return badInput(o.input + ": reading failed");
        // Only the frames that came from the file count, so the padding at the end does not enter
        // the input energy.
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < real; ++k)
                totals.inputEnergy += double(in.data()[c][k]) * in.data()[c][k];

        const double t0 = threadCpuSeconds();
        // Both instances get the same blocks in the same order, which keeps their outputs in step
        // frame by frame. The CPU time covers both.
        const bool ok = p.process(in.data(), out.data(), n) &&
                        (beforeExpander == nullptr || beforeExpander->process(in.data(), wet.data(), n));
        totals.cpuSeconds += threadCpuSeconds() - t0;
        if (!ok)
            return failed("the plug-in refused a block of " + std::to_string(n) + " samples");
        // Without a second instance the processed output itself stands in for the signal before
        // the expander.
        float* const* before = beforeExpander != nullptr ? wet.data() : out.data();

        int kept = 0;
        for (int k = 0; k < n; ++k)
        {
            float aligned[2] = {};
            for (int c = 0; c < channels; ++c)
            {
                auto& line = delay[static_cast<std::size_t>(c)];
                line[delayAt] = in.data()[c][k];
                // The slot after the one just written holds the oldest sample. With lookahead 2
                // the ring has 3 slots: frame 2 goes into slot 2 and slot 0 is read, which holds
                // frame 0.
                aligned[c] = line[(delayAt + 1) % line.size()];
            }
            // The write position is shared by all channels, so it moves once per frame, after
            // every channel has been stored.
            delayAt = (delayAt + 1) % delay[0].size();
            if (o.solo == solo::belowThreshold)
            {
                const float w[2] = {before[0][k], channels > 1 ? before[1][k] : 0.0f};
                // The gate carries its state from frame to frame, so it moves once per frame for
                // all channels together, and also during the frames dropped below.
                mix.moveBelowGate(mix.detectLevel(w, channels, thresholdDb), thresholdGain, gateStep);
            }
            // The first lookahead output frames precede the start of the input. For 1000 input
            // frames and a lookahead of 64, 1064 are processed, 64 dropped and 1000 written. kept
            // packs the rest at the front of the result.
            if (done + k < lookahead)
                continue;
            for (int c = 0; c < channels; ++c)
            {
                const float post = out.data()[c][k];
                result.data()[c][kept] = mix.signals(before[c][k], aligned[c], post)[o.solo];
                // The energy is that of the processed output, even when a solo signal is what gets
                // written.
                totals.outputEnergy += double(post) * post;
            }
            ++kept;
        }
        if (kept > 0 && !writer.write(result.data(), kept))
            return failed(o.output + ": writing failed (disk full or file too large?)");
        done += n;
        progress.update(done, total);
    }
    return {};
}

Failure measureDelay(const PluginModule& module, const vst3::PClassInfo& effect, double sampleRate,
                     int& delay)
{
    // Two blocks of 128 limit the search to delays from 0 to 255 samples.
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
        // The first sample above half the height of the 0.5 impulse marks the delay. A hit at k =
        // 10 in the second block gives 128 + 10 = 138.
        for (int k = 0; k < block; ++k)
            if (std::abs(out.data()[0][k]) > 0.25f)
            {
                delay = b * block + k;
                return {};
            }
        // The impulse must sound only once, so the second block is silent.
        in.data()[0][0] = 0.0f;
    }
    return failed("the plug-in's delay could not be measured");
}

} // namespace velsa::tool
