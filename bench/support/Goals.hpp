// Goals for benchmarks: a goal names a benchmark, a unit and an upper bound.
// BenchMain runs every benchmark with repetitions, takes the median of each and
// prints one line per goal:
//   goal <name>: median <value> <unit>, goal <= <bound> <unit>: met
// A benchmark may also report a counter instead of its time: pass the counter
// name (for example "draw_calls"); its median is compared against the bound.
// With atLeast the goal reads "goal >= <bound>" and is met from the bound up.
#pragma once

#include <string>

namespace swathe::bench {

struct Goal {
  std::string name;       // short goal name shown in the report
  std::string benchmark;  // benchmark name as registered (without /repeats suffix)
  std::string unit;       // "ms", "us", "ns", or the counter's own unit
  double bound;           // the goal: median <= bound
  std::string counter;    // empty: use the benchmark's real time per iteration
  bool atLeast = false;   // true: the goal is median >= bound (a rate, a speed-up)
};

// Registers a goal; returns true so it can initialise a static.
bool AddGoal(Goal goal);
// Registers a figure to report without a goal (printed as "figure <name>: median ...").
bool AddFigure(Goal figure);

}  // namespace swathe::bench

#define SWATHE_BENCH_CAT2(a, b) a##b
#define SWATHE_BENCH_CAT(a, b) SWATHE_BENCH_CAT2(a, b)
#define SWATHE_GOAL(...)                                      \
  static const bool SWATHE_BENCH_CAT(swatheGoal_, __LINE__) = \
      ::swathe::bench::AddGoal({__VA_ARGS__})
#define SWATHE_FIGURE(...)                                      \
  static const bool SWATHE_BENCH_CAT(swatheFigure_, __LINE__) = \
      ::swathe::bench::AddFigure({__VA_ARGS__})
