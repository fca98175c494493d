/*
 * Finishes a block frame by frame: limiter, expander, display recording, solo mix, then the write
 * to the output. The order matters, since the limiter supplies both the limited signal the
 * expander works on and the delayed input the mix needs. Solo choice and expander arming are
 * settled before the loop; the meter and the editor's snapshot follow it.
 */
#include "processor/OutputChain.h"

#include <algorithm>
#include <cmath>

namespace velsa
{
namespace
{
constexpr int maxChannels = 2;

/** The measured reduction in dB, 0..60: the limiter's smoothed dry energy over its output energy. */
float reductionDb(const MaximumReduction& limiter, bool bypassed) noexcept
{
    if (bypassed || limiter.dryEnergy < 1e-12)
        return 0.0f;
    // Dry energy 1.0 against output energy 0.01 gives 20 dB. The 1e-30 floor keeps a silent output
    // from dividing by zero, and the clamp then reports 60.
    return static_cast<float>(
        std::clamp(10.0 * std::log10(limiter.dryEnergy / std::max(limiter.outputEnergy, 1e-30)), 0.0, 60.0));
}
} // namespace

void OutputChain::prepare(double rate) noexcept
{
    sampleRate = rate;
    soloMix.prepare(rate);
}

void OutputChain::armExpander(ProcessingState& ps, const OutputSettings& settings) noexcept
{
    // sfeArmed remembers that the expander is already running, so its state is reset when it
    // starts work and not again in every block.
    if (settings.bypassed)
        ps.sfeArmed = false;
    else if (settings.rangeDb < 0.0f && !ps.sfeArmed)
    {
        ps.expander.reset();
        ps.sfeArmed = true;
    }
    else if (settings.rangeDb == 0.0f)
        ps.sfeArmed = false;
}

void OutputChain::process(ProcessingState& ps, State& shared, const OutputSettings& settings,
                          const float* const* dry, const float* const* wet, float* const* output,
                          int channels, int samples) noexcept
{
    armExpander(ps, settings);
    const int lookahead = ps.denoiser.lookahead();
    const float threshold = settings.thresholdDb;
    const float range = settings.rangeDb;
    // A new limit glides in over the same 5 ms as a change of what the user listens to.
    ps.maximumReduction.setLimit(settings.maximumReductionDb, std::max(1, soloMix.monitorFadeLength));

    if (settings.bypassed || settings.offline)
    {
        // The solo signal stops without a fade here, and the shared choice returns to off so that
        // it does not come back when bypass ends.
        if (soloMix.engaged())
            soloMix.reset();
        if (shared.monitorMode.load() != solo::off)
            shared.monitorMode.store(solo::off);
    }
    else
        soloMix.select(shared.monitorMode.load());

    const float thresholdGain = SoloMix::thresholdGain(threshold);
    const float gateStep = SoloMix::gateStep(sampleRate);

    for (int s = 0; s < samples; ++s)
    {
        float dryFrame[maxChannels] = {};
        float wetFrame[maxChannels] = {};
        float aligned[maxChannels] = {};
        float post[maxChannels] = {};
        for (int c = 0; c < channels; ++c)
        {
            dryFrame[c] = dry[c][s];
            wetFrame[c] = wet[c][s];
        }
        ps.maximumReduction.process(dryFrame, wetFrame, aligned, channels, lookahead);
        if (range < 0.0f)
            ps.expander.processSample(wetFrame, wetFrame, channels, threshold, range, post);
        else
            std::copy(wetFrame, wetFrame + maxChannels, post);
        // Recorded before the solo mix overwrites post, so the display shows the processed signal
        // whatever the user listens to.
        shared.displayFeed.record(dryFrame, post, channels);

        soloMix.process(wetFrame, aligned, post, channels, threshold, range, thresholdGain, gateStep,
                        ps.expander);

        for (int c = 0; c < channels; ++c)
            output[c][s] = post[c];
    }

    shared.reductionDb.store(reductionDb(ps.maximumReduction, settings.bypassed));
    shared.displayFeed.publishIfDue(sampleRate, channels, settings.amount, lookahead);
}

} // namespace velsa
