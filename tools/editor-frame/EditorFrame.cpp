// velsa-editor-frame: writes what the editor's renderer draws as a PNG file, for people
// looking at the design and for tests.
#include "render/EditorRenderer.h"
#include "render/ParameterDisplay.h"
#include "render/StudioDrawing.h"
#include "resources/Resources.h"
#include "tools/option-table/OptionTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
namespace option_table = velsa::option_table;

// The position in this list is the index that --learn hands to its callback, and main compares the
// stored word with "learned" and "learning", so a word changed here has to change there too.
constexpr const char* learnStates[] = {"waiting", "learning", "learned"};

/** What the options set: the editor's state, and which picture is drawn and how. */
struct Settings
{
    ovalin_ui::EditorState state;
    float scale = 1.0f, menuTime = 1.0f, progress = 0.4f;
    // reductionGiven tells an explicit --reduction-db 0 from no option at all; a test of the value
    // alone could not.
    bool menu = false, demo = false, helpTooltips = true, reductionGiven = false, help = false;
    // -1 means not asked for: a negative helpIndex leaves main on the frame branch, and a negative
    // menuHighlight lights no row.
    int helpIndex = -1, menuHighlight = -1;
    std::string learn = "learned", out;
    double pointX = 300, pointY = 200, workW = 1920, workH = 1080;

    // Runs before any option is parsed, so whatever an option sets replaces these values. The copy
    // takes its length from the defaults, so state.values must have room for all of them.
    Settings()
    {
        state.dark = true;
        state.chinese = true;
        std::copy(std::begin(velsa::parameters::defaults), std::end(velsa::parameters::defaults),
                  state.values);
        state.modeLearned = true;
        state.learnProgress = 1.0f;
    }
};

// Builds the table whose callbacks write straight into `s`. They hold references to it, so `s`
// must outlive the table and stay where it is.
option_table::Table optionTable(Settings& s)
{
    using namespace option_table;
    // Has to stay a reference: the callbacks capture what it refers to, a member of `s`, which is
    // still there after this function returns. A copy would die with the function.
    auto& st = s.state;
    Table t;
    t.syntax = {.loneDashIsOperand = false};
    t.layout = {.column = 28, .gapAfterLongNames = 3};
    t.operand = [&s](const std::string& word)
    {
        // A second output name is refused, which describe words as "only one output file".
        if (!s.out.empty())
            return false;
        s.out = word;
        return true;
    };
    // Parameter values are stored as 0..1, so the callbacks convert from the units of the command
    // line: --reduction 50 gives 0.5, --threshold -45 gives (-45 + 60) / 60 = 0.25, and --limit
    // 12.4 is first rounded to 12 and gives 0.2. The three modes become 0, 0.5 and 1 in the order
    // of their names. Where a callback clamps, a number beyond the range is moved to its nearest
    // end instead of being refused.
    t.options = {
        heading("Picture:"),
        {nullptr, "--theme", "dark|light", "colour theme (default dark)",
         oneOf({"dark", "light"}, [&st](int k) { st.dark = k == 0; })},
        {nullptr, "--language", "zh|en", "text language (default zh)",
         oneOf({"zh", "en"}, [&st](int k) { st.chinese = k == 0; })},
        {nullptr, "--scale", "1|1.25|1.5", "UI scale; the frame is 1068 x 600 times the scale",
         number({.among = {1, 1.25, 1.5}}, [&s](double v) { s.scale = (float)v; })},
        {nullptr, "--menu", nullptr, "draw the settings menu instead of the frame",
         flag([&s] { s.menu = true; })},
        {nullptr, "--help-tooltip", "INDEX", "draw the help tooltip of help target INDEX (0..12) instead",
         number({}, [&s](double v) { s.helpIndex = (int)v; })},
        heading("Editor frame:"),
        {nullptr, "--reduction", "PERCENT", "Noise Reduction, 0..100 (default 0)",
         number({}, [&st](double v) { st.values[0] = std::clamp(v / 100.0, 0.0, 1.0); })},
        {nullptr, "--threshold", "DB", "SFE Threshold, -60..0 (default -60)",
         number({}, [&st](double v) { st.values[2] = std::clamp((v + 60.0) / 60.0, 0.0, 1.0); })},
        {nullptr, "--range", "DB", "SFE Range, -60..0 (default 0)",
         number({}, [&st](double v) { st.values[3] = std::clamp((v + 60.0) / 60.0, 0.0, 1.0); })},
        {nullptr, "--limit", "DB|none", "Maximum Reduction, 0..60 or none (default none)",
         number({.word = "none", .wordValue = 60},
                [&st](double v) { st.values[6] = std::clamp(std::round(v) / 60.0, 0.0, 1.0); })},
        {nullptr, "--mode", "talk|sing|balance", "Denoise Mode (default balance)",
         oneOf({"talk", "sing", "balance"}, [&st](int m) { st.values[4] = m * 0.5; })},
        {nullptr, "--bypass", nullptr, "bypassed", flag([&st] { st.values[5] = 1.0; })},
        {nullptr, "--solo", "0..3", "solo listening mode (default 0)",
         number({.low = 0, .high = 3, .step = Step::truncated},
                [&st](double v) { st.monitorMode = (int)v; })},
        {nullptr, "--learn", "waiting|learning|learned", "learning state of the mode (default learned)",
         oneOf({std::begin(learnStates), std::end(learnStates)}, [&s](int k) { s.learn = learnStates[k]; })},
        {nullptr, "--progress", "P", "learning progress 0..1 while learning (default 0.4)",
         number({}, [&s](double v) { s.progress = (float)std::clamp(v, 0.0, 1.0); })},
        {nullptr, "--pointer", "X,Y", "mouse position in base coordinates (default outside)",
         pair({}, {}, [&st](double x, double y) { st.pointer[0] = (float)x, st.pointer[1] = (float)y; })},
        {nullptr, "--dragging-threshold", nullptr, "the SFE Threshold knob is being dragged",
         flag([&st] { st.thresholdDragged = true; })},
        {nullptr, "--demo-spectrum", nullptr, "a demonstration voice spectrum with its reduction",
         flag([&s] { s.demo = true; })},
        {nullptr, "--reduction-db", "DB",
         "total reduction shown by the meter (default 0; 14 with --demo-spectrum)",
         number({}, [&s](double v)
                { s.state.reductionDb = (float)std::clamp(v, 0.0, 60.0), s.reductionGiven = true; })},
        heading("Settings menu:"),
        {nullptr, "--menu-time", "SECONDS", "time since the menu opened (default 1, fully shown)",
         number({}, [&s](double v) { s.menuTime = (float)v; })},
        {nullptr, "--menu-highlight", "ROW", "highlighted row 0..8 (default none)",
         number({}, [&s](double v) { s.menuHighlight = (int)v; })},
        {nullptr, "--help-tooltips", "on|off", "tick of the help tooltips row (default on)",
         oneOf({"on", "off"}, [&s](int k) { s.helpTooltips = k == 0; })},
        heading("Help tooltip:"),
        {nullptr, "--point", "X,Y", "screen point of the pointer (default 300,200)",
         pair({}, {}, [&s](double x, double y) { s.pointX = x, s.pointY = y; })},
        {nullptr, "--work-area", "W,H", "the monitor's work area (default 1920,1080)",
         pair({}, {}, [&s](double w, double h) { s.workW = w, s.workH = h; })},
        {"-h", "--help", nullptr, nullptr, last(flag([&s] { s.help = true; }))},
    };
    return t;
}

std::string usage()
{
    // The table needs some Settings to bind to, but only its texts are read here, so a throwaway
    // one keeps usage callable from fail, which has no access to main's.
    Settings scratch;
    return "usage: velsa-editor-frame [OPTIONS] OUT.png\n\n" + option_table::helpLines(optionTable(scratch));
}

/** The line a fault of the table is told in. */
std::string describe(const option_table::Fault& f)
{
    using Kind = option_table::Fault::Kind;
    switch (f.kind)
    {
    case Kind::unknownOption:
        return "unknown option " + f.option;
    case Kind::missingValue:
        return f.option + " needs a value";
    case Kind::notANumber:
        return "bad number for " + f.option + ": " + f.value;
    case Kind::outOfRange:
    case Kind::notAChoice:
        // Names the option by its table row, so both of these kinds need `row` to be set.
        return std::string(f.row->longName) + " is " + option_table::choices(*f.row, ", ", " or ");
    case Kind::noComma:
        return f.option + " needs X,Y";
    case Kind::extraOperand:
        return "only one output file";
    case Kind::unwantedValue: // no --name=value
    case Kind::notWhole:      // no whole numbers
    case Kind::emptyName:     // no file names
    case Kind::givenTwice:    // nothing only once
        break;
    }
    return "bad value for " + f.option + ": " + f.value;
}

// Ends with status 2 for a bad command line, while main returns 1 when the picture cannot be
// written. std::exit does not run the destructors of main's local objects.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "velsa-editor-frame: %s\n\n%s", message.c_str(), usage().c_str());
    std::exit(2);
}

// A voice-like spectrum: harmonics of 170 Hz under a falling envelope over a noise floor,
// with most reduction between the harmonics and at the top.
void demoSpectrum(ovalin_ui::EditorState& s)
{
    for (int j = 0; j < ovalin_ui::spectrumBands; ++j)
    {
        // Bands are spaced evenly in pitch, from 20 Hz at j = 0 to 20 * 1000 = 20000 Hz at j =
        // 383. The divisor is the last index of 384 bands and has to follow spectrumBands.
        const double f = 20.0 * std::pow(1000.0, j / 383.0);
        const double harmonic = f / 170.0;
        const double nearest = std::abs(harmonic - std::round(harmonic));
        // 1 on a harmonic and practically 0 halfway between two, where it is exp(-15). The limit
        // of 0.7 (119 Hz) is needed because lower frequencies round to harmonic 0, which would
        // raise a false peak at the bottom.
        const double peak = harmonic >= 0.7 ? std::exp(-nearest * nearest * 60.0) : 0.0;
        // A bell over the logarithm of frequency: 1 at 900 Hz, and down to 1/e a factor of about 5
        // to either side.
        const double envelope = std::exp(-std::pow(std::log(f / 900.0) / 1.6, 2.0));
        // Sine ripples instead of random noise, so that every run draws the same floor, between
        // 0.18 and 0.38.
        const double floor = 0.28 + 0.06 * std::sin(j * 0.37) + 0.04 * std::sin(j * 1.9);
        s.spectrumLevel[j] = (float)std::clamp(floor + 0.62 * envelope * (0.45 + 0.55 * peak), 0.0, 1.0);
        // On a full peak about 4 dB, between harmonics about 26, and 10 more above 6 kHz, where
        // the comparison counts as 1; the last sine moves this by up to 3.
        s.spectrumReduction[j] = (float)std::clamp(
            4.0 + 22.0 * (1.0 - peak * envelope) + 10.0 * (f > 6000.0) + 3.0 * std::sin(j * 0.21), 0.0, 60.0);
    }
    s.spectrumActive = true;
}
} // namespace

int main(int argc, char** argv)
{
    Settings s;
    const auto table = optionTable(s);
    if (const auto fault = option_table::parse(table, argc, argv))
        fail(describe(*fault));
    // Comes before the check for an output file, so that --help works alone.
    if (s.help)
    {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (s.out.empty())
        fail("no output file");
    auto& state = s.state;

    ovalin_ui::EditorRenderer renderer(velsa::resource);
    juce::Image picture;
    // One picture per run: --menu wins over --help-tooltip, and the frame is drawn when neither is
    // chosen.
    if (s.menu)
    {
        ovalin_ui::MenuState m;
        m.dark = state.dark, m.chinese = state.chinese, m.helpTooltips = s.helpTooltips, m.scale = s.scale;
        m.time = s.menuTime;
        if (s.menuHighlight >= 0 && s.menuHighlight < 10)
            m.highlight[s.menuHighlight] = 1.0f;
        picture = renderer.renderMenu(m, s.scale);
    }
    else if (s.helpIndex >= 0)
    {
        const auto text = ovalin_ui::EditorRenderer::helpText(s.helpIndex, state.chinese);
        // The index has no range check of its own; an empty text is what marks it as unknown.
        if (text.isEmpty())
            fail("--help-tooltip is 0..12");
        const juce::Rectangle<int> work(0, 0, (int)s.workW, (int)s.workH);
        // Only the size of these bounds is used, as the picture holds the tooltip alone and not
        // its place on the screen.
        const auto bounds = renderer.helpBounds(text, state.chinese, state.dark, s.scale,
                                                {(int)s.pointX, (int)s.pointY}, work);
        picture = renderer.renderHelp(text, state.chinese, state.dark, s.scale, bounds.getWidth(),
                                      bounds.getHeight(), work.getWidth());
    }
    else
    {
        if (s.demo)
        {
            demoSpectrum(state);
            // Decided after parsing, so the order of --demo-spectrum and --reduction-db does not
            // matter.
            if (!s.reductionGiven)
                state.reductionDb = 14.0f;
        }
        const int mode = ovalin_ui::parameter_display::modeNumber(state.values[4]);
        ovalin_ui::EditorRenderer::setMode(state, mode, true);
        // "waiting" shows progress 0 whatever --progress says, and keeps the spectrum active only
        // if it already was, as after demoSpectrum; "learning" always turns it on.
        if (s.learn != "learned")
        {
            state.modeLearned = false;
            state.learnProgress = s.learn == "learning" ? s.progress : 0.0f;
            state.spectrumActive = state.spectrumActive || s.learn == "learning";
        }
        // A still picture has no fades, so each amount goes straight to its end: mode 2 gives 0,
        // 1, 0, and mode 0 gives three zeros.
        for (int k = 1; k <= 3; ++k)
            state.soloAmount[k - 1] = state.monitorMode == k ? 1.0f : 0.0f;
        // Done last because the hit test is given the whole state, which the steps above still
        // change.
        for (int i = 0; i < ovalin_ui::hoveredControlCount; ++i)
            state.hover[i] = ovalin_ui::studio::pointerOn(state, ovalin_ui::hoveredControl(i)) ? 1.0f : 0.0f;
        // Rounded to whole pixels: a scale of 1.25 gives 1335 x 750.
        picture =
            renderer.render(state, (int)std::lround(1068.0 * s.scale), (int)std::lround(600.0 * s.scale));
    }

    // A relative name is resolved against the working directory; an absolute path is taken as it
    // is.
    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(s.out));
    // juce::FileOutputStream appends to a file that exists, so without this the new PNG would land
    // behind the old bytes.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(picture, stream))
    {
        std::fprintf(stderr, "velsa-editor-frame: cannot write %s\n", s.out.c_str());
        return 1;
    }
    return 0;
}
