/*
 * Turns the result of one job into text: a single-line JSON object for success or failure, and a
 * plain sentence for the level report. Strings pass through jsonString and measured figures
 * through jsonNumber, so the line stays valid JSON whatever a path contains or a calculation
 * yields. The functions keep no state and write straight to the caller's stream in one pass.
 */
#include "tools/velsa-denoise/report/JsonSummary.h"

#include "tools/velsa-denoise/console/Options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>

namespace velsa::tool
{
namespace
{

std::string jsonString(const std::string& s)
{
    std::string r = "\"";
    // Taken as unsigned, the bytes of UTF-8 text from 0x80 up do not turn negative and fall under
    // the control character test. They are copied through as they are.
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
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(v))
        return "null";
    // A stream of its own keeps the precision from sticking to the caller's stream. Ten
    // significant digits print 48000 in full and a third as 0.3333333333.
    std::ostringstream s;
    s << std::setprecision(10) << v;
    return s.str();
}

} // namespace

void writeJsonSummary(std::ostream& out, const JobSummary& job)
{
    const double seconds = static_cast<double>(job.frames) / job.sampleRate;
    // Positive when energy was removed: input 4 and output 1 give 6.02 dB. Practically silent
    // input counts as 0 dB, and the floor under the output keeps the quotient finite when
    // everything was removed.
    const double reductionDb = job.inputEnergy < 1e-12
                                   ? 0.0
                                   : 10.0 * std::log10(job.inputEnergy / std::max(job.outputEnergy, 1e-30));
    // A state this host cannot read leaves the learning fields null rather than guessed.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    // The -1 prints as null through the sign test on learnedModes below, the NaNs through
    // jsonNumber.
    const auto s = job.learning.value_or(host::LearningSummary{-1, {unknown, unknown, unknown}});
    out << "{\"input\": " << jsonString(job.input) << ", \"output\": " << jsonString(job.output)
        << ", \"sampleRate\": " << jsonNumber(job.sampleRate)
        << ", \"processingRate\": " << jsonNumber(job.processingRate) << ", \"channels\": " << job.channels
        << ", \"frames\": " << job.frames << ", \"mode\": " << jsonString(modeName(job.mode))
        << ", \"reduction\": " << jsonNumber(job.reduction)
        << ", \"learnedModes\": " << (s.learnedModes < 0 ? "null" : std::to_string(s.learnedModes))
        << ", \"learnProgress\": {\"talk\": " << jsonNumber(s.learnProgress[0])
        << ", \"sing\": " << jsonNumber(s.learnProgress[1])
        << ", \"balance\": " << jsonNumber(s.learnProgress[2])
        << "}, \"reductionDb\": " << jsonNumber(reductionDb) << ", \"seconds\": " << jsonNumber(seconds)
        << ", \"cpuSeconds\": " << jsonNumber(job.cpuSeconds)
        << ", \"realtimeFactor\": " << (job.cpuSeconds > 0 ? jsonNumber(seconds / job.cpuSeconds) : "null");
    // Without the request the key is absent altogether; a null value means that it was asked for
    // but could not be measured.
    if (job.reportAsked)
    {
        out << ", \"report\": ";
        if (const auto& r = job.report)
            out << "{\"noiseFloorBeforeDb\": " << jsonNumber(r->noiseFloorBeforeDb)
                << ", \"noiseFloorAfterDb\": " << jsonNumber(r->noiseFloorAfterDb)
                << ", \"speechLevelBeforeDb\": " << jsonNumber(r->speechLevelBeforeDb)
                << ", \"speechLevelAfterDb\": " << jsonNumber(r->speechLevelAfterDb)
                << ", \"speechLevelChangeDb\": " << jsonNumber(r->speechLevelChangeDb())
                << ", \"snrGainDb\": " << jsonNumber(r->snrGainDb()) << "}";
        else
            out << "null";
    }
    out << "}\n";
}

void writeJsonFailure(std::ostream& out, const std::string& input, const std::string& output,
                      const std::string& error)
{
    out << "{\"input\": " << jsonString(input) << ", \"output\": " << jsonString(output)
        << ", \"error\": " << jsonString(error) << "}\n";
}

std::string reportText(const std::optional<LevelReport>& report)
{
    if (!report)
        return "too short for a report (under 50 ms)";
    char s[256];
    // The plus flag shows the direction of the two changes, as in +0.0 or -1.5, and snprintf cuts
    // the text at the buffer's size.
    std::snprintf(s, sizeof s,
                  "noise floor %.1f dBFS before, %.1f after; speech level %+.1f dB; SNR gain %+.1f dB",
                  report->noiseFloorBeforeDb, report->noiseFloorAfterDb, report->speechLevelChangeDb(),
                  report->snrGainDb());
    return s;
}

} // namespace velsa::tool
