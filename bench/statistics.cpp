/*
 * Sorts its own copy of the samples, taken by value, so the caller's order is left alone.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>

namespace bench {

Summary summarize(std::vector<double> samples) {
    Summary s;
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    s.count = static_cast<int>(n);
    return s;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Ten samples and p = 95 give ceil(9.5) = 10, the largest; the clamp below raises a rank of 0
    // to 1.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * samples.size()));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace bench
