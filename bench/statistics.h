// Summaries of repeated measurements.
#pragma once

#include <vector>

namespace bench {

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
    int count = 0;
};

// Median (the mean of the middle two for an even count), min and max; all 0 for no samples.
Summary summarize(std::vector<double> samples);

// The nearest-rank percentile, p in (0, 100]: the smallest sample with at least p% of the
// samples at or below it; 0 for no samples.
double percentile(std::vector<double> samples, double p);

}  // namespace bench
