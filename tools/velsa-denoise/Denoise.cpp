#include "tools/velsa-denoise/Denoise.h"

#include "tools/velsa-denoise/AudioFiles.h"
#include "tools/velsa-denoise/PluginInstance.h"
#include "tools/velsa-denoise/PluginModule.h"
#include "tools/velsa-denoise/StateSummary.h"

#include "engine/SfeExpander.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

namespace velsa::tool
{
namespace
{

using host::PluginInstance;
using host::PluginModule;

/** A failure with its exit status; the message becomes the "velsa-denoise: " line. */
struct Failure
{
    int status = exitOk;
    std::string message;
    explicit operator bool() const { return status != exitOk; }
};

Failure badInput(std::string message)
{
    return {exitBadInput, std::move(message)};
}
Failure failed(std::string message)
{
    return {exitFailed, std::move(message)};
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec))
        return std::filesystem::equivalent(a, b, ec);
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

std::string jsonString(const std::string& s)
{
    std::string r = "\"";
    for (const unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            r += {'\\', static_cast<char>(c)};
        else if (c < 0x20)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            r += buf;
        }
        else
            r += static_cast<char>(c);
    }
    return r + "\"";
}

std::string jsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
    std::ostringstream s;
    s << std::setprecision(10) << v;
    return s.str();
}

/** The IDs of the six parameters the program sets, found by title as the controller lists them. */
struct ParameterIds
{
    vst3::ParamID reduction = 0, threshold = 0, range = 0, mode = 0, bypass = 0, maximum = 0;

    Failure find(const PluginInstance& p)
    {
        const std::pair<std::u16string_view, vst3::ParamID*> wanted[] = {{u"Noise Reduction", &reduction},
                                                                         {u"SFE Threshold", &threshold},
                                                                         {u"SFE Range", &range},
                                                                         {u"Denoise Mode", &mode},
                                                                         {u"Bypass", &bypass},
                                                                         {u"Maximum Reduction", &maximum}};
        for (const auto& [title, id] : wanted)
        {
            const auto found = p.parameterId(title);
            if (!found)
                return failed("the plug-in has no parameter \"" + host::toUtf8(title.data(), title.size()) +
                              "\"");
            *id = *found;
        }
        return {};
    }
};

/** Sends the options' values to an instance; values not given keep what a loaded state holds, or take
    the program's defaults when nothing was loaded. */
Failure applyParameters(PluginInstance& p, const ParameterIds& ids, const Options& o, bool stateLoaded,
                        std::optional<double> forceRangeDb = std::nullopt)
{
    auto send = [&](vst3::ParamID id, std::optional<double> normalized, double fallback) -> bool
    {
        if (!normalized && stateLoaded)
            return true;
        return p.setParameter(id, normalized.value_or(fallback));
    };
    auto map = [](std::optional<double> v, auto f)
    { return v ? std::optional<double>(f(*v)) : std::nullopt; };
    const auto range = forceRangeDb ? forceRangeDb : o.sfeRangeDb;
    const std::optional<double> maximum =
        o.maxReductionDb
            ? std::optional<double>(p.controller()->plainParamToNormalized(ids.maximum, *o.maxReductionDb))
            : std::nullopt;
    const bool ok =
        send(ids.mode, map(o.mode, [](double m) { return m * 0.5; }), 1.0) &&
        send(ids.reduction, map(o.reduction, [](double r) { return r / 100.0; }), 0.5) &&
        send(ids.threshold, map(o.sfeThresholdDb, [](double t) { return (t + 60.0) / 60.0; }), 0.0) &&
        send(ids.range, map(range, [](double r) { return (r + 60.0) / 60.0; }), 1.0) &&
        send(ids.bypass, o.bypass ? std::optional<double>(1.0) : std::nullopt, 0.0) &&
        send(ids.maximum, maximum, 1.0);
    return ok ? Failure{} : failed("the plug-in refused a parameter value");
}

/** Accepted rates among the common ones, asked of the plug-in itself. */
std::string ratesTaken(PluginInstance& p, int channels)
{
    std::string list;
    for (double rate :
         {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        std::string call;
        if (p.start(rate, channels, 64, false, call) == vst3::kResultOk)
            list += (list.empty() ? "" : ", ") + std::to_string(static_cast<int>(rate));
        p.stop();
    }
    return list.empty() ? "none of the common rates" : list + " Hz";
}

Failure startInstance(PluginInstance& p, const std::string& file, const AudioFormatInfo& f, const Options& o)
{
    std::string call;
    const auto r = p.start(f.sampleRate, f.channels, o.blockSize, o.offline, call);
    if (r == vst3::kResultOk)
        return {};
    if (call == "setupProcessing" || call == "setProcessing")
    {
        std::ostringstream s;
        s << file << ": the plug-in does not take a sample rate of " << f.sampleRate << " Hz (it takes "
          << ratesTaken(p, f.channels) << ")";
        return badInput(s.str());
    }
    if (call == "setBusArrangements")
        return badInput(file + ": the plug-in does not take " + std::to_string(f.channels) + " channels");
    return failed("the plug-in refused " + call);
}

class ProgressBar
{
public:
    ProgressBar(std::ostream& err, bool enabled, const std::string& label)
        : err(err), enabled(enabled), label(label)
    {
    }
    ~ProgressBar()
    {
        if (enabled && shown >= 0)
            err << "\r\033[K" << std::flush;
    }
    void update(std::int64_t done, std::int64_t total)
    {
        if (!enabled)
            return;
        const int percent = total > 0 ? static_cast<int>(100 * std::min(done, total) / total) : 100;
        if (percent == shown)
            return;
        shown = percent;
        const int width = 30, filled = percent * width / 100;
        err << "\r" << label << " [" << std::string(filled, '#') << std::string(width - filled, '.') << "] "
            << std::setw(3) << percent << "%" << std::flush;
    }

private:
    std::ostream& err;
    bool enabled;
    std::string label;
    int shown = -1;
};

/** The gate of the below-threshold listening signal: it closes while the expander's detector is at or
    above the threshold and opens below it, moving across in 2 ms. */
class BelowThresholdGate
{
public:
    void prepare(double sampleRate, double thresholdDb)
    {
        detector.prepare(sampleRate);
        thresholdGain = static_cast<float>(std::pow(10.0, thresholdDb * 0.05));
        threshold = static_cast<float>(thresholdDb);
        step = 1.0f / std::max(1.0f, static_cast<float>(sampleRate * 0.002));
    }
    /** The gated signal for one frame of the signal before the expander. */
    void process(const float* wet, int channels, float* out)
    {
        float scratch[2] = {};
        detector.processSample(wet, wet, channels, threshold, 0.0f, scratch);
        gate = std::clamp(detector.envelope >= thresholdGain ? gate - step : gate + step, 0.0f, 1.0f);
        for (int c = 0; c < channels; ++c)
            out[c] = gate * wet[c];
    }

private:
    velsa::SfeExpander detector;
    float thresholdGain = 0, threshold = -60, step = 1, gate = 0;
};

struct Buffers
{
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    Buffers(int channels, int frames)
        : storage(static_cast<std::size_t>(channels), std::vector<float>(frames))
    {
        for (auto& s : storage)
            pointers.push_back(s.data());
    }
    float* const* data() { return pointers.data(); }
};

struct Totals
{
    double cpuSeconds = 0;
    double inputEnergy = 0;
    double outputEnergy = 0;
};

/** Feeds a whole noise file through the instance; the output is not kept. */
Failure learnPass(PluginInstance& p, AudioFileReader& noise, const Options& o, std::ostream& err, bool bar,
                  Totals& totals)
{
    const auto& f = noise.info();
    Buffers in(f.channels, o.blockSize), out(f.channels, o.blockSize);
    ProgressBar progress(err, bar, "learning ");
    for (std::int64_t done = 0; done < f.frames;)
    {
        const int n = static_cast<int>(std::min<std::int64_t>(o.blockSize, f.frames - done));
        if (noise.read(in.data(), n) < 0)
            return badInput(o.learnFile + ": reading failed");
        const double t0 = threadCpuSeconds();
        if (!p.process(in.data(), out.data(), n))
            return failed("the plug-in refused a block of " + std::to_string(n) + " samples");
        totals.cpuSeconds += threadCpuSeconds() - t0;
        done += n;
        progress.update(done, f.frames);
    }
    return {};
}

/** Runs the input through the instance (and, for listening signals that need the signal before the
    expander, through `beforeExpander`), writing OUTPUT aligned with INPUT. */
Failure mainPass(PluginInstance& p, PluginInstance* beforeExpander, int lookahead, double thresholdDb,
                 AudioFileReader& input, AudioFileWriter& writer, const Options& o, std::ostream& err,
                 bool bar, Totals& totals)
{
    const auto& f = input.info();
    const int channels = f.channels;
    const std::int64_t total = f.frames + lookahead; // trailing zeros push the last samples out
    Buffers in(channels, o.blockSize), out(channels, o.blockSize), wet(channels, o.blockSize),
        result(channels, o.blockSize);
    std::vector<std::vector<float>> delay(static_cast<std::size_t>(channels),
                                          std::vector<float>(static_cast<std::size_t>(lookahead) + 1));
    std::size_t delayAt = 0;
    BelowThresholdGate gate;
    if (o.solo == Solo::below)
        gate.prepare(f.sampleRate, thresholdDb);

    ProgressBar progress(err, bar, "velsa-denoise");
    for (std::int64_t done = 0; done < total;)
    {
        const int n = static_cast<int>(std::min<std::int64_t>(o.blockSize, total - done));
        const int real = input.read(in.data(), n);
        if (real < 0)
            return badInput(o.input + ": reading failed");
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < real; ++k)
                totals.inputEnergy += double(in.data()[c][k]) * in.data()[c][k];

        const double t0 = threadCpuSeconds();
        const bool ok = p.process(in.data(), out.data(), n) &&
                        (beforeExpander == nullptr || beforeExpander->process(in.data(), wet.data(), n));
        totals.cpuSeconds += threadCpuSeconds() - t0;
        if (!ok)
            return failed("the plug-in refused a block of " + std::to_string(n) + " samples");
        float* const* before = beforeExpander != nullptr ? wet.data() : out.data();

        int kept = 0;
        for (int k = 0; k < n; ++k)
        {
            float aligned[2] = {}, frame[2] = {}, below[2] = {};
            for (int c = 0; c < channels; ++c)
            {
                auto& line = delay[static_cast<std::size_t>(c)];
                line[delayAt] = in.data()[c][k];
                aligned[c] = line[(delayAt + 1) % line.size()];
            }
            delayAt = (delayAt + 1) % delay[0].size();
            if (o.solo == Solo::below)
            {
                float w[2] = {before[0][k], channels > 1 ? before[1][k] : 0.0f};
                gate.process(w, channels, below);
            }
            for (int c = 0; c < channels; ++c)
            {
                const float post = out.data()[c][k];
                switch (o.solo)
                {
                case Solo::none:
                    frame[c] = post;
                    break;
                case Solo::removed:
                    frame[c] = aligned[c] - post;
                    break;
                case Solo::below:
                    frame[c] = below[c];
                    break;
                case Solo::expander:
                    frame[c] = before[c][k] - post;
                    break;
                }
            }
            if (done + k < lookahead)
                continue;
            for (int c = 0; c < channels; ++c)
            {
                result.data()[c][kept] = frame[c];
                totals.outputEnergy += double(out.data()[c][k]) * out.data()[c][k];
            }
            ++kept;
        }
        if (kept > 0 && !writer.write(result.data(), kept))
            return failed(o.output + ": writing failed (disk full or file too large?)");
        done += n;
        progress.update(done, total);
    }
    return {};
}

/** The delay of the plug-in's output behind its input (its internal look-ahead, which it reports to hosts
    as latency 0), measured with an impulse through a fresh instance in Talk mode at no reduction, where
    every mode only delays the signal. */
Failure measureDelay(const PluginModule& module, const vst3::PClassInfo& effect, double sampleRate,
                     int& delay)
{
    constexpr int block = 128, blocks = 2;
    PluginInstance probe;
    std::string error;
    ParameterIds ids;
    if (!probe.create(module, effect, error))
        return failed(error);
    if (auto r = ids.find(probe))
        return r;
    if (!probe.setParameter(ids.mode, 0.0) || !probe.setParameter(ids.reduction, 0.0) ||
        !probe.setParameter(ids.bypass, 0.0))
        return failed("the plug-in refused a parameter value");
    std::string call;
    if (probe.start(sampleRate, 1, block, false, call) != vst3::kResultOk)
        return failed("the plug-in refused " + call + " while its delay was measured");
    Buffers in(1, block), out(1, block);
    in.data()[0][0] = 0.5f;
    for (int b = 0; b < blocks; ++b)
    {
        if (!probe.process(in.data(), out.data(), block))
            return failed("the plug-in refused a block while its delay was measured");
        for (int k = 0; k < block; ++k)
            if (std::abs(out.data()[0][k]) > 0.25f)
            {
                delay = b * block + k;
                return {};
            }
        in.data()[0][0] = 0.0f;
    }
    return failed("the plug-in's delay could not be measured");
}

Failure readBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return badInput(path + ": cannot be read");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return badInput(path + ": cannot be read");
    return {};
}

Failure openAudio(AudioFileReader& reader, const std::string& path)
{
    std::string error;
    if (!reader.open(path, error))
        return badInput(error);
    if (reader.info().channels > 2)
        return badInput(path + ": " + std::to_string(reader.info().channels) +
                        " channels; the plug-in takes mono or stereo");
    return {};
}

std::string hexId(const vst3::char8* bytes)
{
    std::ostringstream s;
    for (int i = 0; i < 16; ++i)
        s << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
          << static_cast<int>(static_cast<unsigned char>(bytes[i]));
    return s.str();
}

std::string field(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

Failure printInfo(const PluginModule& module, const vst3::PClassInfo& effect, std::ostream& out)
{
    vst3::PFactoryInfo fi{};
    module.factory()->getFactoryInfo(&fi);
    out << "module: " << host::defaultModulePath() << "\n"
        << "factory: vendor \"" << field(fi.vendor, sizeof fi.vendor) << "\", url \""
        << field(fi.url, sizeof fi.url) << "\", e-mail \"" << field(fi.email, sizeof fi.email) << "\", flags "
        << fi.flags << "\n";
    const auto count = module.factory()->countClasses();
    for (vst3::int32 i = 0; i < count; ++i)
    {
        vst3::PClassInfo2 c2{};
        if (module.factory2() != nullptr && module.factory2()->getClassInfo2(i, &c2) == vst3::kResultOk)
            out << "class " << i << ": \"" << field(c2.name, sizeof c2.name) << "\", category \""
                << field(c2.category, sizeof c2.category) << "\", sub-categories \""
                << field(c2.subCategories, sizeof c2.subCategories) << "\", vendor \""
                << field(c2.vendor, sizeof c2.vendor) << "\", version \""
                << field(c2.version, sizeof c2.version) << "\", SDK \""
                << field(c2.sdkVersion, sizeof c2.sdkVersion) << "\", flags " << c2.classFlags
                << ", cardinality " << c2.cardinality << ", ID " << hexId(c2.cid) << "\n";
        else
        {
            vst3::PClassInfo c{};
            module.factory()->getClassInfo(i, &c);
            out << "class " << i << ": \"" << field(c.name, sizeof c.name) << "\", category \""
                << field(c.category, sizeof c.category) << "\", cardinality " << c.cardinality << ", ID "
                << hexId(c.cid) << "\n";
        }
    }

    PluginInstance p;
    std::string error;
    if (!p.create(module, effect, error))
        return failed(error);
    for (vst3::int32 dir : {vst3::kInput, vst3::kOutput})
    {
        vst3::BusInfo bus{};
        if (p.component()->getBusInfo(vst3::kAudio, dir, 0, bus) == vst3::kResultOk)
            out << (dir == vst3::kInput ? "input" : "output") << " bus: \""
                << host::toUtf8(bus.name, std::size(bus.name)) << "\", " << bus.channelCount << " channels\n";
    }
    out << "latency: " << p.processor()->getLatencySamples()
        << " samples, tail: " << p.processor()->getTailSamples() << " samples, 32-bit samples: "
        << (p.processor()->canProcessSampleSize(vst3::kSample32) == vst3::kResultOk ? "yes" : "no")
        << ", 64-bit samples: "
        << (p.processor()->canProcessSampleSize(vst3::kSample64) == vst3::kResultOk ? "yes" : "no") << "\n";
    const auto params = p.controller()->getParameterCount();
    out << "parameters: " << params << "\n";
    for (vst3::int32 i = 0; i < params; ++i)
    {
        vst3::ParameterInfo info{};
        if (p.controller()->getParameterInfo(i, info) != vst3::kResultOk)
            continue;
        vst3::String128 text{};
        p.controller()->getParamStringByValue(info.id, info.defaultNormalizedValue, text);
        std::ostringstream id;
        id << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << info.id;
        out << "  " << i << " " << id.str() << " \"" << host::toUtf8(info.title, std::size(info.title))
            << "\" short \"" << host::toUtf8(info.shortTitle, std::size(info.shortTitle)) << "\" units \""
            << host::toUtf8(info.units, std::size(info.units)) << "\" steps " << info.stepCount << " default "
            << info.defaultNormalizedValue << " (\"" << host::toUtf8(text, std::size(text)) << "\") flags 0x"
            << std::hex << info.flags << std::dec << "\n";
    }
    return {};
}

Failure checkFiles(const Options& o)
{
    if (!formatForName(o.output))
        return badInput(o.output + ": OUTPUT must end in .wav or .aif/.aiff");
    std::error_code ec;
    if (std::filesystem::is_directory(o.output, ec))
        return badInput(o.output + ": OUTPUT is a folder");
    if (sameFile(o.input, o.output))
        return badInput("OUTPUT is the same file as INPUT: " + o.output);
    for (const auto* other : {&o.learnFile, &o.stateIn, &o.stateOut})
        if (!other->empty() && sameFile(*other, o.output))
            return badInput("OUTPUT is the same file as " + *other);
    if (!o.stateOut.empty() &&
        (sameFile(o.stateOut, o.input) || (!o.learnFile.empty() && sameFile(o.stateOut, o.learnFile))))
        return badInput(o.stateOut + ": --state-out would overwrite an input");
    if (!o.learnFile.empty() && !o.stateIn.empty())
        return badInput("--learn and --state-in exclude each other: a loaded state brings its own learning");
    return {};
}

int finish(const Failure& f, std::ostream& err)
{
    if (f)
        err << "velsa-denoise: " << f.message << "\n";
    return f.status;
}

} // namespace

int run(const Options& o, std::ostream& out, std::ostream& err, bool bar)
{
    if (o.help)
    {
        out << usageText();
        return exitOk;
    }

    AudioFileReader input, noise;
    std::vector<std::uint8_t> stateIn;
    if (!o.info)
    {
        if (auto f = checkFiles(o))
            return finish(f, err);
        if (auto f = openAudio(input, o.input))
            return finish(f, err);
        if (!o.learnFile.empty())
            if (auto f = openAudio(noise, o.learnFile))
                return finish(f, err);
        if (!o.stateIn.empty())
            if (auto f = readBytes(o.stateIn, stateIn))
                return finish(f, err);
    }

    PluginModule module;
    std::string error;
    if (!module.load(host::defaultModulePath(), error))
        return finish(failed(error), err);
    vst3::PClassInfo effect{};
    if (!module.findEffectClass(effect))
        return finish(failed("the plug-in module offers no audio effect class"), err);
    if (o.info)
        return finish(printInfo(module, effect, out), err);

    const auto& f = input.info();
    const auto kind = *formatForName(o.output);
    const int bits = o.floatOutput || f.floatingPoint ? 32 : f.bitsPerSample;
    AudioFileWriter writer;
    if (!writer.open(o.output, kind, f.sampleRate, f.channels, bits, error))
        return finish(badInput(error), err);

    PluginInstance plugin, before;
    ParameterIds ids;
    auto prepare = [&](PluginInstance& p, std::optional<double> forceRangeDb) -> Failure
    {
        if (!p.create(module, effect, error))
            return failed(error);
        if (auto r = ids.find(p))
            return r;
        if (!stateIn.empty() && !p.setState(stateIn))
            return badInput(o.stateIn + ": not a state of this plug-in, or damaged");
        return applyParameters(p, ids, o, !stateIn.empty(), forceRangeDb);
    };
    if (auto r = prepare(plugin, std::nullopt))
        return finish(r, err);
    // Whole dB, as the plug-in reads them; a loaded state may have set them.
    const double thresholdDb = std::floor(plugin.parameter(ids.threshold) * 60.0 + 0.5) - 60.0;
    const double rangeDb = std::floor(plugin.parameter(ids.range) * 60.0 + 0.5) - 60.0;
    // A second instance with the expander off gives the signal before the expander, which two listening
    // signals need; without expansion the output itself is that signal.
    const bool needsBefore = (o.solo == Solo::below || o.solo == Solo::expander) && rangeDb < 0;
    if (needsBefore)
        if (auto r = prepare(before, 0.0))
            return finish(r, err);

    // Every instance in use starts for the same file.
    auto startAll = [&](const std::string& file, const AudioFormatInfo& format) -> Failure
    {
        if (auto r = startInstance(plugin, file, format, o))
            return r;
        return needsBefore ? startInstance(before, file, format, o) : Failure{};
    };

    Totals totals;
    if (!o.learnFile.empty())
    {
        if (auto r = startAll(o.learnFile, noise.info()))
            return finish(r, err);
        if (auto r = learnPass(plugin, noise, o, err, bar, totals))
            return finish(r, err);
        if (needsBefore)
        {
            AudioFileReader again;
            if (auto r = openAudio(again, o.learnFile))
                return finish(r, err);
            if (auto r = learnPass(before, again, o, err, false, totals))
                return finish(r, err);
        }
    }
    if (auto r = startAll(o.input, f))
        return finish(r, err);
    int delay = 0;
    if (auto r = measureDelay(module, effect, f.sampleRate, delay))
        return finish(r, err);
    if (auto r = mainPass(plugin, needsBefore ? &before : nullptr, delay, thresholdDb, input, writer, o, err,
                          bar, totals))
        return finish(r, err);
    plugin.stop();

    std::vector<std::uint8_t> chunk;
    if (!plugin.getState(chunk))
        return finish(failed("the plug-in could not save its state"), err);
    const auto summary = host::summarizeState(chunk);
    if (!o.stateOut.empty() && !writeFileAtomically(o.stateOut, chunk.data(), chunk.size(), error))
        return finish(failed(error), err);
    if (!writer.commit(error))
        return finish(failed(error), err);

    if (o.json)
    {
        const int mode = static_cast<int>(std::lround(plugin.parameter(ids.mode) * 2.0));
        const double reduction = std::floor(plugin.parameter(ids.reduction) * 100.0 + 0.5);
        const double seconds = static_cast<double>(f.frames) / f.sampleRate;
        const double reductionDb =
            totals.inputEnergy < 1e-12
                ? 0.0
                : 10.0 * std::log10(totals.inputEnergy / std::max(totals.outputEnergy, 1e-30));
        // A chunk this host cannot walk leaves the learning fields null rather than guessed.
        const double unknown = std::numeric_limits<double>::quiet_NaN();
        const auto s = summary.value_or(host::LearningSummary{-1, {unknown, unknown, unknown}});
        out << "{\"input\": " << jsonString(o.input) << ", \"output\": " << jsonString(o.output)
            << ", \"sampleRate\": " << jsonNumber(f.sampleRate) << ", \"channels\": " << f.channels
            << ", \"frames\": " << f.frames << ", \"mode\": " << jsonString(modeName(mode))
            << ", \"reduction\": " << jsonNumber(reduction)
            << ", \"learnedModes\": " << (s.learnedModes < 0 ? "null" : std::to_string(s.learnedModes))
            << ", \"learnProgress\": {\"talk\": " << jsonNumber(s.learnProgress[0])
            << ", \"sing\": " << jsonNumber(s.learnProgress[1])
            << ", \"balance\": " << jsonNumber(s.learnProgress[2])
            << "}, \"reductionDb\": " << jsonNumber(reductionDb) << ", \"seconds\": " << jsonNumber(seconds)
            << ", \"cpuSeconds\": " << jsonNumber(totals.cpuSeconds) << ", \"realtimeFactor\": "
            << (totals.cpuSeconds > 0 ? jsonNumber(seconds / totals.cpuSeconds) : "null") << "}\n";
    }
    return exitOk;
}

} // namespace velsa::tool
