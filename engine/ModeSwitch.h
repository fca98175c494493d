#pragma once

#include "engine/StateFields.h"

namespace velsa
{

/** The processing modes, numbered as the Denoise Mode parameter counts them. */
enum Mode : int
{
    talkMode = 0,    ///< speech: the talk channels
    singMode = 1,    ///< singing: the sing channels
    balanceMode = 2, ///< the balanced equalizer, then the balance channels
};
inline constexpr int modeCount = 3;

/** Which mode the engine lets be heard, and the 5 ms linear cross-fade from the outgoing to the incoming
    mode when the request changes. Per block it decides what the engine must reset in the requested mode
    before the audio runs, and while a fade runs it mixes the two modes' outputs; the engine runs the modes.
    Owned by the audio thread with its engine, prepared with it. */
struct ModeSwitch
{
    double fadePosition = 0.0; ///< progress of the running fade, 0 when none
    double fadeStep = 0.0;     ///< fadePosition increment per sample
    int activeMode = 0;        ///< mode heard when no fade runs
    int fadingMode = -1;       ///< outgoing mode of a running fade, -1 for none
    int targetMode = 0;        ///< mode last requested (incoming during a fade)
    bool started = false;      ///< false until the first block after prepare

    /** What a block asks of the engine before its audio runs, in this order: the requested `mode` learns
        afresh (`relearn`), its signal state is cleared (`clearSignal`), and the look-ahead history of mode
        `carryFrom` (-1: none) is copied into it. */
    struct Changes
    {
        int mode = 0;
        bool relearn = false;
        bool clearSignal = false;
        int carryFrom = -1;
    };

    /** Every field (engine/StateFields.h), in the stored order; the fade's step comes from preparation. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v(running, fadePosition, 0.0, 1.0);
        v(running, activeMode, 0, modeCount - 1);
        v(running, targetMode, 0, modeCount - 1);
        v(running, fadingMode, -1, modeCount - 1);
        v(running, started);
        v(kept, fadeStep);
    }

    /** A fresh start with fades of 5 ms at `sampleRate` Hz: Talk heard, no fade, not started. */
    void prepare(double sampleRate) noexcept;

    /** Takes a block's request for `mode` (clamped into 0..2), `reducing` when its amount is above 0, and
        returns what the engine changes first. The first block after prepare is heard in the requested mode
        at once. A newly requested mode always learns afresh. Without reduction every mode only delays the
        signal: the switch is immediate and the heard mode's delay line carries over. With reduction a new
        mode fades in from the heard one; asking again for the outgoing mode before a fade is half done
        drops the fade, later a new fade starts from the incoming one. */
    Changes request(int mode, bool reducing) noexcept;

    /** A cross-fade is running: both fadingMode and targetMode run on every sample. */
    bool fading() const noexcept { return fadingMode >= 0; }

    /** Samples until the running fade ends, at least 1. */
    int samplesLeft() const noexcept;

    /** The fade over `count` samples of `numChannels` channels: sample by sample the position steps on
        (the first sample of a fade already carries one step of the new mode) and `outgoing`, in place,
        becomes incoming x position + outgoing x (1 - position), in double. At position 1 the fade ends
        and the incoming mode is heard. */
    void mix(float* const* outgoing, const float* const* incoming, int numChannels, int count) noexcept;
};

} // namespace velsa
