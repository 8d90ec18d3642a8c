/*
 * Splits one area's readings into two normal populations and derives the two thresholds between
 * them. Readings are condensed to distinct values with counts, the quartiles give the starting
 * means, and alternating E and M steps refine both populations until the likelihood settles. The
 * one with the lower mean is then stored as active, and only a clear enough split goes on to the
 * threshold search. That search evaluates PassiveProbability on the stored fit, so both
 * populations must be in place before it starts.
 */
#include "two_population_fit.h"

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

// Also keeps LogDensity from dividing by zero when a population sits on one value.
constexpr double kMinSd = 1.0;  // mV
constexpr int kMaxIterations = 1000;
constexpr double kMembership = 0.9;
constexpr double kHalfLog2Pi = 0.91893853320467274178;

struct Histogram {
    std::vector<double> values;  // ascending, distinct
    std::vector<double> counts;
    double total = 0.0;
};

Histogram CountDistinct(const std::vector<int32_t>& readings, double shift)
{
    Histogram h;
    if (readings.empty())
        return h;
    const auto [lo, hi] = std::minmax_element(readings.begin(), readings.end());
    // Taken in 64 bits, since the extremes of int32_t lie further apart than int32_t can hold.
    const int64_t span = static_cast<int64_t>(*hi) - *lo;
    auto add = [&](int64_t value, double count) {
        h.values.push_back(static_cast<double>(value) + shift);
        h.counts.push_back(count);
        h.total += count;
    };
    // A narrow range is counted by direct indexing, with at most 4194304 counters; a wider one is
    // sorted and its runs are counted. Both branches add values in ascending order, which
    // Percentile relies on.
    if (span < (int64_t{1} << 22)) {
        std::vector<uint32_t> counts(static_cast<std::size_t>(span) + 1, 0);
        for (int32_t r : readings)
            ++counts[static_cast<std::size_t>(static_cast<int64_t>(r) - *lo)];
        for (std::size_t i = 0; i < counts.size(); ++i)
            if (counts[i])
                add(*lo + static_cast<int64_t>(i), counts[i]);
    } else {
        std::vector<int32_t> sorted(readings);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size();) {
            std::size_t j = i;
            while (j < sorted.size() && sorted[j] == sorted[i])
                ++j;
            add(sorted[i], static_cast<double>(j - i));
            i = j;
        }
    }
    return h;
}

// The value at a cumulative share (nearest rank).
double Percentile(const Histogram& h, double share)
{
    // For 10 readings and a share of 0.25 the rank is ceil(2.5) = 3, so the third lowest reading
    // is returned. The histogram must not be empty.
    const double rank = std::max(1.0, std::ceil(share * h.total));
    double seen = 0.0;
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        seen += h.counts[i];
        if (seen >= rank)
            return h.values[i];
    }
    return h.values.back();
}

double LogDensity(const Population& p, double x)
{
    const double z = (x - p.mean) / p.sd;
    return std::log(p.weight) - std::log(p.sd) - kHalfLog2Pi - 0.5 * z * z;
}

// log(wP fP(x)) - log(wA fA(x)): the passive population's log odds.
double PassiveLogOdds(const Population& active, const Population& passive, double x)
{
    return LogDensity(passive, x) - LogDensity(active, x);
}

// Both forms are equal; choosing by sign keeps the exponent at or below zero, so exp cannot
// overflow for large odds.
double Logistic(double d) { return d >= 0 ? 1.0 / (1.0 + std::exp(-d)) : std::exp(d) / (1.0 + std::exp(d)); }

// Where `probability(x)` crosses kMembership, searched from `start` (where it
// should be high) towards `inward` (+1 or -1): first outward until it is
// reached, then inward in steps of `step`, then by bisection.
template <typename F>
std::optional<double> Crossing(F probability, double start, double reach, int inward, double limit, double step)
{
    double x = start;
    const double outwardStep = std::max(reach / 8.0, 0.5);
    // Gives up after about 200 outward steps, some 25 times `reach` when an eighth of it exceeds
    // the 0.5 minimum.
    for (int i = 0; probability(x) < kMembership; ++i) {
        if (i > 200)
            return std::nullopt;
        x -= inward * outwardStep;
    }
    double inside = x;
    double outside = x;
    for (;;) {
        outside = inside + inward * step;
        if (probability(outside) < kMembership)
            break;
        inside = outside;
        // Past `limit` in the inward direction the probability is still high, so there is no
        // crossing to report.
        if ((outside - limit) * inward > 0)
            return std::nullopt;
    }
    // `inside` stays at or above kMembership and `outside` below it while the interval is halved.
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (inside + outside);
        (probability(mid) >= kMembership ? inside : outside) = mid;
    }
    return 0.5 * (inside + outside);
}

}  // namespace

double PassiveProbability(const TwoPopulationFit& fit, double value)
{
    return Logistic(PassiveLogOdds(fit.active, fit.passive, value));
}

TwoPopulationFit FitTwoPopulations(const std::vector<int32_t>& readings, double shift)
{
    TwoPopulationFit fit;
    const Histogram h = CountDistinct(readings, shift);
    if (h.values.size() < 2)
        return fit;

    double mean = 0.0;
    for (std::size_t i = 0; i < h.values.size(); ++i)
        mean += h.counts[i] * h.values[i];
    mean /= h.total;
    double var = 0.0;
    for (std::size_t i = 0; i < h.values.size(); ++i)
        var += h.counts[i] * (h.values[i] - mean) * (h.values[i] - mean);
    const double sd = std::sqrt(var / h.total);

    Population a{Percentile(h, 0.25), std::max(sd / 2, kMinSd), 0.5};
    Population b{Percentile(h, 0.75), std::max(sd / 2, kMinSd), 0.5};
    // One value spanning both quartiles would give two identical populations, which the iteration
    // could not pull apart. Two distinct values guarantee sd above zero, so the means do separate.
    if (a.mean == b.mean) {
        a.mean -= sd / 2;
        b.mean += sd / 2;
    }

    std::vector<double> resp(h.values.size());  // responsibility of b
    // Minus infinity makes the first convergence test fail, so a second round follows unless a
    // population empties.
    double previous = -HUGE_VAL;
    for (fit.iterations = 1; fit.iterations <= kMaxIterations; ++fit.iterations) {
        // E step, with the log-likelihood of the current parameters.
        double logLikelihood = 0.0;
        for (std::size_t i = 0; i < h.values.size(); ++i) {
            const double la = LogDensity(a, h.values[i]);
            const double lb = LogDensity(b, h.values[i]);
            // Factoring out the larger term keeps the sum of exponentials between 1 and 2, even
            // where both densities would underflow to zero.
            const double top = std::max(la, lb);
            logLikelihood += h.counts[i] * (top + std::log(std::exp(la - top) + std::exp(lb - top)));
            resp[i] = Logistic(lb - la);
        }
        // M step.
        double nb = 0.0, sb = 0.0, sa = 0.0;
        for (std::size_t i = 0; i < h.values.size(); ++i) {
            nb += h.counts[i] * resp[i];
            sb += h.counts[i] * resp[i] * h.values[i];
            sa += h.counts[i] * (1.0 - resp[i]) * h.values[i];
        }
        const double na = h.total - nb;
        if (na <= 0.0 || nb <= 0.0)
            break;  // one population took every reading
        a.mean = sa / na;
        b.mean = sb / nb;
        double va = 0.0, vb = 0.0;
        for (std::size_t i = 0; i < h.values.size(); ++i) {
            const double da = h.values[i] - a.mean;
            const double db = h.values[i] - b.mean;
            va += h.counts[i] * (1.0 - resp[i]) * da * da;
            vb += h.counts[i] * resp[i] * db * db;
        }
        a.sd = std::max(std::sqrt(va / na), kMinSd);
        b.sd = std::max(std::sqrt(vb / nb), kMinSd);
        a.weight = na / h.total;
        b.weight = nb / h.total;
        if (std::fabs(logLikelihood - previous) <= 1e-10 * std::fabs(logLikelihood))
            break;
        previous = logLikelihood;
    }
    // A loop that runs out leaves the counter at 1001; this brings it back to 1000.
    fit.iterations = std::min(fit.iterations, kMaxIterations);
    if (a.mean > b.mean)
        std::swap(a, b);
    fit.active = a;
    fit.passive = b;
    fit.outcome = FitOutcome::OnePopulation;
    // The negated comparison also turns away NaN weights. Means 150 apart with a larger sd of 80
    // fail, as 150 is below 160.
    if (!(a.weight > 0.0 && b.weight > 0.0) || std::min(a.weight, b.weight) < 0.1 ||
        b.mean - a.mean < 2.0 * std::max(a.sd, b.sd))
        return fit;

    const auto passive = [&](double x) { return PassiveProbability(fit, x); };
    const auto active = [&](double x) { return 1.0 - PassiveProbability(fit, x); };
    // Half a millivolt, or finer than a two-thousandth of the gap between
    // the means, so the scan stays short whatever the range.
    const double step = std::max(0.5, (b.mean - a.mean) / 2000.0);
    const std::optional<double> t1 = Crossing(passive, b.mean, b.sd, -1, a.mean - 10 * a.sd, step);
    const std::optional<double> t2 = Crossing(active, a.mean, a.sd, +1, b.mean + 10 * b.sd, step);
    // With equal deviations the log odds rise steadily and t1 lies above t2; unequal ones bend the
    // curve, so the order is tested.
    if (!t1 || !t2 || !(*t1 > *t2))
        return fit;
    fit.t1 = *t1;
    fit.t2 = *t2;
    fit.outcome = FitOutcome::TwoPopulations;
    return fit;
}

}  // namespace kelvora
