#pragma once

#include <vector>

namespace libvorn::gainsette {

// Middle of the sorted values, or the mean of the two middle ones; 0 for none.
double medianOf(std::vector<double> values);

// Least-squares slope of y against x over paired points; 0 when the x values
// have no spread (their sum of squared deviations is at most 1e-12).
double leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace libvorn::gainsette
