/*
 * Reduces noise per band over short pieces of audio and learns the noise floor that shapes the
 * reduction. Each process call analyses the samples into band gains, renders the output and only
 * then hands the piece to learning, so what is learned takes effect from the next call. Learning
 * turns band estimates into weightedFloor, then noiseShape, and marks the mapping dirty;
 * updateMapping turns shape and strength into two gain coefficients per band. A channel has to be
 * prepared before it is processed.
 */
#include "engine/SingingChannel.h"

#include "engine/analysis/SampleAnalysis.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Power.h"
#include "engine/maths/Trigonometry.h"
#include "engine/synthesis/BandSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace velsa
{
namespace
{
constexpr double fullStrength = 0.2501057906675441; // 1 - 10^(-1/8): amount 100
// Half of the strength, not of the amount: it corresponds to an amount of about 46.
constexpr double halfFullStrength = 0.12505289533377206;
} // namespace

bool SingingChannel::prepare(double rate, bool floorTracking)
{
    SingingFilterBank bank;
    // The result needs no test here: a refused rate leaves the bank undesigned, which the other
    // overload answers with false.
    bank.prepare(rate);
    return prepare(bank, floorTracking);
}

bool SingingChannel::prepare(const SingingFilterBank& bank, bool floorTracking)
{
    // This also wipes the default member initialisers, so start values other than zero must be set
    // again below.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    if (!bank.designed())
        return false;

    const double rate = prepareParts(bank);
    mappingDirty = true;
    depth = 115.0;
    // At 48 kHz this is exp(-1/192) = 0.9948, so a slowly rising band covers about 0.5% of the
    // remaining distance per sample.
    attackCoef = maths::exp(-1.0 / (0.004 * rate));
    trackFloor = floorTracking;

    trackerPeriod = (int)std::ceil(0.125 * rate);
    restartFloorTracker();

    // A flat shape gives every band the same basic reduction until learning replaces it.
    std::fill(std::begin(noiseShape), std::end(noiseShape), 1.0);

    for (int j = 0; j < bandCount; ++j)
    {
        bands[j].gainScale = snrDivisor;
        updateWeightedFloor(j);
    }

    conditioning.design(maths::tan(std::numbers::pi * 80.0 / (0.5 * rate)));
    return true;
}

void SingingChannel::resetLearning() noexcept
{
    restartLearning();
    restartFloorTracker();
    for (auto& band : bands)
        band.gainScale = snrDivisor;
}

void SingingChannel::restartFloorTracker() noexcept
{
    const double inf = std::numeric_limits<double>::infinity();
    std::fill(std::begin(trackerLevel), std::end(trackerLevel), 0.0);
    std::fill(std::begin(trackerMinimum), std::end(trackerMinimum), inf);
    for (auto& slot : trackerHistory)
        std::fill(std::begin(slot), std::end(slot), inf);
    // trackerPeriod is left out because it depends on the rate alone.
    trackerCounter = trackerSlot = trackerFill = trackerQuietCount = trackerHold = 0;
    trackerFresh = true;
}

void SingingChannel::resetSignal() noexcept
{
    clearSignalState();
    trackerQuietCount = 0;
    trackerHold = (int)(0.05 * sampleRate);
}

// For envelope e the gain is (1 + e (linear - e quadratic))^4. The coefficients make the bracket 1
// - r q at e = -r and 1 - q - m at e = -1, so q sets the basic reduction and m the extra depth.
void SingingChannel::updateMapping() noexcept
{
    const double s = ramp.strength;
    const double q16 = maths::pow(1.0 - s, 16.0);
    const double amount = -800.0 * maths::log10(1.0 - s);
    // Stays at 0.8 up to half of full strength, then falls to 0. At 0.8 and presence blend 1, a
    // shape of 0.5 becomes 0.9.
    const double lift = 0.8 * std::clamp((fullStrength - s) / halfFullStrength, 0.0, 1.0);
    const double cap = std::clamp(amount / 10.0, 0.0, 1.0);
    const double k = 1.0 - maths::pow(10.0, -depth * (0.01 * amount + 1.0) / 800.0);
    for (int j = 0; j < bandCount; ++j)
    {
        const double pb = bands[j].design.presenceBlend;
        double o = noiseShape[j];
        if (variantSelector == liftingCurve)
            o += lift * pb * std::max(0.0, 1.0 - o);
        // The 16th root as four square roots: within an ulp of x^(1/16), exact on every platform, and a
        // fraction of a power's cost in a loop that runs at every turn while learning.
        const double x = q16 / (o * (1.0 - q16) + q16);
        // Shape 1 makes q equal the strength; shape 0 gives x = 1 and no reduction.
        const double q = 1.0 - std::sqrt(std::sqrt(std::sqrt(std::sqrt(x))));
        const double r = 0.1 * pb + 0.15;
        // The second limit keeps gainLinear at 0.05 q or more, so the gain cannot turn back up as
        // the envelope falls.
        const double m = std::min((1.0 - 0.75 * pb) * (1.0 - q) * k * cap, 0.95 * q * (1.0 - r) / r);
        analysis.gainQuadratic[j] = m / (1.0 - r);
        analysis.gainLinear[j] = q - r * m / (1.0 - r);
    }
    mappingDirty = false;
}

void SingingChannel::updateWeightedFloor(int b) noexcept
{
    // The power compresses differences: ten times the noise gives about five times the floor.
    weightedFloor[b] = maths::pow(bands[b].noiseEstimate * bands[b].design.frequencyWeight, 0.7);
}

void SingingChannel::updateNoiseShape() noexcept
{
    double floorSum = 0.0;
    for (double f : weightedFloor)
        floorSum += f;
    const double floorMean = floorSum / bandCount;
    for (int j = 0; j < bandCount; ++j)
        noiseShape[j] = weightedFloor[j] / floorMean;
}

void SingingChannel::process(float* buffer, int count, double newStrength) noexcept
{
    PieceSums<bandCount> sums;
    if (!openPiece(buffer, count, newStrength, sums, [this](int b) { return bands[b].gainScale; }))
        return;
    // The analysis rebuilds the curve only when the ramp steps, so a newly learned shape needs
    // this flag.
    if (mappingDirty)
        updateMapping();
    const bool feedActivity = !learningComplete && learnedSeconds < learnedSecondsLimit;
    analyzePiece(*this, analysisLevel(), count, feedActivity, sums);
    synthesizeChannel(*this, buffer, count);

    const FramePiece piece = closePiece(count);
    learnFromPiece(piece, sums, [&](const double* levels) { learn(piece, sums.energy, levels); });

    if (!ramp.started)
    {
        mappingDirty = true;
        ramp.start(newStrength);
    }
}

void SingingChannel::learn(const FramePiece& piece, double energy, const double* levels) noexcept
{
    const bool quiet = beginLearningPiece(piece, energy);
    const int end = piece.turnEnd();

    double boost = 1.0;
    const bool noiseHeard = activity.hearsStartupNoise();
    if (noiseHeard)
        boost = 1.0 + 31.0 * activity.startupShare();

    const bool anyTurn = end > clock.bandCursor;
    takeTurns(piece, end, levels,
              [&](int first, int last)
              {
                  const bool dual = learnedSeconds < learnedSecondsLimit;
                  updateModels(false, first, last, quiet, steadyRetention, noiseHeard);
                  if (dual)
                      updateModels(true, first, last, quiet, maths::exp(quickRetentionLog * boost),
                                   noiseHeard);
                  const double w = steadyBlendWeight(learnedSeconds);
                  for (int b = first; b < last; ++b)
                  {
                      SingingBandState& band = bands[b];
                      double e = maths::exp(band.steadyModel.logNoiseEstimate());
                      if (dual)
                      {
                          const double quick = maths::exp(band.quickModel.logNoiseEstimate());
                          // Blends in the log domain: quick 16, steady 1 and w = 0.25 give 16^0.75
                          // = 8.
                          e = maths::exp((1.0 - w) * maths::log(quick) + w * maths::log(e));
                      }
                      setNoiseEstimate(band, e);
                      updateWeightedFloor(b);
                      band.gainScale = snrDivisor;
                  }
              });

    updateNoiseShape();
    if (anyTurn)
        mappingDirty = true;

    if (learnedEnough())
        learningComplete = true;
}

} // namespace velsa
