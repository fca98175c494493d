// velsa-editor-frame: writes what the editor's renderer draws as a PNG file, for people
// looking at the design and for tests.
#include "render/EditorRenderer.h"
#include "render/ParameterDisplay.h"
#include "render/StudioDrawing.h"
#include "resources/Resources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const char* usage = R"(usage: velsa-editor-frame [OPTIONS] OUT.png

Picture:
  --theme dark|light        colour theme (default dark)
  --language zh|en          text language (default zh)
  --scale 1|1.25|1.5        UI scale; the frame is 1068 x 600 times the scale
  --menu                    draw the settings menu instead of the frame
  --help-tooltip INDEX      draw the help tooltip of help target INDEX (0..12) instead

Editor frame:
  --reduction PERCENT       Noise Reduction, 0..100 (default 0)
  --threshold DB            SFE Threshold, -60..0 (default -60)
  --range DB                SFE Range, -60..0 (default 0)
  --limit DB|none           Maximum Reduction, 0..60 or none (default none)
  --mode talk|sing|balance  Denoise Mode (default balance)
  --bypass                  bypassed
  --solo 0..3               solo listening mode (default 0)
  --learn waiting|learning|learned   learning state of the mode (default learned)
  --progress P              learning progress 0..1 while learning (default 0.4)
  --pointer X,Y             mouse position in base coordinates (default outside)
  --dragging-threshold      the SFE Threshold knob is being dragged
  --demo-spectrum           a demonstration voice spectrum with its reduction
  --reduction-db DB         total reduction shown by the meter (default 0; 14 with --demo-spectrum)

Settings menu:
  --menu-time SECONDS       time since the menu opened (default 1, fully shown)
  --menu-highlight ROW      highlighted row 0..8 (default none)
  --help-tooltips on|off    tick of the help tooltips row (default on)

Help tooltip:
  --point X,Y               screen point of the pointer (default 300,200)
  --work-area W,H           the monitor's work area (default 1920,1080)
)";

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "velsa-editor-frame: %s\n\n%s", message.c_str(), usage);
    std::exit(2);
}

double number(const std::string& text, const std::string& option)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        fail("bad number for " + option + ": " + text);
    return v;
}

void pair(const std::string& text, const std::string& option, double& a, double& b)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        fail(option + " needs X,Y");
    a = number(text.substr(0, comma), option);
    b = number(text.substr(comma + 1), option);
}

// A voice-like spectrum: harmonics of 170 Hz under a falling envelope over a noise floor,
// with most reduction between the harmonics and at the top.
void demoSpectrum(ovalin_ui::EditorState& s)
{
    for (int j = 0; j < ovalin_ui::spectrumBands; ++j)
    {
        const double f = 20.0 * std::pow(1000.0, j / 383.0);
        const double harmonic = f / 170.0;
        const double nearest = std::abs(harmonic - std::round(harmonic));
        const double peak = harmonic >= 0.7 ? std::exp(-nearest * nearest * 60.0) : 0.0;
        const double envelope = std::exp(-std::pow(std::log(f / 900.0) / 1.6, 2.0));
        const double floor = 0.28 + 0.06 * std::sin(j * 0.37) + 0.04 * std::sin(j * 1.9);
        s.spectrumLevel[j] = (float)std::clamp(floor + 0.62 * envelope * (0.45 + 0.55 * peak), 0.0, 1.0);
        s.spectrumReduction[j] = (float)std::clamp(
            4.0 + 22.0 * (1.0 - peak * envelope) + 10.0 * (f > 6000.0) + 3.0 * std::sin(j * 0.21), 0.0, 60.0);
    }
    s.spectrumActive = true;
}
} // namespace

int main(int argc, char** argv)
{
    ovalin_ui::EditorState state;
    state.dark = true;
    state.chinese = true;
    std::copy(std::begin(velsa::parameters::defaults), std::end(velsa::parameters::defaults), state.values);
    state.modeLearned = true;
    state.learnProgress = 1.0f;
    float scale = 1.0f, menuTime = 1.0f, progress = 0.4f;
    bool menu = false, demo = false, helpTooltips = true, reductionGiven = false;
    int helpIndex = -1, menuHighlight = -1;
    std::string learn = "learned", out;
    double pointX = 300, pointY = 200, workW = 1920, workH = 1080;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string
        {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--theme")
        {
            const auto v = value();
            if (v != "dark" && v != "light")
                fail("--theme is dark or light");
            state.dark = v == "dark";
        }
        else if (arg == "--language")
        {
            const auto v = value();
            if (v != "zh" && v != "en")
                fail("--language is zh or en");
            state.chinese = v == "zh";
        }
        else if (arg == "--scale")
        {
            scale = (float)number(value(), arg);
            if (scale != 1.0f && scale != 1.25f && scale != 1.5f)
                fail("--scale is 1, 1.25 or 1.5");
        }
        else if (arg == "--menu")
            menu = true;
        else if (arg == "--help-tooltip")
            helpIndex = (int)number(value(), arg);
        else if (arg == "--reduction")
            state.values[0] = std::clamp(number(value(), arg) / 100.0, 0.0, 1.0);
        else if (arg == "--threshold")
            state.values[2] = std::clamp((number(value(), arg) + 60.0) / 60.0, 0.0, 1.0);
        else if (arg == "--range")
            state.values[3] = std::clamp((number(value(), arg) + 60.0) / 60.0, 0.0, 1.0);
        else if (arg == "--limit")
        {
            const auto v = value();
            state.values[6] = v == "none" ? 1.0 : std::clamp(std::round(number(v, arg)) / 60.0, 0.0, 1.0);
        }
        else if (arg == "--mode")
        {
            const auto v = value();
            const int m = v == "talk" ? 0 : v == "sing" ? 1 : v == "balance" ? 2 : -1;
            if (m < 0)
                fail("--mode is talk, sing or balance");
            state.values[4] = m * 0.5;
        }
        else if (arg == "--bypass")
            state.values[5] = 1.0;
        else if (arg == "--solo")
        {
            state.monitorMode = (int)number(value(), arg);
            if (state.monitorMode < 0 || state.monitorMode > 3)
                fail("--solo is 0..3");
        }
        else if (arg == "--learn")
        {
            learn = value();
            if (learn != "waiting" && learn != "learning" && learn != "learned")
                fail("--learn is waiting, learning or learned");
        }
        else if (arg == "--progress")
            progress = (float)std::clamp(number(value(), arg), 0.0, 1.0);
        else if (arg == "--pointer")
        {
            double x, y;
            pair(value(), arg, x, y);
            state.pointer[0] = (float)x, state.pointer[1] = (float)y;
        }
        else if (arg == "--dragging-threshold")
            state.thresholdDragged = true;
        else if (arg == "--demo-spectrum")
            demo = true;
        else if (arg == "--reduction-db")
            state.reductionDb = (float)std::clamp(number(value(), arg), 0.0, 60.0), reductionGiven = true;
        else if (arg == "--menu-time")
            menuTime = (float)number(value(), arg);
        else if (arg == "--menu-highlight")
            menuHighlight = (int)number(value(), arg);
        else if (arg == "--help-tooltips")
        {
            const auto v = value();
            if (v != "on" && v != "off")
                fail("--help-tooltips is on or off");
            helpTooltips = v == "on";
        }
        else if (arg == "--point")
            pair(value(), arg, pointX, pointY);
        else if (arg == "--work-area")
            pair(value(), arg, workW, workH);
        else if (arg == "-h" || arg == "--help")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        else if (!arg.empty() && arg[0] == '-')
            fail("unknown option " + arg);
        else if (out.empty())
            out = arg;
        else
            fail("only one output file");
    }
    if (out.empty())
        fail("no output file");

    ovalin_ui::EditorRenderer renderer(velsa::resource);
    juce::Image picture;
    if (menu)
    {
        ovalin_ui::MenuState m;
        m.dark = state.dark, m.chinese = state.chinese, m.helpTooltips = helpTooltips, m.scale = scale;
        m.time = menuTime;
        if (menuHighlight >= 0 && menuHighlight < 10)
            m.highlight[menuHighlight] = 1.0f;
        picture = renderer.renderMenu(m, scale);
    }
    else if (helpIndex >= 0)
    {
        const auto text = ovalin_ui::EditorRenderer::helpText(helpIndex, state.chinese);
        if (text.isEmpty())
            fail("--help-tooltip is 0..12");
        const juce::Rectangle<int> work(0, 0, (int)workW, (int)workH);
        const auto bounds =
            renderer.helpBounds(text, state.chinese, state.dark, scale, {(int)pointX, (int)pointY}, work);
        picture = renderer.renderHelp(text, state.chinese, state.dark, scale, bounds.getWidth(),
                                      bounds.getHeight(), work.getWidth());
    }
    else
    {
        if (demo)
        {
            demoSpectrum(state);
            if (!reductionGiven)
                state.reductionDb = 14.0f;
        }
        const int mode = ovalin_ui::parameter_display::modeNumber(state.values[4]);
        ovalin_ui::EditorRenderer::setMode(state, mode, true);
        if (learn != "learned")
        {
            state.modeLearned = false;
            state.learnProgress = learn == "learning" ? progress : 0.0f;
            state.spectrumActive = state.spectrumActive || learn == "learning";
        }
        for (int k = 1; k <= 3; ++k)
            state.soloAmount[k - 1] = state.monitorMode == k ? 1.0f : 0.0f;
        for (int i = 0; i < ovalin_ui::hoveredControlCount; ++i)
            state.hover[i] = ovalin_ui::studio::pointerOn(state, ovalin_ui::hoveredControl(i)) ? 1.0f : 0.0f;
        picture = renderer.render(state, (int)std::lround(1068.0 * scale), (int)std::lround(600.0 * scale));
    }

    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(out));
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(picture, stream))
    {
        std::fprintf(stderr, "velsa-editor-frame: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
