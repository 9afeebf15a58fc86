/*
 * Reduces lists of timing samples to a median, a 90th percentile and a ratio, with NaN standing
 * for a figure that cannot be formed.
 */
#include "commands/bench/BenchStats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fxhost {

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(samples.begin(), samples.end());
  // With four samples and p = 90 the rank is 2.7, so the result lies 70% of the way from the third
  // sorted sample to the fourth.
  const double rank = std::min(std::max(p, 0.0), 100.0) / 100.0 * static_cast<double>(samples.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  // Stops at the last sample when p is 100.
  const std::size_t above = std::min(below + 1, samples.size() - 1);
  const double weight = rank - static_cast<double>(below);
  return samples[below] + (samples[above] - samples[below]) * weight;
}

double Median(std::vector<double> samples) { return Percentile(std::move(samples), 50.0); }

SampleSummary Summarise(const std::vector<double>& samples) {
  SampleSummary summary;
  summary.count = samples.size();
  summary.median = Median(samples);
  summary.p90 = Percentile(samples, 90.0);
  return summary;
}

double Ratio(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b <= 0.0) return std::numeric_limits<double>::quiet_NaN();
  return a / b;
}

}  // namespace fxhost
