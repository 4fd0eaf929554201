/*
 * Checks the logging filter from the outside: shouldLog decides by level and source path,
 * logFormatted and logMessage write through spdlog's default logger only when that check passes,
 * and the control namespace sets readiness, shutdown, a default level, per-file levels and ordered
 * patterns. The fixture resets the control state around every test and swaps in a trace-level
 * logger that writes "level|text" into a string, so written() shows exactly what got through.
 * Nothing passes until setReady(true), and setShutDown(true) refuses everything again even when
 * ready.
 */
#include "log_filter.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

#include "log_call.h"
#include "log_filter_control.h"

namespace lg = libvorn::logging;
namespace ctl = libvorn::logging::control;

namespace {

// Counts how often it is formatted, to show a refused statement formats nothing.
struct CountedArg {
    // Points at a counter owned by the test, which must outlive every statement that may format
    // this argument.
    int* formats;
};

}  // namespace

template <>
struct fmt::formatter<CountedArg> : fmt::formatter<int> {
    template <typename Context>
    auto format(const CountedArg& arg, Context& ctx) const {
        // The printed value is the count after this call, so the first formatting prints 1.
        ++*arg.formats;
        return fmt::formatter<int>::format(*arg.formats, ctx);
    }
};

namespace {

// Routes the default logger into a string with a bare "level|text" pattern.
class LogFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset first so control state left by an earlier test cannot leak in.
        ctl::reset();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        sink->set_pattern("%l|%v");
        // Saved before the replacement below so TearDown can put it back.
        previous_ = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("test", sink);
        // Trace lets every record through spdlog itself, so only the filter decides what is
        // written.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    void TearDown() override {
        ctl::reset();
        spdlog::set_default_logger(previous_);
    }
    std::string written() const { return out_.str(); }

    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(LogFilterTest, OffAtLoadRefusesEverythingAndFormatsNothing) {
    int formats = 0;
    // Covers every level up to kOff; before setReady none of them passes, and refused calls format
    // nothing.
    for (int level = lg::kTrace; level <= lg::kOff; ++level) {
        EXPECT_FALSE(lg::shouldLog(level, "a/b/gain_setter.cpp"));
        lg::logFormatted(level, "gain_setter.cpp", "gain_setter.cpp", "{}", CountedArg{&formats});
        lg::logMessage(level, "gain_setter.cpp", "direct");
    }
    EXPECT_EQ(formats, 0);
    EXPECT_EQ(written(), "");
}

TEST_F(LogFilterTest, ShutDownWinsOverReady) {
    ctl::setReady(true);
    ctl::setShutDown(true);
    EXPECT_FALSE(lg::shouldLog(lg::kCritical, "x.cpp"));
    lg::logMessage(lg::kCritical, "x.cpp", "dropped");
    EXPECT_EQ(written(), "");
}

// With no default logger, shouldLog refuses and logMessage returns without writing; TearDown
// restores the saved logger.
TEST_F(LogFilterTest, NoDefaultLoggerDropsSilently) {
    ctl::setReady(true);
    spdlog::set_default_logger(nullptr);
    EXPECT_FALSE(lg::shouldLog(lg::kWarn, "x.cpp"));
    lg::logMessage(lg::kWarn, "x.cpp", "dropped");
}

// One row of the threshold table: level is the raw int given to shouldLog, passes the expected
// answer.
struct ThresholdCase {
    const char* name;
    const char* path;
    int level;
    bool passes;
};

class LogFilterThresholds : public LogFilterTest, public ::testing::WithParamInterface<ThresholdCase> {};

// Tables: fileLevels {motion_tune.cpp: 3, "": 4, "c\\d.cpp"... }, patterns
// [("libvorn-gainsette/", 4), ("src/", 2), ("", 5)] over default 2.
TEST_P(LogFilterThresholds, DecidesByFileThenPatternThenDefault) {
    // The key is the text after the last '/' or '\\'; its file entry decides first, then the first
    // added pattern found anywhere in the path, then the default. For
    // modules/libvorn-gainsette/src/velocity_tune.cpp there is no file entry, "libvorn-gainsette/"
    // matches at kError, so level 3 fails and 4 passes.
    ctl::setReady(true);
    ctl::setFileLevel("motion_tune.cpp", lg::kWarn);
    // Reached only by a path ending in a separator, such as "some/dir/".
    ctl::setFileLevel("", lg::kError);
    ctl::setFileLevel("plain.cpp", lg::kOff);
    // Added before libvorn-motion, so it decides for a path holding both names.
    ctl::addPatternLevel("libvorn-gainsette/", lg::kError);
    ctl::addPatternLevel("libvorn-motion", lg::kInfo);
    const auto& c = GetParam();
    EXPECT_EQ(lg::shouldLog(c.level, c.path), c.passes) << c.path << " level " << c.level;
}

// Each row is named by its name field in the results.
INSTANTIATE_TEST_SUITE_P(
    Table, LogFilterThresholds,
    ::testing::Values(
        // A file entry decides although a pattern matches too.
        ThresholdCase{"file_over_pattern_equal", "modules/libvorn-gainsette/src/motion_tune.cpp", 3, true},
        ThresholdCase{"file_over_pattern_below", "modules/libvorn-gainsette/src/motion_tune.cpp", 2, false},
        // A pattern that occurs only in a folder name matches.
        ThresholdCase{"folder_pattern_refuses", "modules/libvorn-gainsette/src/velocity_tune.cpp", 3, false},
        ThresholdCase{"folder_pattern_equal", "modules/libvorn-gainsette/src/velocity_tune.cpp", 4, true},
        ThresholdCase{"second_pattern", "modules/libvorn-motion/src/linear_motion.cpp", 2, true},
        // Of two matching patterns the earlier decides.
        ThresholdCase{"earlier_pattern", "libvorn-gainsette/libvorn-motion/x.cpp", 3, false},
        // No entry: default info lets info and warn pass.
        ThresholdCase{"default_info", "drive/drive.cpp", 2, true},
        ThresholdCase{"default_warn", "drive/drive.cpp", 3, true},
        ThresholdCase{"default_below", "drive/drive.cpp", 1, false},
        // Key rules: trailing separator gives the empty key; mixed separators.
        ThresholdCase{"empty_key", "some/dir/", 3, false},
        ThresholdCase{"empty_key_pass", "some/dir\\", 4, true},
        ThresholdCase{"backslash_last", "a/b\\motion_tune.cpp", 2, false},
        ThresholdCase{"slash_last", "a\\b/motion_tune.cpp", 3, true},
        // A path without separators is its own key; off refuses info and warn.
        ThresholdCase{"own_key_info", "plain.cpp", 2, false},
        ThresholdCase{"own_key_warn", "plain.cpp", 3, false},
        ThresholdCase{"own_key_critical", "plain.cpp", 5, false},
        ThresholdCase{"keys_case_sensitive", "Plain.cpp", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty pattern occurs in every path, and at kOff it refuses even critical.
TEST_F(LogFilterTest, EmptyPatternMatchesEveryPath) {
    ctl::setReady(true);
    ctl::addPatternLevel("", lg::kOff);
    EXPECT_FALSE(lg::shouldLog(lg::kCritical, "anything.cpp"));
}

// With default warn, the info call is refused before its argument is formatted. Passing calls go
// through fmt, so {:.4f} of 0.5 gives 0.5000 and %% stays two characters, while a format with no
// arguments is written literally, braces included.
TEST_F(LogFilterTest, FormatsOnlyWhenPassingAndKeepsBracesWithoutArguments) {
    ctl::setReady(true);
    ctl::setDefaultLevel(lg::kWarn);
    int formats = 0;
    lg::logFormatted(lg::kInfo, "f.cpp", "f.cpp", "refused {}", CountedArg{&formats});
    EXPECT_EQ(formats, 0);
    lg::logFormatted(lg::kWarn, "f.cpp", "f.cpp", "kept {} {:.4f} 50%% — →", 7, 0.5);
    lg::logFormatted(lg::kWarn, "f.cpp", "f.cpp", "raw {braces} {} 10%%");
    EXPECT_EQ(written(), "warning|kept 7 0.5000 50%% — →\nwarning|raw {braces} {} 10%%\n");
}

// Only the second argument is checked by the filter; the third has no effect on the decision, so
// naming quiet.cpp there still writes.
TEST_F(LogFilterTest, FilterFileAndRecordFileAreSeparate) {
    ctl::setReady(true);
    ctl::setFileLevel("quiet.cpp", lg::kOff);
    lg::logFormatted(lg::kWarn, "quiet.cpp", "loud.cpp", "x");
    EXPECT_EQ(written(), "");
    lg::logFormatted(lg::kWarn, "loud.cpp", "quiet.cpp", "y");
    EXPECT_EQ(written(), "warning|y\n");
}

// Levels outside 0..6 are written at info; a null path is accepted and falls to the default level.
TEST_F(LogFilterTest, OutOfRangeLevelsWriteAtInfo) {
    ctl::setReady(true);
    lg::logMessage(7, nullptr, "seven");
    lg::logMessage(-1, "f.cpp", "minus");
    EXPECT_EQ(written(), "info|seven\ninfo|minus\n");
}

// A sink that records the source path visible while the record is written.
class PathSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Copy of currentLogFile taken inside sink_it_, while the logger is writing the record.
    std::string seen;

protected:
    void sink_it_(const spdlog::details::log_msg&) override { seen = ctl::currentLogFile(); }
    void flush_() override {}
};

// The full path given to logMessage, not just its key, is visible during the write; a null path
// shows as empty, and after the call the value is empty again.
TEST_F(LogFilterTest, CurrentLogFileIsSetOnlyDuringTheWrite) {
    ctl::setReady(true);
    auto sink = std::make_shared<PathSink>();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("path", sink));
    lg::logMessage(lg::kWarn, "dir/x.cpp", "t");
    EXPECT_EQ(sink->seen, "dir/x.cpp");
    lg::logMessage(lg::kWarn, nullptr, "t");
    EXPECT_EQ(sink->seen, "");
    EXPECT_STREQ(ctl::currentLogFile(), "");
}

TEST(ToSpdlogLevel, MapsEveryLevel) {
    using spdlog::level::level_enum;
    const level_enum expected[] = {level_enum::trace, level_enum::debug, level_enum::info,
                                   level_enum::warn,  level_enum::err,   level_enum::critical,
                                   level_enum::off};
    // Indices 0..6 follow the order trace to off; anything outside maps to info.
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(lg::toSpdlogLevel(level), expected[level]);
    EXPECT_EQ(lg::toSpdlogLevel(-3), level_enum::info);
    EXPECT_EQ(lg::toSpdlogLevel(42), level_enum::info);
}

}  // namespace
