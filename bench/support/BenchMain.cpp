/*
 * Runs the registered benchmarks and judges their medians against goals. Static initialisers in
 * the bench sources fill two lists through AddGoal and AddFigure before main starts. During the
 * run a console reporter prints its usual table and also keeps the samples of each repetition by
 * benchmark name. Afterwards main looks up each list entry in those samples and prints a line for
 * it.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/Goals.hpp"

namespace swathe::bench {
namespace {

// The list is a local static, built on first call, because goals are added by static initialisers
// in other sources whose order relative to this one is not fixed.
std::vector<Goal>& Goals() {
  static std::vector<Goal> goals;
  return goals;
}
std::vector<Goal>& Figures() {
  static std::vector<Goal> figures;
  return figures;
}

// For example, 0.0015 with "ms" gives 1.5. An unknown unit leaves the value in seconds.
double ToUnit(double seconds, const std::string& unit) {
  if (unit == "s") return seconds;
  if (unit == "ms") return seconds * 1e3;
  if (unit == "us") return seconds * 1e6;
  if (unit == "ns") return seconds * 1e9;
  return seconds;
}

// Collects every repetition's per-iteration time and counters by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the goal lines that follow must start at the beginning of a line.
  CollectingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as the mean would distort the median if they were mixed in with the
      // repetitions, and a failed run has no usable time.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // Built from function name and arguments alone, which leaves out suffixes such as the
      // iteration count or manual time. A goal can therefore say "BM_InstantiateTemplate/1500".
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // The accumulated time covers all iterations of a run, so it is divided by their number; the
      // floor of 1 prevents division by zero.
      const double iters =
          static_cast<double>(std::max<benchmark::IterationCount>(run.iterations, 1));
      const double seconds = run.real_accumulated_time / iters;
      samples_[name][""].push_back(seconds);
      for (const auto& [key, counter] : run.counters) samples_[name][key].push_back(counter.value);
    }
  }

  // Sorts a copy, so the samples keep their order. An even count averages the two middle values:
  // 1, 2, 4, 9 gives 3. When nothing was collected it returns false and leaves out untouched.
  bool Median(const std::string& bench, const std::string& counter, double* out) const {
    auto it = samples_.find(bench);
    if (it == samples_.end()) return false;
    auto jt = it->second.find(counter);
    if (jt == it->second.end() || jt->second.empty()) return false;
    std::vector<double> v = jt->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    *out = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return true;
  }

 private:
  std::map<std::string, std::map<std::string, std::vector<double>>> samples_;
};

// A missing sample yields 0, so callers have to check found before using the result. Times are
// converted from seconds, while counters are passed through as reported.
double Value(const CollectingReporter& rep, const Goal& g, bool* found) {
  double m = 0;
  *found = rep.Median(g.benchmark, g.counter, &m);
  return g.counter.empty() ? ToUnit(m, g.unit) : m;
}

}  // namespace

bool AddGoal(Goal goal) {
  Goals().push_back(std::move(goal));
  return true;
}

bool AddFigure(Goal figure) {
  Figures().push_back(std::move(figure));
  return true;
}

}  // namespace swathe::bench

int main(int argc, char** argv) {
  using namespace swathe::bench;
  std::vector<char*> args(argv, argv + argc);
  bool hasReps = false;
  // A repetition count given by the caller is respected; the default of 5 is added when there is
  // none.
  for (char* a : args) hasReps |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  static char reps[] = "--benchmark_repetitions=5";
  static char noAgg[] = "--benchmark_report_aggregates_only=false";
  static char noColor[] = "--benchmark_color=false";
  if (!hasReps) args.push_back(reps);
  args.push_back(noAgg);
  args.push_back(noColor);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int missed = 0;
  for (const Goal& f : Figures()) {
    bool found = false;
    const double v = Value(reporter, f, &found);
    if (found) std::printf("figure %s: median %.4g %s\n", f.name.c_str(), v, f.unit.c_str());
  }
  for (const Goal& g : Goals()) {
    bool found = false;
    const double v = Value(reporter, g, &found);
    if (!found) {
      std::printf("goal %s: not run\n", g.name.c_str());
      continue;
    }
    // The bound itself counts as met in both directions.
    const bool met = g.atLeast ? v >= g.bound : v <= g.bound;
    missed += met ? 0 : 1;
    std::printf("goal %s: median %.4g %s, goal %s %.4g %s: %s\n", g.name.c_str(), v, g.unit.c_str(),
                g.atLeast ? ">=" : "<=", g.bound, g.unit.c_str(), met ? "met" : "missed");
  }
  std::fflush(stdout);
  return 0;
}
