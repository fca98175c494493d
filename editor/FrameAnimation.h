// The editor's animation: the newest audio snapshot in, its analysis smoothed, and every animated value of
// a frame moved on by the 60 Hz frames that passed.
#pragma once

#include "editor/SpectrumDisplay.h"
#include "model/SharedState.h"
#include "render/EditorState.h"

namespace velsa
{

/** The analysis and the times of one open editor. All of the user-interface thread. */
class FrameAnimation
{
public:
    explicit FrameAnimation(const EditorShare& shared) noexcept;

    /** The editor's time starts over at `now` (ms of editorClockMs): its window opens. */
    void restart(double now) noexcept { openedMs = lastFrameMs = now; }

    /** No frame is drawn at `now`: the next step goes on from here instead of jumping. */
    void pause(double now) noexcept { lastFrameMs = now; }

    /** One animation step of `state` to the present. `thresholdDragged`: the SFE Threshold knob is being
        dragged. */
    void advance(ovalin_ui::EditorState& state, bool thresholdDragged);

private:
    void takeSnapshot(double now);

    SnapshotReader snapshots;
    const Monitoring& monitoring;
    const Learning& learning;
    SpectrumAnalyzer analyzer;
    AudioSnapshot snapshot{}; ///< the editor's copy of the newest snapshot it took
    SpectrumValues analysis;
    SpectrumDisplay display;
    double lastAnalysisMs = 0.0; ///< when the last snapshot was analysed
    double openedMs = 0.0;       ///< when the window opened
    double lastFrameMs = 0.0;    ///< when the last step ran
};

} // namespace velsa
