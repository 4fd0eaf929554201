/*
 * Two small statistics: the median of a list and the ordinary least-squares slope of paired
 * points.
 */
#include "sample_statistics.h"

#include <algorithm>
#include <cstddef>

namespace libvorn::gainsette {

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // E.g. {3, 1, 2} sorts to 1, 2, 3 and gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y) {
    // Only the first n pairs count; the longer list's extra values are ignored.
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - meanX) * (x[i] - meanX);
        sxy += (y[i] - meanY) * (x[i] - meanX);
    }
    if (sxx <= 1e-12) return 0.0;
    return sxy / sxx;
}

}  // namespace libvorn::gainsette
