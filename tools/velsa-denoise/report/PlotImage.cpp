/*
 * Paints a finished SpectrogramPicture into an image of fixed size and stores it as PNG. draw
 * first sets the cells and colour bars pixel by pixel, then lays frames, ticks and text around
 * them with a juce::Graphics; write encodes that image in memory and hands the bytes on. The
 * painters index the picture by pixel, so it must have as many columns as the panels are wide and
 * as many rows as the spectrogram panels are high. Nothing is kept between calls.
 */
#include "tools/velsa-denoise/report/PlotImage.h"

#include "tools/velsa-denoise/audio/AudioFiles.h"

#include "render/Fonts.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velsa::tool::plot
{
namespace
{

const juce::Colour background(0xff121318);
const juce::Colour frame(0xff454955);
const juce::Colour text(0xffdde0e6);
const juce::Colour quiet(0xff9aa0ab);

struct Stop
{
    // Position on the scale. The stops of a table must rise strictly from 0 to 1, because colourAt
    // divides by the gap between neighbours.
    double at;
    std::uint8_t r, g, b;
};

// Dark to bright through purple, red and orange: louder is brighter, so the picture reads in grey too.
constexpr Stop levelColours[] = {{0.00, 0, 0, 4},      {0.15, 31, 12, 72},   {0.30, 85, 15, 109},
                                 {0.45, 136, 34, 106}, {0.60, 186, 54, 85},  {0.75, 227, 89, 51},
                                 {0.87, 249, 140, 10}, {1.00, 252, 255, 164}};
// From the panel's dark (nothing removed) through blue and green to yellow (the most removed).
constexpr Stop reductionColours[] = {
    {0.00, 24, 26, 34}, {0.25, 59, 82, 139}, {0.50, 33, 145, 140}, {0.75, 94, 201, 98}, {1.00, 253, 231, 37}};

// Blends linearly between the two stops around t. In levelColours, t = 0.2 lies a third of the way
// from 0.15 to 0.30 and gives red 49, green 13, blue 84.
template <std::size_t n> juce::Colour colourAt(const Stop (&stops)[n], double t)
{
    // Values beyond either end of a scale take its end colour.
    t = std::clamp(t, 0.0, 1.0);
    // Starting at 1 and stopping at n - 1 keeps both i - 1 and i inside the table.
    std::size_t i = 1;
    while (i + 1 < n && stops[i].at < t)
        ++i;
    const auto& a = stops[i - 1];
    const auto& b = stops[i];
    const double w = (t - a.at) / (b.at - a.at);
    auto mix = [w](std::uint8_t x, std::uint8_t y)
    { return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(w, 0.0, 1.0))); };
    return juce::Colour(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

juce::Rectangle<int> area(const Box& b)
{
    return {b.x, b.y, b.width, b.height};
}

// The text is read as UTF-8, so file names with accents in the header come out right.
void label(juce::Graphics& g, const std::string& s, float size, bool bold, juce::Rectangle<float> box,
           juce::Justification justification, juce::Colour colour)
{
    g.setColour(colour);
    ovalin_ui::fonts::drawLine(g, juce::String::fromUTF8(s.c_str()), ovalin_ui::fonts::latin(size, bold), box,
                               justification);
}

// Expects a round tick frequency: 500 gives "500 Hz" and 2000 gives "2 kHz".
std::string hertz(double f)
{
    char s[32];
    if (f < 1000)
        std::snprintf(s, sizeof s, "%g Hz", f);
    else
        std::snprintf(s, sizeof s, "%g kHz", f / 1000);
    return s;
}

// The step picks the format, not the time itself, so the labels along one axis look alike: with a
// step of 60, t = 180 reads "3:00", and with a step of 30, t = 90 reads "90 s".
std::string timeLabel(double t, double step)
{
    char s[32];
    if (step >= 60)
        std::snprintf(s, sizeof s, "%d:%02d", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
    else
        std::snprintf(s, sizeof s, step < 1 ? "%.1f s" : "%g s", t);
    return s;
}

void paintSpectrogram(juce::Image::BitmapData& pixels, const Box& b, const SpectrogramPicture& p,
                      const std::vector<float>& levels, double bottomDb, double topDb)
{
    for (int x = 0; x < b.width; ++x)
        for (int y = 0; y < b.height; ++y)
        {
            // Row 0 holds the lowest frequency but y counts downwards, so in a panel 240 high the
            // top pixel reads row 239.
            const int row = b.height - 1 - y;
            // The levels lie column after column: with 240 rows, column 2 and row 5 are at index
            // 485.
            const double db = levels[static_cast<std::size_t>(x) * static_cast<std::size_t>(p.rows) +
                                     static_cast<std::size_t>(row)];
            // The range maps to 0..1: from -100 to 0 dB, a cell of -25 dB gets the colour at 0.75.
            pixels.setPixelColour(b.x + x, b.y + y,
                                  colourAt(levelColours, (db - bottomDb) / (topDb - bottomDb)));
        }
}

// The bands are looked up by frequency, not by row, so this panel can have another height than the
// spectrograms and still share their axis.
void paintReduction(juce::Image::BitmapData& pixels, const Box& b, const SpectrogramPicture& p)
{
    const int bands = p.bands();
    for (int y = 0; y < b.height; ++y)
    {
        // The frequency at the middle of the pixel row, counted from the bottom.
        const double hz = p.frequencyAt((b.height - 1 - y + 0.5) / b.height);
        // The edges ascend and a band includes its lower edge. The last band takes whatever lies
        // above, so the index stays valid.
        int band = 0;
        while (band + 1 < bands && p.bandEdgesHz[static_cast<std::size_t>(band) + 1] <= hz)
            ++band;
        for (int x = 0; x < b.width; ++x)
        {
            const double db = p.reductionDb[static_cast<std::size_t>(x) * static_cast<std::size_t>(bands) +
                                            static_cast<std::size_t>(band)];
            // A boost is negative and is clamped to the colour of no reduction; 10 dB of the 40
            // lands at 0.25.
            pixels.setPixelColour(b.x + x, b.y + y, colourAt(reductionColours, db / reductionRangeDb));
        }
    }
}

void frequencyAxis(juce::Graphics& g, const Box& b, const SpectrogramPicture& p)
{
    // Ticks follow the series 10, 20, 50, 100, 200 and so on, which stays readable on a
    // logarithmic axis. At a highest frequency of 24000 Hz the last one is 20 kHz.
    for (double decade = 10; decade < p.highestHz; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
        {
            const double f = decade * m;
            if (f < p.lowestHz || f > p.highestHz)
                continue;
            // axisPosition runs from 0 at the bottom to 1 at the top, hence the subtraction.
            const float y = static_cast<float>(b.y + b.height - p.axisPosition(f) * b.height);
            // Labels are 16 pixels high and centred on the tick, so ticks within 6 pixels of the
            // panel's ends are dropped.
            if (y < b.y + 6 || y > b.y + b.height - 6)
                continue;
            g.setColour(frame);
            g.drawLine(static_cast<float>(b.x - 5), y, static_cast<float>(b.x), y, 1.0f);
            label(g, hertz(f), 12.0f, false, {0.0f, y - 8.0f, static_cast<float>(b.x - 8), 16.0f},
                  juce::Justification::centredRight, quiet);
        }
}

/** Ticks at the bottom of each panel, with the times under the last one. */
void timeAxis(juce::Graphics& g, double seconds)
{
    // The smallest step that divides the length into at most 12 parts wins: 100 s is 20 steps of 5
    // s but 10 of 10 s, so 10 s is taken. Beyond 12 hours the step stays at one hour.
    double step = 3600;
    for (double s : {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0,
                     1800.0, 3600.0})
        if (seconds / s <= 12)
        {
            step = s;
            break;
        }
    const Box& last = reductionPanel;
    // The small margin keeps a tick that falls exactly on the end from being lost to rounding.
    for (int i = 0; i * step <= seconds + 1e-9; ++i)
    {
        const double t = i * step;
        // An empty file gets a single tick at the left edge instead of a division by zero.
        const float x = static_cast<float>(last.x + (seconds > 0 ? t / seconds : 0) * last.width);
        for (const Box* b : {&inputPanel, &outputPanel, &reductionPanel})
        {
            g.setColour(frame);
            const float bottom = static_cast<float>(b->y + b->height);
            g.drawLine(x, bottom, x, bottom + 5, 1.0f);
        }
        label(g, timeLabel(t, step), 12.0f, false,
              {x - 40.0f, static_cast<float>(last.y + last.height + 7), 80.0f, 16.0f},
              juce::Justification::centred, quiet);
    }
    label(g, "time", 12.0f, false,
          {static_cast<float>(last.x), static_cast<float>(last.y + last.height + 26),
           static_cast<float>(last.width), 16.0f},
          juce::Justification::centred, quiet);
}

// Opens the image's pixels itself and releases them on return, so no other BitmapData or Graphics
// should be at work on the image meanwhile.
template <std::size_t n> void colourBar(juce::Image& image, juce::Rectangle<int> bar, const Stop (&stops)[n])
{
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < bar.getHeight(); ++y)
    {
        // Measured at the middle of the pixel row and turned round, so the top of the bar shows
        // the high end of the scale.
        const auto c = colourAt(stops, 1.0 - (y + 0.5) / bar.getHeight());
        for (int x = 0; x < bar.getWidth(); ++x)
            pixels.setPixelColour(bar.getX() + x, bar.getY() + y, c);
    }
}

// Must get the same range that the cells were coloured with, or the ticks would not match the
// colours. openTop marks a scale whose highest colour also stands for larger values.
void colourBarScale(juce::Graphics& g, juce::Rectangle<int> bar, double lowDb, double highDb, double stepDb,
                    const std::string& unit, bool openTop)
{
    g.setColour(frame);
    g.drawRect(bar.expanded(1));
    for (double db = lowDb; db <= highDb + 1e-9; db += stepDb)
    {
        // On the reduction bar, 176 pixels for 40 dB, the 10 dB tick sits 44 pixels above the
        // bottom.
        const float y =
            static_cast<float>(bar.getBottom() - (db - lowDb) / (highDb - lowDb) * bar.getHeight());
        g.setColour(frame);
        g.drawLine(static_cast<float>(bar.getRight()), y, static_cast<float>(bar.getRight() + 4), y, 1.0f);
        char s[32];
        // With openTop the highest tick reads "+40+", meaning 40 dB or more; other positive values
        // carry one plus sign.
        std::snprintf(s, sizeof s, openTop && db >= highDb ? "%+.0f+" : db > 0 ? "%+.0f" : "%.0f", db);
        label(g, openTop && db == 0 ? "0" : s, 12.0f, false,
              {static_cast<float>(bar.getRight() + 7), y - 8.0f, 80.0f, 16.0f},
              juce::Justification::centredLeft, quiet);
    }
    label(g, unit, 12.0f, true,
          {static_cast<float>(bar.getX() - 20), static_cast<float>(bar.getY() - 22), 80.0f, 16.0f},
          juce::Justification::centredLeft, text);
}

} // namespace

// The order matters: the background fill would erase anything painted earlier, and the frames and
// text come after the pixels.
juce::Image draw(const SpectrogramPicture& picture, const Header& header)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    {
        // The inner scope ends this Graphics before the pixels are opened directly below.
        juce::Graphics g(image);
        g.fillAll(background);
    }
    // Starts at the level the recorder gives to silence. Input and output are searched together
    // because they share one scale, so equal colours mean equal levels.
    float loudest = -200.0f;
    for (const auto* levels : {&picture.inputDb, &picture.outputDb})
        for (float db : *levels)
            loudest = std::max(loudest, db);
    // A loudest cell of -12 dB gives a scale from -110 to -10. For a silent picture the top stops
    // at -100.
    const double topDb = std::max(-100.0, std::ceil(loudest / 10.0) * 10.0);
    const double bottomDb = topDb - levelRangeDb;
    {
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        paintSpectrogram(pixels, inputPanel, picture, picture.inputDb, bottomDb, topDb);
        paintSpectrogram(pixels, outputPanel, picture, picture.outputDb, bottomDb, topDb);
        paintReduction(pixels, reductionPanel, picture);
    }
    const int barX = inputPanel.x + inputPanel.width + 22;
    // One bar spans both spectrogram panels, from the top of the input to the bottom of the
    // output.
    const juce::Rectangle<int> levelBar(barX, inputPanel.y, 18,
                                        outputPanel.y + outputPanel.height - inputPanel.y);
    const juce::Rectangle<int> reductionBar(barX, reductionPanel.y, 18, reductionPanel.height);
    colourBar(image, levelBar, levelColours);
    colourBar(image, reductionBar, reductionColours);

    // Created only now, after the direct pixel access has ended.
    juce::Graphics g(image);
    label(g, header.title, 20.0f, true, {16.0f, 8.0f, width - 32.0f, 28.0f}, juce::Justification::centredLeft,
          text);
    label(g, header.settings, 15.0f, false, {16.0f, 38.0f, width - 32.0f, 20.0f},
          juce::Justification::centredLeft, text);
    label(g, header.details, 13.0f, false, {16.0f, 60.0f, width - 32.0f, 18.0f},
          juce::Justification::centredLeft, quiet);
    const struct
    {
        const Box* box;
        const char* title;
    } panels[] = {{&inputPanel, "Input"},
                  {&outputPanel, "Output"},
                  {&reductionPanel, "Reduction per third-octave band (input over output)"}};
    for (const auto& p : panels)
    {
        g.setColour(frame);
        // Drawn one pixel outside the panel, so the frame covers no cells.
        g.drawRect(area(*p.box).expanded(1));
        label(g, p.title, 14.0f, true,
              {static_cast<float>(p.box->x), static_cast<float>(p.box->y - 21), 600.0f, 18.0f},
              juce::Justification::centredLeft, text);
        frequencyAxis(g, *p.box, picture);
    }
    timeAxis(g, picture.seconds);
    colourBarScale(g, levelBar, bottomDb, topDb, 10.0, "dBFS", false);
    colourBarScale(g, reductionBar, 0.0, reductionRangeDb, 10.0, "dB", true);
    return image;
}

bool write(const std::string& path, const SpectrogramPicture& picture, const Header& header,
           std::string& error)
{
    const auto image = draw(picture, header);
    // Encoding into memory first means that a failure there leaves any file at the path untouched.
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, bytes))
    {
        error = path + ": the picture could not be encoded";
        return false;
    }
    return writeFileAtomically(path, bytes.getData(), bytes.getDataSize(), error);
}

} // namespace velsa::tool::plot
