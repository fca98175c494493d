#include "engine/MainDenoiser.h"

#include "engine/BandSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace velsa
{
namespace
{
constexpr int talkMode = 0, singMode = 1, balanceMode = 2;

// Zero-filled, then constructed, so padding and whatever a constructor leaves alone read 0 (value
// initialisation skips the fill for a class with its own constructor). Allocated as `delete` releases it.
template <class Channel> bool renew(std::unique_ptr<Channel>& channel) noexcept
{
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

} // namespace

bool MainDenoiser::prepare(double sampleRate, int maxBlockSize)
{
    ready = false;
    for (int i = 0; i < 2; ++i)
    {
        if (!renew(talkChannels[i]) || !renew(balanceChannels[i]) || !renew(singChannels[i]))
            return false;
        if (!talkChannels[i]->prepare(sampleRate) || !balanceChannels[i]->prepare(sampleRate) ||
            !singChannels[i]->prepare(sampleRate, false))
            return false;
        for (VoiceChannel* voice : {talkChannels[i].get(), balanceChannels[i].get()})
            voice->setDepth(35.0);
        singChannels[i]->depth = 75.0;
        singChannels[i]->variantSelector = 1;
    }
    equalizer.prepare(sampleRate);
    fadeStep = 1.0 / std::max(std::ceil(0.005 * sampleRate), 1.0);
    started = false;
    fadePosition = 0.0;
    singPeriod = std::max(maxBlockSize, 1);
    activeMode = talkMode;
    fadingMode = -1;
    targetMode = talkMode;
    singPhase = 0;
    ready = true;
    return true;
}

void MainDenoiser::resetModeLearning(int mode) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        if (mode == singMode)
            singChannels[i]->resetLearning();
        else
            (mode == talkMode ? talkChannels : balanceChannels)[i]->resetLearning();
    }
}

void MainDenoiser::resetModeSignal(int mode) noexcept
{
    if (mode == singMode)
    {
        for (auto& sing : singChannels)
            sing->resetSignal();
        singPhase = 0;
        return;
    }
    for (auto& voice : mode == talkMode ? talkChannels : balanceChannels)
        voice->resetSignal();
    if (mode == balanceMode)
        equalizer.resetSignal();
}

void MainDenoiser::processVoice(VoiceChannel* const* pair, float* const* channels, int numChannels,
                                int numSamples, double strength) noexcept
{
    if (numChannels == 2 && pair[0]->clock.samplesToFrame == pair[1]->clock.samplesToFrame)
    {
        for (int offset = 0; offset < numSamples;)
        {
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
        int phase = singPhase;
        for (int offset = 0; offset < numSamples;)
        {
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
    const double strength = 1.0 - std::pow(10.0, -clamped / 800.0);
    if (mode == singMode)
    {
        processSing(channels, numChannels, numSamples, strength);
        return;
    }
    if (mode == balanceMode)
        equalizer.process(channels, numChannels, numSamples, amount);
    const auto& voices = mode == balanceMode ? balanceChannels : talkChannels;
    VoiceChannel* const pair[2] = {voices[0].get(), voices[1].get()};
    processVoice(pair, channels, numChannels, numSamples, strength);
}

void MainDenoiser::process(float* const* channels, int numChannels, int numSamples, float amount,
                           int mode) noexcept
{
    numChannels = std::min(numChannels, 2);
    if (!ready || numSamples <= 0 || numChannels <= 0)
        return;
    const int requested = std::clamp(mode, 0, 2);
    const bool reducing = amount > 0.0f; // false for NaN as well

    if (!started)
    {
        targetMode = activeMode = requested;
        fadingMode = -1;
        fadePosition = 0.0;
        started = true;
        processMode(channels, numChannels, numSamples, reducing ? amount : 0.0f, activeMode);
        return;
    }

    if (requested != targetMode)
        resetModeLearning(requested);

    if (!reducing)
    {
        // With zero reduction every mode only delays the signal: switch at once, carrying the delay line.
        const int heard = fadingMode < 0 ? activeMode : (fadePosition < 0.5 ? fadingMode : targetMode);
        activeMode = heard;
        if (requested != heard)
        {
            resetModeSignal(requested);
            for (int c = 0; c < numChannels; ++c)
            {
                const double* from = lookaheadHistoryOf(*this, heard, c);
                std::copy(from, from + talkChannels[c]->filterBank.lookahead,
                          lookaheadHistoryOf(*this, requested, c));
            }
            activeMode = requested;
        }
        targetMode = activeMode;
        fadingMode = -1;
        fadePosition = 0.0;
        processMode(channels, numChannels, numSamples, 0.0f, activeMode);
        return;
    }

    if (fadingMode < 0)
    {
        if (requested != activeMode)
        {
            fadingMode = activeMode;
            targetMode = requested;
            fadePosition = 0.0;
            resetModeSignal(requested);
        }
    }
    else if (requested != targetMode)
    {
        if (fadePosition < 0.5)
        {
            activeMode = fadingMode;
            targetMode = requested;
            fadePosition = 0.0;
            if (requested == fadingMode)
                fadingMode = -1;
            else
                resetModeSignal(requested);
        }
        else
        {
            activeMode = fadingMode = targetMode;
            targetMode = requested;
            fadePosition = 0.0;
            resetModeSignal(requested);
        }
    }

    for (int offset = 0; offset < numSamples;)
    {
        float* host[2] = {channels[0] + offset, numChannels > 1 ? channels[1] + offset : nullptr};
        const int left = numSamples - offset;
        if (fadingMode < 0)
        {
            processMode(host, numChannels, left, amount, activeMode);
            return;
        }
        const int remaining = std::max(1, (int)std::ceil((1.0 - fadePosition) / fadeStep));
        const int chunk = std::min({remaining, left, fadeChunk});
        float* scratch[2] = {fadeScratch[0], fadeScratch[1]};
        for (int c = 0; c < numChannels; ++c)
            std::copy(host[c], host[c] + chunk, scratch[c]);
        processMode(host, numChannels, chunk, amount, fadingMode);
        processMode(scratch, numChannels, chunk, amount, targetMode);
        for (int i = 0; i < chunk; ++i)
        {
            fadePosition = std::min(fadePosition + fadeStep, 1.0);
            for (int c = 0; c < numChannels; ++c)
                host[c][i] =
                    (float)((double)scratch[c][i] * fadePosition + (double)host[c][i] * (1.0 - fadePosition));
        }
        if (fadePosition >= 1.0)
        {
            fadingMode = -1;
            fadePosition = 0.0;
            activeMode = targetMode;
        }
        offset += chunk;
    }
}

} // namespace velsa
