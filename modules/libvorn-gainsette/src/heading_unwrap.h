#pragma once

namespace libvorn::gainsette {

// A heading step brought back by one turn at most: enough when samples are
// close together and the raw heading wraps at ±π.
double correctOneTurn(double step);

// A heading step brought into [-π, π], the shorter way round, by remainder.
double wrapToPi(double step);

// Turns a heading that wraps at ±π into a continuous one.
struct HeadingUnwrap {
    double previous = 0.0;     // last raw heading
    double accumulated = 0.0;  // continuous heading since the start

    // Each adds the step from `previous` to `heading` and returns the new accumulated heading.
    double addOneTurnCorrected(double heading);
    double addShortestWay(double heading);

    // Takes for the accumulated heading the equivalent of `heading` (whole turns
    // apart) nearest to it: the reading itself, exactly, while it lies within
    // half a turn. A non-finite reading is returned as it is and changes nothing.
    double followNearest(double heading);
};

}  // namespace libvorn::gainsette
