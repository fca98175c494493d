// Everything one editor frame shows: the record the View fills every frame and the renderer reads.
#pragma once

#include "render/Controls.h"

#include <cstdint>

namespace ovalin_ui
{

/** Number of display bands of the spectrum panel (20 Hz to 20 kHz, logarithmic). */
inline constexpr int spectrumBands = 384;

/** Everything one editor frame shows. A plain record, copied by value: the View
    fills it on the user-interface thread, the renderer only reads it (apart from
    the mode and study fields, which the renderer's helpers update). */
struct EditorState
{
    double values[7] = {};        ///< normalized parameter values by parameter index, 0..1 (View, each paint)
    float time = 0.8f;            ///< seconds since the editor window was created, plus 0.8 (View)
    bool dark = false;            ///< dark theme, else light (View, menu)
    bool chinese = false;         ///< Simplified Chinese texts, else English (View, menu)
    bool settingsPressed = false; ///< the settings button is held (View input)
    bool modeInitialised = false; ///< the mode fields below are valid (setMode)
    std::int32_t mode = 0;        ///< selected mode: 0 Talk, 1 Sing, 2 Balance (setMode)
    float modeChangedAt = -1.0f;  ///< `time` when the current mode transition began (setMode)
    float modeWeights[3] = {1.0f, 0.0f, 0.0f};     ///< blend weight per mode, summing to 1
    float modeWeightsFrom[3] = {1.0f, 0.0f, 0.0f}; ///< weights when the transition began
    float spectrumLevel[spectrumBands] = {};       ///< input level per band, 0..1 (View)
    float spectrumReduction[spectrumBands] = {};   ///< smoothed reduction per band, dB 0..60 (View)
    float reductionDb = 0.0f;                      ///< smoothed total reduction, dB 0..60 (View)
    float pointer[2] = {-1.0f, -1.0f}; ///< mouse position in base coordinates; (-1, -1) outside (View input)
    float learnProgress = 0.0f;        ///< learning progress of the selected mode, 0..1 (View)
    bool modeLearned = false;          ///< the selected mode has finished learning (View)
    bool bypassPressed = false;        ///< the bypass toggle is held (View input)
    /** Hover amounts 0..1 of the hovered controls, by hoverIndex (View). */
    float hover[hoveredControlCount] = {};
    float soloAmount[3] = {};         ///< highlight of solo signals 1, 2, 3, 0..1 (View)
    float auditionAmount[3] = {};     ///< press ("audition") amount of the solo buttons 1, 2, 3, 0..1 (View)
    float studyAmount = 0.0f;         ///< press amount of the study button, 0..1 (View)
    std::int32_t modePressed = -1;    ///< mode button held, -1 for none (View input)
    bool thresholdDragged = false;    ///< the SFE Threshold knob is being dragged (View)
    std::int32_t monitorMode = 0;     ///< the solo signal heard, solo::Signal 0 (none)..3 (View)
    std::int32_t auditionPressed = 0; ///< solo button held ("auditioned"), 1..3, 0 for none (View input)
    bool spectrumActive = false;      ///< the last analysed snapshot contained signal (View)
    bool studyPressed = false;        ///< the study button is held (pressStudy, releaseStudy)
};

} // namespace ovalin_ui
