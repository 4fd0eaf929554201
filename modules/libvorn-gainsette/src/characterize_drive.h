#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drive.h"
#include "heading_unwrap.h"
#include "odometry.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

// One sample of a phase recording; `vel` is filled in after sampling.
struct PhaseSample {
    double t = 0.0;    // s since the phase started
    double pos = 0.0;  // m, or rad for the angular axis
    double vel = 0.0;  // m/s or rad/s
};

// Open-loop characterization of each chassis axis: plateau velocity at a
// fixed raw power, 10-90 % acceleration and 90-10 % coast-down deceleration.
class DriveCharacterizer {
public:
    // Keeps references only; both must outlive the characterizer.
    DriveCharacterizer(drive::Drive& drive, drive::IOdometry& odometry);

    // Axes in list order; a later entry of the same name replaces an earlier one.
    std::map<std::string, AxisResult> characterize(const std::vector<std::string>& axes,
                                                   const CharacterizeConfig& cfg);
    // Medians over the successful trials; zeros when the axis is unknown or every trial failed.
    AxisResult characterize_axis(const std::string& axis, const CharacterizeConfig& cfg);

private:
    AxisResult runTrial(const std::string& axis, const CharacterizeConfig& cfg);
    // Empty when a position reading was not finite.
    std::optional<std::vector<PhaseSample>> recordPhase(const std::string& axis, HeadingUnwrap& heading,
                                                        double durationSeconds, int sampleHz,
                                                        bool stopAtPlateau);
    void stopMotors();

    drive::Drive& drive;
    drive::IOdometry& odometry;
};

// Analysis of one phase recording.
void smoothVelocities(std::vector<PhaseSample>& samples);
double medianAbsVelocityFrom(const std::vector<PhaseSample>& samples, int start);
double topWindowMedianVelocity(const std::vector<PhaseSample>& samples);
double computeAcceleration(const std::vector<PhaseSample>& samples, double vmax);
double computeDeceleration(const std::vector<PhaseSample>& samples, double vmax);

// Field by field over successful trials.
double medianMaxVelocity(const std::vector<AxisResult>& trials);
double medianAcceleration(const std::vector<AxisResult>& trials);
double medianDeceleration(const std::vector<AxisResult>& trials);

}  // namespace libvorn::gainsette
