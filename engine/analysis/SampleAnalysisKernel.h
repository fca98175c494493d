#pragma once

// The band analysis of a piece written once over a lane type (engine/Lanes.h): SampleAnalysisAvx.cpp runs
// it four bands to a register, SampleAnalysisAvx512.cpp eight. The same operations in the same order as
// analyzeSampleScalar, so that every width gives the scalar form's values; only where the gains go
// differs, in the layout the width's synthesis reads. Compiled for the vector target of the file that
// includes it: include it only inside the target region of its width's file, after every header it needs
// (engine/Lanes.h, engine/analysis/SampleAnalysis.h, the channel kinds), so that none of theirs is compiled
// for the vector instructions.

namespace velsa::analysis
{

/** What the analysis carries from sample to sample within a piece, `L::lanes` to a group: the states of
    `Resonators` resonators and the levels of `Bands` bands. Held in registers as far as they go. */
template <class L, int Bands, int Resonators> struct LaneStates
{
    static constexpr int bandGroups = (Bands + L::lanes - 1) / L::lanes;
    static constexpr int resonatorGroups = (Resonators + L::lanes - 1) / L::lanes;

    L zRe[resonatorGroups], zIm[resonatorGroups];
    L level[bandGroups];

    template <class Analysis> void load(const Analysis& analysis, const double* levels) noexcept
    {
        for (int h = 0; h < resonatorGroups; ++h)
        {
            zRe[h] = L::loadHeld(analysis.resonatorRe, h, Resonators);
            zIm[h] = L::loadHeld(analysis.resonatorIm, h, Resonators);
        }
        for (int g = 0; g < bandGroups; ++g)
            level[g] = L::loadHeld(levels, g, Bands);
    }
    template <class Analysis> void store(Analysis& analysis, double* levels) const noexcept
    {
        for (int h = 0; h < resonatorGroups; ++h)
        {
            zRe[h].storeHeld(analysis.resonatorRe, h, Resonators);
            zIm[h].storeHeld(analysis.resonatorIm, h, Resonators);
        }
        for (int g = 0; g < bandGroups; ++g)
            level[g].storeHeld(levels, g, Bands);
    }
};

/** Where the two channel kinds' stages differ, over lanes `L`: the rise coefficients of band group `g`,
    and the step from the gain curve's value to the band gain. */
template <class L, class Stage> struct LaneStage;

/** Talk: per-band rise coefficients; the band gain is the curve's value through the one-pole smoother,
    whose state is the band's previous gain. */
template <class L> struct LaneStage<L, TalkGainStage>
{
    static constexpr int firstRiseBand = TalkGainStage::firstRiseBand;
    static constexpr bool smooths = true;
    const TalkGainStage& stage;

    double* smoothed() const noexcept { return stage.smoothed; }
    [[gnu::always_inline]] L rise(int g) const noexcept
    {
        return L::loadHeld(stage.attack, g, TalkGains::bandCount);
    }
    [[gnu::always_inline]] L gain(const L& target, const L& previous) const noexcept
    {
        return previous + (target - previous) * L::all(stage.smoothing);
    }
};

/** Sing: one rise coefficient in the lowest bands; the band gain is the curve's value. */
template <class L> struct LaneStage<L, SingGainStage>
{
    static constexpr int firstRiseBand = SingGainStage::firstRiseBand;
    static constexpr bool smooths = false;
    const SingGainStage& stage;

    double* smoothed() const noexcept { return nullptr; }
    [[gnu::always_inline]] L rise(int g) const noexcept
    {
        return L::from(firstRiseBand - L::lanes * g, stage.attack);
    }
    [[gnu::always_inline]] L gain(const L& target, const L&) const noexcept { return target; }
};

/** Four bands' gains at a time into the portable layout of the gain buffer; the smoother's state, the
    bands' previous gains, in `smoothed` (none without a smoother). */
template <class Gains> struct PortableGains
{
    Gains& gains;
    double* smoothed;

    PortableGains(Gains& buffer, double* smootherState) noexcept : gains(buffer), smoothed(smootherState)
    {
        gains.skewed = false;
    }
    [[gnu::always_inline]] Lanes4 previous(int g, int) const noexcept
    {
        return Lanes4::load(smoothed + 4 * g);
    }
    [[gnu::always_inline]] void put(int g, int k, const Lanes4& gain) noexcept
    {
        if (smoothed)
            gain.store(smoothed + 4 * g);
        using Layout = typename Gains::Portable;
        if constexpr (Layout::stride == 4) // the four bands side by side
            gain.store(gains.values + Layout::index(4 * g, k));
        else
        {
            double lanes[4];
            gain.store(lanes);
            for (int i = 0; i < 4; ++i)
                gains.values[Layout::index(4 * g + i, k)] = lanes[i];
        }
    }
    void finish(int) noexcept {}
};

/** One sample `k` of the piece with differenced input `input`: the resonators advance, then band group by
    band group the band power (added to `powerSum`), the level against `bandNorm`, and the gain, which
    `sink` takes. */
template <class L, int Bands, int Resonators, class Analysis, class View, class Sink>
[[gnu::always_inline]] inline void analyzeSample(LaneStates<L, Bands, Resonators>& r, const Analysis& a,
                                                 const View& view, Sink& sink, double input,
                                                 const double* bandNorm, double* powerSum, int k) noexcept
{
    using States = LaneStates<L, Bands, Resonators>;
    const L d = L::all(input);
#pragma GCC unroll 16
    for (int h = 0; h < States::resonatorGroups; ++h)
    {
        const L pr = L::load(a.poleRe + L::lanes * h);
        const L pi = L::load(a.poleIm + L::lanes * h);
        const L zr = r.zRe[h], zi = r.zIm[h];
        r.zRe[h] = d - (pr * zr - pi * zi);
        r.zIm[h] = -(pr * zi + pi * zr);
    }

    const L one = L::all(1.0);
    const L zero = L::zero();
#pragma GCC unroll 16
    for (int g = 0; g < States::bandGroups; ++g)
    {
        // Band b sums resonators b, b + 1 and b + 2: the group's own and the next one's, shifted in.
        const int nextGroup = g + 1 < States::resonatorGroups ? g + 1 : g;
        const L z0r = r.zRe[g], z0i = r.zIm[g];
        const L n0r = r.zRe[nextGroup], n0i = r.zIm[nextGroup];
        const L z1r = shiftedIn<1>(z0r, n0r), z1i = shiftedIn<1>(z0i, n0i);
        const L z2r = shiftedIn<2>(z0r, n0r), z2i = shiftedIn<2>(z0i, n0i);
        const int b = L::lanes * g;
        const L cr = L::load(a.weightPrevRe + b), ci = L::load(a.weightPrevIm + b);
        const L nr = L::load(a.weightNextRe + b), ni = L::load(a.weightNextIm + b);
        const L yr = (z1r + (cr * z0r - ci * z0i)) + (nr * z2r - ni * z2i);
        const L yi = (z1i + (cr * z0i + ci * z0r)) + (nr * z2i + ni * z2r);
        const L p = yr * yr + yi * yi;
        (L::load(powerSum + b) + p).store(powerSum + b);

        // Instant rise, exponential fall; the lowest bands rise through their attack coefficients.
        const L u = min(p * L::load(bandNorm + b), one) - one;
        const L before = r.level[g];
        L next = L::load(a.releaseCoefs + b) * max(u, before) + L::load(a.releaseComplements + b) * u;
        if (b + L::lanes - 1 >= View::firstRiseBand)
            next = next - max(u - before, zero) * view.rise(g);
        r.level[g] = next;
    }

    // The gains in a second pass: one long chain per group would leave too few groups in flight.
#pragma GCC unroll 16
    for (int g = 0; g < States::bandGroups; ++g)
    {
        const L next = r.level[g];
        const L linear = L::loadHeld(a.gainLinear, g, Bands);
        const L quadratic = L::loadHeld(a.gainQuadratic, g, Bands);
        const L m = (linear - quadratic * next) * next + one;
        const L m2 = m * m;
        L gain = m2 * m2;
        if constexpr (View::smooths)
            gain = view.gain(gain, sink.previous(g, k));
        sink.put(g, k, gain);
    }
}

/** The analysis of a whole piece of `count` samples of `channel` over lanes `L`, the gains into a `Sink`
    (PortableGains, or the skewed layout of the 8-lane path): what analyzePiece does, with the detector fed
    first, the states held over the piece, and the gain curve rebuilt per sample only while the strength
    ramp runs. */
template <class L, class Sink, AnalysedChannel Channel>
void runPieceOverLanes(Channel& channel, int count, bool feedActivity,
                       PieceSums<Channel::bandCount>& sums) noexcept
{
    // The detector first: a call would make the vector loop save and restore its registers.
    const double* delayed = channel.signal + channel.filterBank.lookahead;
    bool nonzero = sums.nonzero;
    for (int k = 0; k < count; ++k)
        nonzero |= (delayed[k] != 0.0);
    sums.nonzero = nonzero;
    if (feedActivity)
        for (int k = 0; k < count; ++k)
            if (delayed[k] != 0.0)
                channel.activity.push(delayed[k]);
    double energy = sums.energy;
    InputConditioning conditioning = channel.conditioning;

    auto& analysis = channel.analysis;
    const auto stage = channel.gainStage();
    const LaneStage<L, std::remove_const_t<decltype(stage)>> view{stage};
    Sink sink(channel.gainBuffer, view.smoothed());
    LaneStates<L, Channel::bandCount, Channel::resonatorCount> r;
    r.load(analysis, stage.level);

    int k = 0;
    for (; k < count && channel.ramp.rampCount > 0; ++k)
    {
        channel.ramp.step();
        channel.updateMapping();
        const double d = conditioning.next(delayed[k], energy);
        analyzeSample(r, analysis, view, sink, d, sums.bandNorm, sums.powerSum, k);
    }
    for (; k < count; ++k)
    {
        const double d = conditioning.next(delayed[k], energy);
        analyzeSample(r, analysis, view, sink, d, sums.bandNorm, sums.powerSum, k);
    }
    sink.finish(count);
    channel.conditioning = conditioning;
    sums.energy = energy;
    r.store(analysis, stage.level);
}

} // namespace velsa::analysis
