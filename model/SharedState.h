// The block shared by the plug-in object, its audio thread and its editor, made of the parts each side sees.
#pragma once

#include "model/DisplayFeed.h"
#include "model/Parameters.h"
#include "model/Solo.h"

#include <atomic>
#include <cstdint>

namespace velsa
{

/** The seven parameter values, normalized, by parameter index; host, audio, editor, state loading. */
using ParameterValues = std::atomic<double>[parameters::count];

/** The editor's preferences, saved with the project; editor, state loading. */
struct Preferences
{
    std::atomic<bool> darkTheme{true};
    std::atomic<bool> chineseText{true};
    std::atomic<bool> helpTooltips{true};
    std::atomic<float> uiScale{1.0f};
};

/** What the user hears and how much is taken away. */
struct Monitoring
{
    /** editor; reset by the plug-in: the solo signal the user hears, solo::Signal 0 (none)..3 */
    std::atomic<std::int32_t> monitorMode{0};
    std::atomic<float> reductionDb{0.0f}; ///< audio: measured reduction, 0..60 dB
};

/** The editor's relearn requests and what the audio thread has learned. */
struct Learning
{
    std::atomic<std::int64_t> studyRequests{0}; ///< editor: incremented to ask for relearning
    std::atomic<std::int32_t> learnedModes{
        0}; ///< audio, control calls, editor: the frozenMask of learned channels
    std::atomic<float> learnProgress[3] = {}; ///< audio, editor: 0..1 per mode number
};

/** The parts of the block the editor reads and writes: not the audio thread's display feed, only the
    reading end of its snapshots. */
struct EditorShare
{
    ParameterValues& parameters;
    Preferences& preferences;
    Monitoring& monitoring;
    Learning& learning;
    SnapshotReader snapshots;
};

/** Everything the plug-in object, the audio thread and the editor share. */
struct State : Preferences, Monitoring, Learning
{
    State() noexcept
    {
        for (int i = 0; i < parameters::count; ++i)
            parameters[i].store(parameters::defaults[i]);
    }

    EditorShare editorShare() noexcept { return {parameters, *this, *this, *this, displayFeed.reader()}; }

    ParameterValues parameters;
    DisplayFeed displayFeed; ///< audio, set-up
};

} // namespace velsa
