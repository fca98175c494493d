// The one-line JSON summary of --json.
#pragma once

#include "tools/velsa-denoise/host/StateSummary.h"
#include "tools/velsa-denoise/report/LevelReport.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace velsa::tool
{

/** What a job reports. */
struct JobSummary
{
    std::string input;
    std::string output;
    double sampleRate = 0;
    double processingRate = 0; ///< the rate the plug-in ran at
    int channels = 0;
    std::int64_t frames = 0;
    int mode = 0;         ///< as the plug-in holds it at the end: 0 Talk, 1 Sing, 2 Balance
    double reduction = 0; ///< Noise Reduction, 0..100
    /** From the saved state; nullopt when the state could not be read, which prints the fields as null. */
    std::optional<host::LearningSummary> learning;
    double inputEnergy = 0;  ///< summed squares of the input samples
    double outputEnergy = 0; ///< summed squares of the processed output (not a solo signal)
    double cpuSeconds = 0;   ///< spent in the plug-in's process calls
    /** With --report; nullopt there when the file is shorter than one window, which prints it as null. */
    std::optional<LevelReport> report;
    bool reportAsked = false;
};

/** Writes the summary as one JSON object and a newline: input, output, sampleRate, processingRate, channels,
    frames, mode, reduction, learnedModes, learnProgress {talk, sing, balance}, reductionDb, seconds,
    cpuSeconds, realtimeFactor, and with --report, report {noiseFloorBeforeDb, noiseFloorAfterDb,
    speechLevelBeforeDb, speechLevelAfterDb, speechLevelChangeDb, snrGainDb}. */
void writeJsonSummary(std::ostream& out, const JobSummary& job);

/** One JSON object and a newline for a file that failed: input, output, error. */
void writeJsonFailure(std::ostream& out, const std::string& input, const std::string& output,
                      const std::string& error);

/** The --report figures as one line of text: "noise floor -52.1 dBFS to -74.3 dBFS, ...". */
std::string reportText(const std::optional<LevelReport>& report);

} // namespace velsa::tool
