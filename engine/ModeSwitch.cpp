/*
 * Decides, block by block, which mode is heard and moves a linear fade from the outgoing to the
 * incoming mode. prepare sets the step and must come first; request then turns each block's wish
 * into state changes plus orders for the engine. While a fade runs, samplesLeft bounds the piece
 * and mix advances the position, so only mix completes a fade.
 */
#include "engine/ModeSwitch.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

void ModeSwitch::prepare(double sampleRate) noexcept
{
    // Rounded up to whole samples: 44100 Hz gives 220.5, so 221 steps of 1/221.
    fadeStep = 1.0 / std::max(std::ceil(0.005 * sampleRate), 1.0);
    started = false;
    fadePosition = 0.0;
    activeMode = talkMode;
    fadingMode = -1;
    targetMode = talkMode;
}

ModeSwitch::Changes ModeSwitch::request(int mode, bool reducing) noexcept
{
    const int requested = std::clamp(mode, 0, modeCount - 1);
    Changes changes{requested};
    if (!started)
    {
        targetMode = activeMode = requested;
        fadingMode = -1;
        fadePosition = 0.0;
        started = true;
        return changes;
    }

    // Compared with the target, not the heard mode, so repeating a request during its own fade
    // does not restart learning.
    changes.relearn = requested != targetMode;

    if (!reducing)
    {
        // A fade cut short by zero reduction settles on whichever mode dominates the mix; at
        // exactly 0.5 that is the incoming one.
        const int heard = fadingMode < 0 ? activeMode : (fadePosition < 0.5 ? fadingMode : targetMode);
        activeMode = heard;
        if (requested != heard)
        {
            changes.clearSignal = true;
            changes.carryFrom = heard;
            activeMode = requested;
        }
        targetMode = activeMode;
        fadingMode = -1;
        fadePosition = 0.0;
        return changes;
    }

    if (fadingMode < 0)
    {
        if (requested != activeMode)
        {
            fadingMode = activeMode;
            targetMode = requested;
            fadePosition = 0.0;
            changes.clearSignal = true;
        }
    }
    else if (requested != targetMode)
    {
        // Talk to Sing at 0.3, then Balance: Talk stays outgoing and Balance starts from 0. Asking
        // for Talk instead just ends the fade, its signal state uncleared because it was running
        // all along.
        if (fadePosition < 0.5)
        {
            activeMode = fadingMode;
            targetMode = requested;
            fadePosition = 0.0;
            if (requested == fadingMode)
                fadingMode = -1;
            else
                changes.clearSignal = true;
        }
        else
        {
            activeMode = fadingMode = targetMode;
            targetMode = requested;
            fadePosition = 0.0;
            changes.clearSignal = true;
        }
    }
    return changes;
}

int ModeSwitch::samplesLeft() const noexcept
{
    // The floor of 1 keeps the caller advancing when rounding leaves the position a hair below 1.
    return std::max(1, (int)std::ceil((1.0 - fadePosition) / fadeStep));
}

void ModeSwitch::mix(float* const* outgoing, const float* const* incoming, int numChannels,
                     int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // Clamped so that accumulated steps cannot overshoot and give the outgoing mode a negative
        // weight; samples past the end are purely incoming.
        fadePosition = std::min(fadePosition + fadeStep, 1.0);
        for (int c = 0; c < numChannels; ++c)
            outgoing[c][i] = (float)((double)incoming[c][i] * fadePosition +
                                     (double)outgoing[c][i] * (1.0 - fadePosition));
    }
    if (fadePosition >= 1.0)
    {
        fadingMode = -1;
        fadePosition = 0.0;
        activeMode = targetMode;
    }
}

} // namespace velsa
