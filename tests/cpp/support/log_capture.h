#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log_filter_control.h"

namespace libvorn::testing {

// Keeps each record as "level|text" with the source path the log filter
// reported while writing it.
class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> records;
    std::vector<std::string> files;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records.emplace_back(spdlog::level::to_string_view(msg.level).data());
        records.back() += "|" + std::string(msg.payload.data(), msg.payload.size());
        files.emplace_back(logging::control::currentLogFile());
    }
    void flush_() override {}
};

// Switches the log filter on and routes the default logger into a sink for
// the object's life.
class LogCapture {
public:
    LogCapture() {
        logging::control::reset();
        logging::control::setReady(true);
        previous_ = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
    }
    ~LogCapture() {
        logging::control::reset();
        spdlog::set_default_logger(previous_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& records() const { return sink_->records; }
    const std::vector<std::string>& files() const { return sink_->files; }
    void clear() {
        sink_->records.clear();
        sink_->files.clear();
    }
    bool contains(const std::string& record) const {
        return std::find(records().begin(), records().end(), record) != records().end();
    }

private:
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace libvorn::testing
