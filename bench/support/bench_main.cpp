// The benchmark programs' main: as Google Benchmark's own, except that the
// program fails when a benchmark reported an error, so that `make bench` does.
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Shows the runs through the reporter the command line chose and notes the errors.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorNotingReporter(benchmark::BenchmarkReporter& shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) errorOccurred = errorOccurred || run.error_occurred;
        shown_.ReportRuns(runs);
    }
    void Finalize() override { shown_.Finalize(); }

    bool errorOccurred = false;

private:
    benchmark::BenchmarkReporter& shown_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorNotingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errorOccurred ? 1 : 0;
}
