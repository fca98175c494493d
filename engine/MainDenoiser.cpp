/*
 * Runs up to two audio channels in place through one of three modes, each with its own pair of
 * channel objects that learn noise separately. prepare() must succeed before process() touches the
 * audio. Each block first goes through the mode switch, whose changes may relearn, clear or carry
 * over state, and then through the active mode, or through two modes at once while a fade runs.
 * The voice and sing paths cut the block into pieces that never cross a frame end, and the channel
 * clocks and the shared sing phase carry the position from block to block.
 */
#include "engine/MainDenoiser.h"

#include "engine/learning/LearningTime.h"
#include "engine/maths/Power.h"
#include "engine/synthesis/BandSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace velsa
{
namespace
{

// Zero-filled, then constructed, so padding and whatever a constructor leaves alone read 0 (value
// initialisation skips the fill for a class with its own constructor). Allocated as `delete` releases it.
template <class Channel> bool renew(std::unique_ptr<Channel>& channel) noexcept
{
    // The old object goes first, so two never exist side by side; if the allocation fails the
    // pointer stays null, which the queries and resetLearning() check for.
    channel.reset();
    void* memory;
    if constexpr (alignof(Channel) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        memory = ::operator new(sizeof(Channel), std::align_val_t(alignof(Channel)), std::nothrow);
    else
        memory = ::operator new(sizeof(Channel), std::nothrow);
    if (memory == nullptr)
        return false;
    std::memset(memory, 0, sizeof(Channel));
    channel.reset(::new (memory) Channel());
    return true;
}

/** The look-ahead history of mode `mode`'s channel object for audio channel `c`. */
double* lookaheadHistoryOf(MainDenoiser& engine, int mode, int c) noexcept
{
    if (mode == singMode)
        return engine.singChannels[c]->lookaheadHistory;
    return (mode == talkMode ? engine.talkChannels : engine.balanceChannels)[c]->lookaheadHistory;
}

/** Takes over what `from` has learned: the learned fields, from which the estimates glide on. */
template <class Channel> void takeChannelLearning(Channel& to, const Channel& from) noexcept
{
    carry::takeLearned(to, from);
    // The glide starts at the estimates the source was using, whereas restartLearning() starts it
    // at the channel's own.
    for (std::size_t b = 0; b < std::size(to.bands); ++b)
        to.bands[b].blendOrigin = from.bands[b].noiseEstimate;
}

} // namespace

bool MainDenoiser::prepare(double sampleRate, int maxBlockSize)
{
    FilterBanks designs;
    designs.design(sampleRate);
    return prepare(designs, maxBlockSize);
}

bool MainDenoiser::prepare(const FilterBanks& designs, int maxBlockSize)
{
    // Stays false if a step below fails, so process() then returns with the audio untouched
    // instead of using half-prepared channels.
    ready = false;
    const double sampleRate = designs.voice.sampleRate;
    for (int i = 0; i < 2; ++i)
    {
        if (!renew(talkChannels[i]) || !renew(balanceChannels[i]) || !renew(singChannels[i]))
            return false;
        if (!talkChannels[i]->prepare(designs.voice) || !balanceChannels[i]->prepare(designs.voice) ||
            !singChannels[i]->prepare(designs.sing, false))
            return false;
        // The channels are new objects, so settings made on the previous ones are gone and these
        // values apply after each prepare.
        for (VoiceChannel* voice : {talkChannels[i].get(), balanceChannels[i].get()})
            voice->setDepth(35.0);
        singChannels[i]->depth = 75.0;
        singChannels[i]->variantSelector = SingingChannel::liftingCurve;
    }
    equalizer.prepare(sampleRate);
    modeSwitch.prepare(sampleRate);
    // At least 1, because processSing() takes the phase modulo this period.
    singPeriod = std::max(maxBlockSize, 1);
    singPhase = 0;
    ready = true;
    return true;
}

void MainDenoiser::resetModeLearning(int mode) noexcept
{
    // Dereferences the channels unchecked; process() gets here only once ready is set, which means
    // that all six exist.
    for (int i = 0; i < 2; ++i)
    {
        if (mode == singMode)
            singChannels[i]->resetLearning();
        else
            (mode == talkMode ? talkChannels : balanceChannels)[i]->resetLearning();
    }
}

void MainDenoiser::resetLearning() noexcept
{
    // Each pointer is checked because this may be called before prepare() or after one that
    // failed.
    for (int i = 0; i < 2; ++i)
    {
        if (talkChannels[i])
            talkChannels[i]->resetLearning();
        if (balanceChannels[i])
            balanceChannels[i]->resetLearning();
        if (singChannels[i])
            singChannels[i]->resetLearning();
    }
}

int MainDenoiser::lookahead() const noexcept
{
    return talkChannels[0] ? talkChannels[0]->filterBank.lookahead : 0;
}

double MainDenoiser::learningProgress(int mode, int channels) const noexcept
{
    double seconds = 0.0;
    for (int c = 0; c < std::min(channels, 2); ++c)
    {
        double s = 0.0;
        if (mode == singMode)
            s = singChannels[c] ? singChannels[c]->learnedSeconds : 0.0;
        else if (const VoiceChannel* voice = (mode == talkMode ? talkChannels : balanceChannels)[c].get())
            s = voice->learnedSeconds;
        // The channel that has learned longest counts: 1.6 s and 0.8 s give 1.6 s.
        seconds = c == 0 ? s : std::max(seconds, s);
    }
    const double progress = seconds / learningSeconds;
    // NaN fails both comparisons inside std::clamp and would come out unchanged, so it is turned
    // into 0 first.
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

int MainDenoiser::frozenMask(int channels) const noexcept
{
    // Two bits per mode, the lower for channel 0: talk has bits 0 and 1, sing 2 and 3, balance 4
    // and 5. Talk frozen on both channels and sing on channel 1 give 1 + 2 + 8 = 11.
    int mask = 0;
    for (int c = 0; c < std::min(channels, 2); ++c)
    {
        if (talkChannels[c] && talkChannels[c]->learningComplete)
            mask |= 1 << c;
        if (singChannels[c] && singChannels[c]->learningComplete)
            mask |= 1 << (2 + c);
        if (balanceChannels[c] && balanceChannels[c]->learningComplete)
            mask |= 1 << (4 + c);
    }
    return mask;
}

void MainDenoiser::transferLearning(const MainDenoiser& source, int sourceChannels) noexcept
{
    // A transfer onto itself would still overwrite the blend origins and the sing gain scales.
    if (&source == this)
        return;
    for (int c = 0; c < 2; ++c)
    {
        // Unless the source ran in stereo, its channel 0 supplies both channels here.
        const int s = sourceChannels == 2 ? c : 0;
        if (talkChannels[c] && source.talkChannels[s])
            takeChannelLearning(*talkChannels[c], *source.talkChannels[s]);
        if (balanceChannels[c] && source.balanceChannels[s])
            takeChannelLearning(*balanceChannels[c], *source.balanceChannels[s]);
        SingingChannel* to = singChannels[c].get();
        const SingingChannel* from = source.singChannels[s].get();
        if (!to || !from)
            continue;
        takeChannelLearning(*to, *from);
        // The sing channel's gain curve follows the shape of the estimates: rebuild it from the new ones.
        for (int b = 0; b < SingingChannel::bandCount; ++b)
        {
            to->updateWeightedFloor(b);
            to->bands[b].gainScale = SingingChannel::snrDivisor;
        }
        to->updateNoiseShape();
        to->mappingDirty = true;
    }
}

void MainDenoiser::resetModeSignal(int mode) noexcept
{
    if (mode == singMode)
    {
        for (auto& sing : singChannels)
            sing->resetSignal();
        // Both sing channels share this phase, so it restarts together with their signal state.
        singPhase = 0;
        return;
    }
    for (auto& voice : mode == talkMode ? talkChannels : balanceChannels)
        voice->resetSignal();
    // The equalizer runs in balance mode alone, so the other modes leave its state as it is.
    if (mode == balanceMode)
        equalizer.resetSignal();
}

void MainDenoiser::processVoice(VoiceChannel* const* pair, float* const* channels, int numChannels,
                                int numSamples, double strength) noexcept
{
    // The joint synthesis needs pieces that end at the same sample in both channels. Clocks in
    // step allow that, and both then advance by equal lengths; otherwise each channel is cut at
    // its own frame ends below.
    if (numChannels == 2 && pair[0]->clock.samplesToFrame == pair[1]->clock.samplesToFrame)
    {
        for (int offset = 0; offset < numSamples;)
        {
            // With 300 samples to the frame end and frames of 480, a block of 512 runs as 300 and
            // 212. advanceFrame() has to leave samplesToFrame above 0, or the loop would stop
            // moving.
            const int length = std::min(numSamples - offset, pair[0]->clock.samplesToFrame);
            float* left = channels[0] + offset;
            float* right = channels[1] + offset;
            pair[0]->analyze(left, length, strength);
            pair[1]->analyze(right, length, strength);
            synthesizeStereo(*pair[0], *pair[1], left, right, length);
            pair[0]->advanceFrame(length);
            pair[1]->advanceFrame(length);
            offset += length;
        }
        return;
    }
    for (int c = 0; c < numChannels; ++c)
    {
        VoiceChannel& voice = *pair[c];
        for (int offset = 0; offset < numSamples;)
        {
            const int length = std::min(numSamples - offset, voice.clock.samplesToFrame);
            float* piece = channels[c] + offset;
            voice.analyze(piece, length, strength);
            synthesizeChannel(voice, piece, length);
            voice.advanceFrame(length);
            offset += length;
        }
    }
}

void MainDenoiser::processSing(float* const* channels, int numChannels, int numSamples,
                               double strength) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        SingingChannel& sing = *singChannels[c];
        // Each channel starts from the same phase, so the member is moved on only once, after the
        // loop.
        int phase = singPhase;
        for (int offset = 0; offset < numSamples;)
        {
            // Pieces also end where the phase wraps, wherever the host's blocks begin. With a
            // period of 512, phase 400 and no frame end nearer, a block of 256 runs as 112 and
            // 144, and the phase ends at 144.
            const int length = std::min({numSamples - offset, sing.clock.samplesToFrame, singPeriod - phase});
            sing.process(channels[c] + offset, length, strength);
            sing.advanceFrame(length);
            phase = (phase + length) % singPeriod;
            offset += length;
        }
    }
    // In 64 bits: with a maximum block size near INT_MAX the phase plus a block would overflow.
    singPhase = static_cast<int>((static_cast<long long>(singPhase) + numSamples) % singPeriod);
}

void MainDenoiser::processMode(float* const* channels, int numChannels, int numSamples, float amount,
                               int mode) noexcept
{
    const double clamped = std::isfinite(amount) ? std::clamp((double)amount, 0.0, 100.0) : 0.0;
    // Amount 0 gives strength 0, 50 about 0.13 and 100 about 0.25. An infinite or NaN amount
    // counts as 0, not as 100.
    const double strength = 1.0 - maths::pow(10.0, -clamped / 800.0);
    if (mode == singMode)
    {
        processSing(channels, numChannels, numSamples, strength);
        return;
    }
    // Equalizes in place before the noise reduction, so the balance channels analyse and learn
    // from the equalized signal.
    if (mode == balanceMode)
        equalizer.process(channels, numChannels, numSamples, amount);
    const auto& voices = mode == balanceMode ? balanceChannels : talkChannels;
    VoiceChannel* const pair[2] = {voices[0].get(), voices[1].get()};
    processVoice(pair, channels, numChannels, numSamples, strength);
}

void MainDenoiser::applyChanges(const ModeSwitch::Changes& changes, int numChannels) noexcept
{
    if (changes.relearn)
        resetModeLearning(changes.mode);
    if (changes.clearSignal)
        resetModeSignal(changes.mode);
    // Carrying comes last: clearing signal state zeroes the look-ahead history, so a copy made
    // earlier would be lost. A negative carryFrom means nothing to carry.
    if (changes.carryFrom < 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        // The mode's next piece then begins with real input. The talk bank's look-ahead sets the
        // length for source and target alike, so this relies on the modes sharing one look-ahead.
        const double* from = lookaheadHistoryOf(*this, changes.carryFrom, c);
        std::copy(from, from + talkChannels[c]->filterBank.lookahead,
                  lookaheadHistoryOf(*this, changes.mode, c));
    }
}

void MainDenoiser::process(float* const* channels, int numChannels, int numSamples, float amount,
                           int mode) noexcept
{
    // Channels beyond the second are left as they came.
    numChannels = std::min(numChannels, 2);
    if (!ready || numSamples <= 0 || numChannels <= 0)
        return;
    const bool reducing = amount > 0.0f; // false for NaN as well
    applyChanges(modeSwitch.request(mode, reducing), numChannels);
    // At 0 the audio still runs through the mode, with strength 0, so its states keep following
    // the input.
    const float applied = reducing ? amount : 0.0f;

    for (int offset = 0; offset < numSamples;)
    {
        float* host[2] = {channels[0] + offset, numChannels > 1 ? channels[1] + offset : nullptr};
        const int left = numSamples - offset;
        if (!modeSwitch.fading())
        {
            processMode(host, numChannels, left, applied, modeSwitch.activeMode);
            return;
        }
        // Both modes run on every sample of the fade, so each keeps its filter and look-ahead states.
        const int chunk = std::min({modeSwitch.samplesLeft(), left, fadeChunk});
        float* scratch[2] = {fadeScratch[0], fadeScratch[1]};
        // processMode() overwrites its buffers, so the input is copied before the first call. The
        // two modes must differ, or the same channel objects would take these samples twice.
        for (int c = 0; c < numChannels; ++c)
            std::copy(host[c], host[c] + chunk, scratch[c]);
        processMode(host, numChannels, chunk, applied, modeSwitch.fadingMode);
        processMode(scratch, numChannels, chunk, applied, modeSwitch.targetMode);
        modeSwitch.mix(host, scratch, numChannels, chunk);
        offset += chunk;
    }
}

} // namespace velsa
