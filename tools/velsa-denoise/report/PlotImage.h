// The picture of --plot: a header with the settings and the learned state, the input and output spectrograms
// one above the other on a log-frequency axis with one dB colour scale, and the reduction per band over time
// below them, drawn with juce_graphics and written as PNG.
#pragma once

#include "tools/velsa-denoise/report/Spectrogram.h"

#include <string>

namespace juce
{
class Image;
}

namespace velsa::tool::plot
{

struct Box
{
    int x, y, width, height;
};

/** The picture is always this size, in pixels. */
inline constexpr int width = 1200;
inline constexpr int height = 900;
/** Where the three panels lie. The spectrogram panels have one row of the recorder a pixel row, one column a
    pixel column; the reduction panel shares their frequency axis. */
inline constexpr Box inputPanel{80, 104, 980, 240};
inline constexpr Box outputPanel{80, 380, 980, 240};
inline constexpr Box reductionPanel{80, 656, 980, 176};
/** Level range of the spectrograms' colour scale: from its top, a multiple of 10 dB at or above the loudest
    cell of either spectrogram, this far down. */
inline constexpr double levelRangeDb = 100.0;
/** The reduction panel's colour scale runs from 0 dB (none, or a boost) to this. */
inline constexpr double reductionRangeDb = 40.0;

/** The text of the header. */
struct Header
{
    std::string title;    ///< e.g. "take1.wav to take1-clean.wav"
    std::string settings; ///< mode, amount, limits
    std::string details;  ///< learned state, rate, length
};

juce::Image draw(const SpectrogramPicture& picture, const Header& header);

/** Draws and writes the PNG through a temporary file; false with `error` set when writing failed. */
bool write(const std::string& path, const SpectrogramPicture& picture, const Header& header,
           std::string& error);

} // namespace velsa::tool::plot
