#pragma once
// Order statistics of benchmark samples: the median and the 90th percentile
// are what `fxhost bench` reports per metric.
#include <cstddef>
#include <vector>

namespace fxhost {

// The p-th percentile (p in 0..100) of `samples`, interpolated linearly
// between the two nearest ranks (rank p/100 * (n - 1) of the sorted
// samples). NaN when there are no samples.
double Percentile(std::vector<double> samples, double p);

// The median: the 50th percentile, so the middle sample of an odd count and
// the mean of the two middle ones of an even count. NaN when there are no
// samples. What every benchmark here reports as its median.
double Median(std::vector<double> samples);

struct SampleSummary {
  std::size_t count = 0;
  double median = 0.0;  // NaN when count is 0
  double p90 = 0.0;     // NaN when count is 0
};

SampleSummary Summarise(const std::vector<double>& samples);

// a / b, or NaN when either is not a finite number or b is not above zero.
double Ratio(double a, double b);

}  // namespace fxhost
