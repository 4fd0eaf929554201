/*
 * Formats each result record as one line. Every resultText takes a classic-locale stream from
 * classicStream and writes the record's fields in a fixed order, spelling booleans with pythonBool
 * or yesNo. It then returns the stream's text.
 */
#include "result_texts.h"

#include <locale>
#include <sstream>

namespace libvorn::gainsette {

namespace {

// A fresh stream takes the global locale, which may use a decimal comma.
std::ostringstream classicStream() {
    std::ostringstream out;
    // Imbued before anything is written, so every value uses the classic decimal point and no
    // digit grouping.
    out.imbue(std::locale::classic());
    return out;
}

const char* pythonBool(bool value) {
    return value ? "True" : "False";
}

// Single letters, used only in the updated=[...] part of the tolerance text.
const char* yesNo(bool value) {
    return value ? "Y" : "N";
}

}  // namespace

std::string resultText(const AxisResult& result) {
    auto out = classicStream();
    out << "AxisResult(max_velocity=" << result.max_velocity << ", acceleration=" << result.acceleration
        << ", deceleration=" << result.deceleration << ")";
    return out.str();
}

std::string resultText(const StepResponseData& recording) {
    auto out = classicStream();
    // Only the length of times is shown, not that of commanded or measured.
    out << "StepResponseData(n_samples=" << recording.times.size() << ")";
    return out.str();
}

std::string resultText(const PlantParams& plant) {
    auto out = classicStream();
    out << "PlantParams(Ks=" << plant.Ks << ", Tu=" << plant.Tu << ", Tg=" << plant.Tg << ", method=\""
        << plant.method << "\")";
    return out.str();
}

std::string resultText(const VelocityTuneResult& result) {
    auto out = classicStream();
    // Strings are put between double quotes as they are; bools print as True or False.
    out << "VelocityTuneResult(axis=\"" << result.axis << "\", accepted=" << pythonBool(result.accepted)
        << ", kp=" << result.pid.kp << ", ki=" << result.pid.ki << ", kd=" << result.pid.kd
        << ", baseline_ise=" << result.baseline_ise << ", tuned_ise=" << result.tuned_ise << ")";
    return out.str();
}

std::string resultText(const MotionTuneResult& result) {
    auto out = classicStream();
    // Each pair reads initial->final, e.g. kp=1->1.2.
    out << "MotionTuneResult(param=\"" << result.param_name << "\", kp=" << result.initial_kp << "->"
        << result.final_kp << ", kd=" << result.initial_kd << "->" << result.final_kd
        << ", score=" << result.initial_score << "->" << result.final_score << ", iters=" << result.iterations
        << ")";
    return out.str();
}

std::string resultText(const FirmwarePidResult& result) {
    auto out = classicStream();
    // The gains go through a cast to double before writing, so they print with the stream's real
    // formatting whatever their stored type.
    out << "FirmwarePidResult(port=" << result.motor_port << ", accepted=" << pythonBool(result.accepted)
        << ", kp=" << static_cast<double>(result.kp) << ", ki=" << static_cast<double>(result.ki)
        << ", kd=" << static_cast<double>(result.kd) << ", baseline_ise=" << result.baseline_ise
        << ", tuned_ise=" << result.tuned_ise << ")";
    return out.str();
}

std::string resultText(const StaticFrictionResult& result) {
    auto out = classicStream();
    // Each friction value is followed by a literal percent sign, e.g. ks_pos=12%.
    out << "StaticFrictionResult(port=" << result.motor_port << ", ks_pos=" << result.ks_positive_pct
        << "%, ks_neg=" << result.ks_negative_pct << "%, ks_avg=" << result.ks_avg_pct
        << "%, measured=" << pythonBool(result.measured) << ")";
    return out.str();
}

std::string resultText(const VelLpfResult& result) {
    auto out = classicStream();
    // The alpha pair is written as initial->tuned, with a space instead of = after alpha.
    out << "VelLpfResult(port=" << result.motor_port << ", alpha " << result.initial_alpha << "->"
        << result.tuned_alpha << ", score=" << result.min_score << ", applied=" << pythonBool(result.applied)
        << ")";
    return out.str();
}

std::string resultText(const ToleranceResult& result) {
    auto out = classicStream();
    out << "ToleranceResult(distance=" << result.derived_distance_tolerance_m
        << "m, angle=" << result.derived_angle_tolerance_rad
        << "rad, updated=[dist=" << yesNo(result.distance_updated)
        << ", angle=" << yesNo(result.angle_updated) << "])";
    return out.str();
}

std::string resultText(const EncoderCalResult& result) {
    auto out = classicStream();
    out << "EncoderCalResult(success=" << pythonBool(result.success) << ", imu=" << result.imu_total_angle_rad
        << "rad, odom=" << result.odom_total_angle_rad << "rad";
    // The reason appears only when set; without one the text ends right after the odom angle, as
    // in EncoderCalResult(success=True, imu=1.5rad, odom=1.48rad).
    if (!result.failure_reason.empty()) {
        out << ", reason=\"" << result.failure_reason << "\"";
    }
    out << ")";
    return out.str();
}

}  // namespace libvorn::gainsette
