/*
 * Turns each piece of one channel's input into gains per band and sample and, until learning ends,
 * refines the noise estimates behind them. analyze() opens the piece, runs the band analysis,
 * closes it and passes the band levels on to learn(), which keeps two noise models per band and
 * merges them into one estimate. start() and setDepth() both rebuild the gain curve through
 * updateMapping(). prepare() has to succeed before the first analyze().
 */
#include "engine/VoiceChannel.h"

#include "engine/analysis/SampleAnalysis.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Power.h"
#include "engine/maths/Trigonometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa
{
namespace
{
constexpr double levelHeadroom = 22.3872113856834; // 10^1.35: a band 13.5 dB over its noise gets full gain
} // namespace

VoiceChannel::VoiceChannel() noexcept
{
    history.reset();
}

bool VoiceChannel::prepare(double rate) noexcept
{
    // A refused rate leaves this local bank undesigned, so the overload clears the channel and
    // returns false; the result needs no check here.
    VoiceFilterBank bank;
    bank.prepare(rate);
    return prepare(bank);
}

bool VoiceChannel::prepare(const VoiceFilterBank& bank) noexcept
{
    // Also wipes the header's non-zero defaults, such as depth = 55, so the steps below must set
    // them again. A bank inside this channel would be erased before it is read.
    std::memset(static_cast<void*>(this), 0, sizeof(VoiceChannel));
    if (!bank.designed())
        return false;

    const double rate = prepareParts(bank);
    activityEnabled = true;
    history.reset();

    // Unity gain keeps the first samples from fading in from silence. At 48 kHz the smoother's
    // time constant is 12 samples, its coefficient about 0.08.
    std::fill(gainState, gainState + bandCount, 1.0);
    gainSmoothing = 1.0 - maths::exp(-1.0 / (rate * 0.00025));

    const double attack = maths::exp(-1.0 / (0.001 * rate));
    for (int b = 0; b < bandCount; ++b)
        attackCoef[b] = b >= 50 ? attack : 0.0;

    conditioning.design(maths::tan(80.0 / (rate / 2.0) * 3.14159265358979323846));

    setDepth(55.0);
    return true;
}

void VoiceChannel::setDepth(double newDepth) noexcept
{
    // The depth has no ramp: the curve changes at once and only the gain smoother softens the
    // step. Depth 55 gives a factor of about 0.146.
    depth = newDepth;
    depthFactor = 1.0 - maths::pow(10.0, -depth / 800.0);
    updateMapping();
}

void VoiceChannel::resetLearning() noexcept
{
    restartLearning();
    history.reset();
    setDepth(depth);
}

void VoiceChannel::resetSignal() noexcept
{
    clearSignalState();
}

void VoiceChannel::updateMapping() noexcept
{
    const double s = ramp.strength;
    // Equals min(1, amount / 10) for the engine's strength 1 - 10^(-amount/800).
    strengthFactor = std::min(1.0, std::max(0.0, -800.0 * maths::log10(1.0 - s) / 10.0));
    // At level A = -1 the curve equals 1 - s - g. The first limit on g keeps `linear` at 0.05 s or
    // more, so the curve never falls as the level rises to 0. Amount 40 with depth 55 gives s =
    // 0.109, g = 0.130 and a curve value of 0.761, whose fourth power is 0.335, or -9.5 dB.
    const double g = std::min(0.95 * s * 0.85 / 0.15, (1.0 - s) * depthFactor * strengthFactor);
    const double linear = s - 0.15 * g / 0.85;
    const double quadratic = g / 0.85;
    std::fill(analysis.gainLinear, analysis.gainLinear + bandCount, linear);
    std::fill(analysis.gainQuadratic, analysis.gainQuadratic + bandCount, quadratic);
}

void VoiceChannel::analyze(const float* input, int count, double newStrength) noexcept
{
    PieceSums<bandCount> sums;
    if (!openPiece(input, count, newStrength, sums, [](int) { return levelHeadroom; }))
        return;
    const bool feedActivity = !learningComplete && activityEnabled && learnedSeconds < learnedSecondsLimit;
    analyzePiece(*this, vectorLevel, count, feedActivity, sums);

    const FramePiece piece = closePiece(count);
    // An all-zero piece still moves the history on; learn() makes the same call for the pieces it
    // takes.
    if (!sums.nonzero && !learningComplete)
        history.advanceSaved(count, sampleRate, vectorLevel);
    learnFromPiece(piece, sums, [&](const double* levels) { learn(piece, sums.energy, levels); });

    // The first piece has already been analysed with the earlier curve; the new strength shapes
    // the gains from the next piece on.
    if (!ramp.started)
        start(newStrength);
}

void VoiceChannel::learn(const FramePiece& piece, double energy, const double* levels) noexcept
{
    const int count = piece.count;
    const bool quiet = beginLearningPiece(piece, energy);
    const int end = piece.turnEnd();

    const bool dual = activityEnabled && learnedSeconds < learnedSecondsLimit;
    double quickRetention = AdaptiveNoiseModel::steadyRetention;
    const bool noiseHeard = dual && activity.hearsStartupNoise();
    if (noiseHeard)
    {
        // Up to eight times faster adaptation while the detector hears noise.
        const double power = 1.0 + 7.0 * activity.startupShare();
        // A share of 0.5 gives power 4.5 and a retention of e^-0.009, about 0.991.
        quickRetention = maths::exp(-0.002 * power);
    }
    const double steadyWeight = steadyBlendWeight(learnedSeconds);

    takeTurns(piece, end, levels,
              [&](int first, int last)
              {
                  // Models with the same bits stay alike under the same retention: one update then serves
                  // both.
                  bool alike[bandCount];
                  AdaptiveNoiseModel* quickModels[bandCount];
                  double quickObservations[bandCount];
                  int unlike = 0;
                  for (int b = first; b < last; ++b)
                  {
                      // Must be compared before updateModels() changes the steady models, or equal
                      // pairs would look different.
                      alike[b] = dual && quickRetention == AdaptiveNoiseModel::steadyRetention &&
                                 bands[b].quickModel.sameBits(bands[b].steadyModel);
                      if (dual && !alike[b])
                      {
                          // Packed to the front: if only band 2 differs, it takes entry 0 and
                          // `unlike` becomes 1.
                          quickModels[unlike] = &bands[b].quickModel;
                          quickObservations[unlike++] = bands[b].observation;
                      }
                  }
                  updateModels(false, first, last, quiet, AdaptiveNoiseModel::steadyRetention, noiseHeard);
                  updateNoiseModels(vectorLevel, quickModels, quickObservations, unlike, quiet,
                                    quickRetention, noiseHeard);
                  for (int b = first; b < last; ++b)
                  {
                      VoiceBandState& band = bands[b];
                      double logEstimate = band.steadyModel.logNoiseEstimate();
                      if (alike[b])
                          band.quickModel = band.steadyModel;
                      else if (dual)
                      {
                          // Blending logarithms gives a weighted geometric mean: quick 1 and
                          // steady 100 at weight 0.25 yield about 3.16.
                          const double quick = band.quickModel.logNoiseEstimate();
                          logEstimate = steadyWeight == 0.0
                                            ? quick
                                            : (1.0 - steadyWeight) * quick + steadyWeight * logEstimate;
                      }
                      setNoiseEstimate(band, maths::exp(logEstimate));
                  }
              });

    history.advanceSaved(count, sampleRate, vectorLevel);
    // When the history step returns true, learning cannot complete in this piece.
    if (history.step(*this, levels, count / sampleRate, energy / count))
        return;

    if (learnedEnough())
        learningComplete = true;
}

void VoiceChannel::start(double newStrength) noexcept
{
    // updateMapping() reads the ramp's strength, so the ramp has to start first.
    ramp.start(newStrength);
    updateMapping();
}

} // namespace velsa
