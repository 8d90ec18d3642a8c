#pragma once
// Two normal populations fitted to the readings of one test area, the
// active (more negative mean) and the passive one, by expectation-
// maximisation from a fixed start, and the thresholds they suggest.
//
// Start: means at the 25th and 75th percentiles, both standard deviations
// half the overall one, equal weights. The readings are whole millivolts, so
// the fit runs over the distinct values with their counts: the same result
// as over every reading, in time that does not grow with the count.
// Standard deviations are kept at or above 1 mV (the readings' resolution)
// so a population cannot collapse onto one value.
//
// Suggested thresholds: t1 where the passive population's membership
// probability falls to 90 % (readings above are passive with >= 90 %), t2
// where the active population's rises to 90 % (below are active). There is
// no second population when the smaller weight is below 0.1 or the two means
// are closer than twice the larger standard deviation.

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora {

struct Population {
    double mean = 0.0;
    double sd = 0.0;
    double weight = 0.0;
};

enum class FitOutcome {
    TwoPopulations,  // both populations and the thresholds are set
    OnePopulation,  // the data show no second population
    TooFewReadings,  // fewer than two distinct values
};

struct TwoPopulationFit {
    FitOutcome outcome = FitOutcome::TooFewReadings;
    Population active;  // lower mean
    Population passive;  // higher mean
    double t1 = 0.0;  // upper threshold (passive side)
    double t2 = 0.0;  // lower threshold (active side)
    int iterations = 0;
};

// Fits the readings, each shifted by `shift` mV (the electrode offset and
// temperature correction of the evaluation).
TwoPopulationFit FitTwoPopulations(const std::vector<int32_t>& readings, double shift = 0.0);

// The membership probability of the passive population at a value.
double PassiveProbability(const TwoPopulationFit& fit, double value);

}  // namespace kelvora
