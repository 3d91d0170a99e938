// A console reporter that keeps each benchmark's time, so that pairs of
// ours and a peer measured in the same run can be printed as ratios.  With
// repetitions the median is the figure kept.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hvbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") times_[r.run_name.str()] = r.GetAdjustedRealTime();
      } else if (!times_.count(r.run_name.str()) || r.repetitions <= 1) {
        times_[r.run_name.str()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints ours / peer for each pair that ran.
  void Ratios(std::initializer_list<std::pair<const char*, const char*>> pairs) const {
    std::printf("\nratio (ours / peer, time per iteration; below 1 is faster)\n");
    for (const auto& [ours, peer] : pairs) Print(ours, peer, 1.0);
  }
  // Prints large / (factor x small): how the time grows with factor times
  // the rows; 1 is linear.
  void Growth(std::initializer_list<std::pair<const char*, const char*>> pairs,
              double factor) const {
    std::printf("\ngrowth (time / (%g x the smaller run's); 1 is linear)\n", factor);
    for (const auto& [large, small] : pairs) Print(large, small, factor);
  }

  // The same for names built at run time.
  void RatiosOf(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    std::printf("\nratio (ours / peer, time per iteration; below 1 is faster)\n");
    for (const auto& [ours, peer] : pairs) Print(ours.c_str(), peer.c_str(), 1.0);
  }
  void GrowthOf(const std::vector<std::pair<std::string, std::string>>& pairs,
                double factor) const {
    std::printf("\ngrowth (time / (%g x the smaller run's); 1 is linear)\n", factor);
    for (const auto& [large, small] : pairs) Print(large.c_str(), small.c_str(), factor);
  }

 private:
  void Print(const char* ours, const char* peer, double factor) const {
    auto a = times_.find(ours), b = times_.find(peer);
    if (a == times_.end() || b == times_.end() || b->second == 0) return;
    std::printf("  %-34s / %-30s %6.2f\n", ours, peer, a->second / (factor * b->second));
  }

  std::map<std::string, double> times_;
};

// The command line with five repetitions reported as their aggregates
// (median among them) unless it sets its own.
inline std::vector<char*> WithRepetitions(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) {
    given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  }
  if (!given) {
    args.push_back(repetitions);
    args.push_back(aggregates);
  }
  args.push_back(nullptr);
  return args;
}

}  // namespace hvbench
