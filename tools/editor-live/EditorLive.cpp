// velsa-editor-live: plays a file through the plug-in with its editor open on the headless window layer and
// writes what the editor window shows as PNG files, one every N milliseconds of playback. The plug-in is
// linked in rather than loaded, because the module keeps its window layer to itself.
#include "editor/EditorView.h"
#include "model/Parameters.h"
#include "platform/headless-driver/HeadlessDriver.h"
#include "processor/StateChunk.h"
#include "tools/option-table/OptionTable.h"
#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/host/HostObjects.h"
#include "tools/velsa-denoise/host/PluginInstance.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// main calls this directly, since the plug-in is linked in, and gives the returned reference back
// with release() before it returns.
extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace
{

using namespace velsa;

// Frames per process call, also the size announced to start and the length of every channel
// buffer, so the three stay equal.
constexpr int blockSize = 512;

// Exits with status 2 without unwinding main, so it is called only before the factory is fetched.
// Later failures set status 1 or return 1 instead.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "velsa-editor-live: %s\n", message.c_str());
    std::exit(2);
}

struct Options
{
    std::string input, folder;
    int frameMs = 100;
    // Index into the words of --mode, so 2 is balance.
    int mode = 2;
    double reduction = 0.0;
    bool dark = true, chinese = true;
    float scale = 1.0f;
    bool pointer = false;
    double pointerX = 0.0, pointerY = 0.0;
    bool help = false;
};

// The callbacks keep references to `o` and `files`, so both must outlive the returned table.
option_table::Table optionTable(Options& o, std::vector<std::string>& files)
{
    using namespace option_table;
    Table t;
    t.layout = {.column = 28};
    t.operand = [&files](const std::string& file)
    {
        // Every operand is accepted here; parse checks that there are exactly two once all words
        // are read.
        files.push_back(file);
        return true;
    };
    // Word order matters: oneOf hands over an index, which settingsChunk turns into the mode
    // parameter. --frame-ms 33.9 passes the range and is cut to 33, and its lower bound of 1 keeps
    // `ms % o.frameMs` in main from dividing by zero.
    t.options = {
        {nullptr, "--frame-ms", "N", "milliseconds of playback between frames, 1..60000 (default 100)",
         number({.low = 1, .high = 60000}, [&o](double v) { o.frameMs = static_cast<int>(v); })},
        {nullptr, "--mode", "talk|sing|balance", "Denoise Mode (default balance)",
         oneOf({"talk", "sing", "balance"}, [&o](int m) { o.mode = m; })},
        {nullptr, "--reduction", "PERCENT", "Noise Reduction, 0..100 (default 0)",
         number({.low = 0, .high = 100}, [&o](double v) { o.reduction = v; })},
        {nullptr, "--theme", "dark|light", "colour theme (default dark)",
         oneOf({"dark", "light"}, [&o](int k) { o.dark = k == 0; })},
        {nullptr, "--language", "zh|en", "text language (default zh)",
         oneOf({"zh", "en"}, [&o](int k) { o.chinese = k == 0; })},
        {nullptr, "--scale", "1|1.25|1.5", "UI scale (default 1)",
         number({.low = 1, .high = 1.5, .among = {1, 1.25, 1.5}},
                [&o](double v) { o.scale = static_cast<float>(v); })},
        {nullptr, "--pointer", "X,Y", "mouse position in base coordinates (default outside the editor)",
         pair({.low = 0, .high = 1068}, {.low = 0, .high = 600},
              [&o](double x, double y)
              {
                  // Kept in base coordinates, because the factor to window pixels is known only
                  // once main has the view's size.
                  o.pointerX = x, o.pointerY = y;
                  o.pointer = true;
              })},
        {"-h", "--help", nullptr, "this text", last(flag([&o] { o.help = true; }))},
    };
    return t;
}

std::string usage()
{
    // The table needs something to refer to, but helpLines runs none of its callbacks, so these
    // two stay untouched.
    Options scratch;
    std::vector<std::string> files;
    return "usage: velsa-editor-live [OPTIONS] INPUT DIR\n"
           "\n"
           "Plays INPUT (WAV or AIFF, mono or stereo) through the plug-in with its editor open and writes "
           "the "
           "editor\n"
           "window every --frame-ms milliseconds of playback as DIR/frame-MMMMMM.png, MMMMMM being the time "
           "in "
           "ms.\n"
           "\n" +
           option_table::helpLines(optionTable(scratch, files));
}

/** The line a fault of the table is told in. */
std::string describe(const option_table::Fault& f)
{
    using Kind = option_table::Fault::Kind;
    // The wording depends on the kind: --scale 1.1 is within 1..1.5 but not listed, giving
    // "--scale is 1, 1.25 or 1.5", while --scale 2 is out of range and gives "bad value for
    // --scale: 2".
    switch (f.kind)
    {
    case Kind::unknownOption:
        return "unknown option " + f.option + " (see --help)";
    case Kind::missingValue:
        return f.option + " needs a value";
    case Kind::notAChoice:
        return std::string(f.row->longName) + " is " + option_table::choices(*f.row, ", ", " or ");
    case Kind::noComma:
        return f.option + " needs X,Y";
    case Kind::notANumber:
    case Kind::outOfRange:
    case Kind::unwantedValue: // no --name=value
    case Kind::notWhole:      // no whole numbers
    case Kind::emptyName:     // no file names
    case Kind::givenTwice:    // nothing only once
    case Kind::extraOperand:  // every file is taken, and a wrong count is told once all are read
        break;
    }
    return "bad value for " + f.option + ": " + f.value;
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> files;
    // Kept in a local because a fault's row points into it, and describe reads that row.
    const auto table = optionTable(o, files);
    if (const auto fault = option_table::parse(table, argc, argv))
        fail(describe(*fault));
    // Tested before the operand count, so --help works without INPUT and DIR. A wrong word ahead
    // of it is still reported first.
    if (o.help)
    {
        std::fputs(usage().c_str(), stdout);
        std::exit(0);
    }
    if (files.size() != 2)
        fail("needs INPUT and DIR (see --help)");
    o.input = files[0];
    o.folder = files[1];
    return o;
}

// The parameters and the editor's preferences, handed over as a host would restore a project.
std::vector<std::uint8_t> settingsChunk(const Options& o)
{
    state_chunk::Contents c;
    // Start from the defaults so that the parameters without an option hold valid values; the two
    // with one are overwritten next.
    std::copy(parameters::defaults, parameters::defaults + 6, c.parameters);
    c.parameters[parameters::noiseReduction] = o.reduction / 100.0;
    // Spreads the three modes over 0..1: talk is 0, sing 0.5 and balance 1.
    c.parameters[parameters::denoiseMode] = o.mode * 0.5;
    c.hasSettings = true;
    c.settingsFlags = (o.dark ? state_chunk::darkThemeFlag : 0u) |
                      (o.chinese ? state_chunk::chineseTextFlag : 0u) | state_chunk::helpTooltipsFlag;
    c.uiScale = o.scale;
    host::MemoryStream stream;
    state_chunk::write(stream, c);
    return stream.bytes();
}

// Returns false for an empty picture, a file that does not open or a failed encoding; main then
// stops with status 1.
bool writePicture(const win32::Picture& p, const juce::File& file)
{
    if (p.width <= 0 || p.height <= 0)
        return false;
    juce::Image image(juce::Image::ARGB, p.width, p.height, false);
    {
        // GDI's 32-bit words and the image's pixels share one layout; the frame is opaque.
        juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        // Copied row by row, since the image's line stride may be larger than width * 4 bytes.
        for (int y = 0; y < p.height; ++y)
            std::memcpy(data.getLinePointer(y), &p.pixels[static_cast<std::size_t>(y) * p.width],
                        static_cast<std::size_t>(p.width) * 4);
    }
    // FileOutputStream appends to an existing file, so a picture left from an earlier run has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

} // namespace

// Exit status: 0 when all went well or help was asked for, 1 when the plug-in or a picture failed,
// 2 for a bad command line, input or folder.
int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    tool::AudioFileReader reader;
    std::string error;
    if (!reader.open(o.input, error))
        fail(error);
    const tool::AudioFormatInfo& format = reader.info();
    // The buffers below have two channels, so anything wider is refused before they are used.
    if (format.channels < 1 || format.channels > 2)
        fail("the plug-in takes mono or stereo audio, " + o.input + " has " +
             std::to_string(format.channels) + " channels");
    // A relative DIR is resolved against the working directory, as juce::File itself expects a
    // full path.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(o.folder));
    if (!folder.createDirectory())
        fail("cannot create the folder " + o.folder);

    vst3::IPluginFactory* factory = GetPluginFactory();
    vst3::PClassInfo effect{};
    factory->getClassInfo(0, &effect);
    int status = 0;
    {
        host::PluginInstance plugin;
        std::string failedCall;
        // The state goes in before processing starts and before the editor is created. failedCall
        // is passed to start alone, so it stays empty when create or setState is what failed.
        if (!plugin.create(*factory, effect, error) || !plugin.setState(settingsChunk(o)) ||
            plugin.start(format.sampleRate, format.channels, blockSize, false, failedCall) != vst3::kResultOk)
        {
            std::fprintf(stderr, "velsa-editor-live: the plug-in did not start%s%s\n",
                         failedCall.empty() ? "" : ": ", failedCall.c_str());
            factory->release();
            return 1;
        }
        vst3::IPlugView* view = plugin.controller()->createView("editor");
        vst3::ViewRect size{};
        view->getSize(&size);
        const HWND parent = win32::createHostWindow(0, 0, size.right, size.bottom);
        view->attached(parent, vst3::kPlatformTypeHWND);
        // The pictures are taken of the editor's own child window, looked up by its class name,
        // not of the host window around it.
        const HWND window = FindWindowExW(parent, nullptr, L"OvalinProfessionalEditor", nullptr);
        // The size the view reports gives the factor: 1335 by 750 yields 1.25, so --pointer 100,40
        // lands on pixel 125,50.
        const float scale = std::min(size.bottom / 600.0f, size.right / 1068.0f);
        if (o.pointer)
            win32::moveMouse(static_cast<int>(o.pointerX * scale), static_cast<int>(o.pointerY * scale));

        std::vector<float> in[2], out[2];
        float* inputs[2] = {};
        float* outputs[2] = {};
        // Both channels get a buffer even for mono. The vectors are not resized afterwards, so the
        // pointers taken here stay valid.
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize(blockSize);
            out[c].resize(blockSize);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        // The clock and the audio advance together: by each millisecond, the blocks that audio time covers.
        std::int64_t processed = 0;
        for (std::int64_t ms = 1; processed < format.frames && status == 0; ++ms)
        {
            // Computed from `ms` afresh, so rounding does not add up. At 44100 Hz, 11 ms gives 485
            // frames, short of a block; 12 ms gives 529, and the first block runs.
            const auto due = static_cast<std::int64_t>(std::floor(ms * format.sampleRate / 1000.0));
            // Whole blocks only, so the last may reach past the end: 1000 frames take two blocks
            // and `processed` ends at 1024.
            while (processed + blockSize <= due && processed < format.frames && status == 0)
            {
                reader.read(inputs, blockSize);
                if (!plugin.process(inputs, outputs, blockSize))
                {
                    std::fprintf(stderr, "velsa-editor-live: the plug-in refused a block\n");
                    status = 1;
                }
                processed += blockSize;
            }
            // Comes after the audio due by this millisecond, so a picture taken next follows both.
            win32::pump(1);
            // No picture at time 0: with N = 100 the first is at 100 ms, and a file that ends
            // sooner leaves none.
            if (status != 0 || ms % o.frameMs != 0)
                continue;
            char name[32];
            // Zero padding keeps names in time order up to 999999 ms; longer times just get more
            // digits, which still fit the buffer.
            std::snprintf(name, sizeof(name), "frame-%06lld.png", static_cast<long long>(ms));
            if (!writePicture(win32::picture(window), folder.getChildFile(name)))
            {
                std::fprintf(stderr, "velsa-editor-live: cannot write %s\n", name);
                status = 1;
            }
        }
        // The view is detached and released while its parent window still exists; the window goes
        // after it.
        view->removed();
        view->release();
        DestroyWindow(parent);
    }
    factory->release();
    return status;
}
