#include "state/ProcessingState.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace velsa
{
namespace
{
/** Byte range of a member (of the object's class or one of its bases) inside the object. */
template <class T, class B, class M>
std::pair<std::size_t, std::size_t> memberRange(const T& object, M B::*member)
{
    const auto* base = reinterpret_cast<const char*>(&object);
    const auto* field = reinterpret_cast<const char*>(&(object.*member));
    return {(std::size_t)(field - base), sizeof(object.*member)};
}

/** Copies a plain object except the given members (design data and scratch buffers, which are large
    and either identical on both sides or transient). */
template <class T, class... B, class... M>
void copyExcept(T& target, const T& source, M B::*... skipped) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::pair<std::size_t, std::size_t> ranges[] = {memberRange(source, skipped)...};
    std::sort(std::begin(ranges), std::end(ranges));
    auto* to = reinterpret_cast<char*>(&target);
    const auto* from = reinterpret_cast<const char*>(&source);
    std::size_t position = 0;
    for (const auto& [offset, size] : ranges)
    {
        std::memcpy(to + position, from + position, offset - position);
        position = offset + size;
    }
    std::memcpy(to + position, from + position, sizeof(T) - position);
}

/** The re-estimated log-means and the eight statistics; the constants stay those of the target. */
void copyLearnedValues(AdaptiveNoiseModel& to, const AdaptiveNoiseModel& from) noexcept
{
    to.noiseLogMean = from.noiseLogMean;
    to.signalLogMean = from.signalLogMean;
    to.noiseLogSum = from.noiseLogSum;
    to.noiseLogSumSmooth = from.noiseLogSumSmooth;
    to.signalLogSum = from.signalLogSum;
    to.signalLogSumSmooth = from.signalLogSumSmooth;
    to.noiseWeight = from.noiseWeight;
    to.noiseWeightSmooth = from.noiseWeightSmooth;
    to.signalWeight = from.signalWeight;
    to.signalWeightSmooth = from.signalWeightSmooth;
}

template <class Channel> void transferBandsAndProgress(Channel& to, const Channel& from) noexcept
{
    for (std::size_t b = 0; b < std::size(to.bands); ++b)
    {
        copyLearnedValues(to.bands[b].steadyModel, from.bands[b].steadyModel);
        copyLearnedValues(to.bands[b].quickModel, from.bands[b].quickModel);
        to.bands[b].noiseEstimate = from.bands[b].noiseEstimate;
        to.bands[b].blendOrigin = from.bands[b].noiseEstimate;
    }
    to.learningComplete = from.learningComplete;
    to.learnedSeconds = from.learnedSeconds;
    to.activity.activeSeconds = from.activity.activeSeconds;
    to.activity.noiseSeconds = from.activity.noiseSeconds;
    to.activity.hold = from.activity.hold;
}
} // namespace

VoiceChannel* ProcessingState::talk(int c) const noexcept
{
    return denoiser.talkChannels[c & 1].get();
}
VoiceChannel* ProcessingState::balance(int c) const noexcept
{
    return denoiser.balanceChannels[c & 1].get();
}
SingingChannel* ProcessingState::sing(int c) const noexcept
{
    return denoiser.singChannels[c & 1].get();
}

void ProcessingState::copyFrom(const ProcessingState& source) noexcept
{
    if (&source == this)
        return;
    sampleRate = source.sampleRate;
    channelCount = source.channelCount;
    maxBlockSeen = source.maxBlockSeen;
    blockSize = source.blockSize;
    samplesProcessed = source.samplesProcessed;
    generation = source.generation;
    sfeArmed = source.sfeArmed;

    const bool avx = cpu::active().avx;
    for (int c = 0; c < 2; ++c)
    {
        for (const bool balanceMode : {false, true})
        {
            VoiceChannel* to = balanceMode ? balance(c) : talk(c);
            const VoiceChannel* from = balanceMode ? source.balance(c) : source.talk(c);
            if (to && from)
            {
                copyExcept(*to, *from, &VoiceChannel::filterBank, &VoiceChannel::signal,
                           &VoiceChannel::gainBuffer);
                to->useAvx = avx;
            }
        }
        SingingChannel* to = sing(c);
        const SingingChannel* from = source.sing(c);
        if (to && from)
        {
            copyExcept(*to, *from, &SingingChannel::filterBank, &SingingChannel::signal,
                       &SingingChannel::gainBuffer);
            to->useAvx = avx;
        }
    }

    denoiser.equalizer = source.denoiser.equalizer;
    denoiser.fadePosition = source.denoiser.fadePosition;
    denoiser.fadeStep = source.denoiser.fadeStep;
    denoiser.activeMode = source.denoiser.activeMode;
    denoiser.fadingMode = source.denoiser.fadingMode;
    denoiser.targetMode = source.denoiser.targetMode;
    denoiser.singPhase = source.denoiser.singPhase;
    denoiser.singPeriod = source.denoiser.singPeriod;
    denoiser.started = source.denoiser.started;

    expander = source.expander;
    maximumReduction = source.maximumReduction;
    prepared = source.prepared;
}

void ProcessingState::transferLearning(const ProcessingState& source) noexcept
{
    if (&source == this)
        return;
    samplesProcessed = source.samplesProcessed;
    generation = source.generation;

    for (int c = 0; c < 2; ++c)
    {
        const int s = source.channelCount == 2 ? c : 0;
        if (talk(c) && source.talk(s))
            transferBandsAndProgress(*talk(c), *source.talk(s));
        if (balance(c) && source.balance(s))
            transferBandsAndProgress(*balance(c), *source.balance(s));
        SingingChannel* to = sing(c);
        const SingingChannel* from = source.sing(s);
        if (!to || !from)
            continue;
        transferBandsAndProgress(*to, *from);
        for (int b = 0; b < SingingChannel::bandCount; ++b)
        {
            to->updateWeightedFloor(b);
            to->bands[b].gainScale = SingingChannel::snrDivisor;
        }
        to->updateNoiseShape();
        to->mappingDirty = true;
    }
}

int ProcessingState::frozenMask() const noexcept
{
    int mask = 0;
    for (int c = 0; c < std::min(channelCount, 2); ++c)
    {
        if (talk(c) && talk(c)->learningComplete)
            mask |= 1 << c;
        if (sing(c) && sing(c)->learningComplete)
            mask |= 1 << (2 + c);
        if (balance(c) && balance(c)->learningComplete)
            mask |= 1 << (4 + c);
    }
    return mask;
}

} // namespace velsa
