// The one table the benchmark prints: each figure with its median, min and max, and the goal it
// is measured against with whether the median meets it.
#pragma once

#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "statistics.h"

namespace bench {

struct Goal {
    enum class Kind { kNone, kAtMost } kind = Kind::kNone;
    double limit = 0;
    std::string text;  // as printed, e.g. "<= 3x"

    static Goal none() { return {}; }
    static Goal atMost(double limit, std::string text) { return {Kind::kAtMost, limit, text}; }
};

struct Row {
    std::string figure;
    std::string unit;
    Summary value;
    Goal goal;
    // Judge the goal on this instead of the median (e.g. a percentile); NaN: the median.
    double judged = std::numeric_limits<double>::quiet_NaN();
    bool single = false;  // one figure (a count, a percentile): no min and max
};

class Table {
  public:
    // Rows from now on go to section `number` (printed in order of number), titled `title` when
    // the section is new.
    void section(int number, std::string title);
    void add(std::string figure, std::string unit, Summary value, Goal goal = Goal::none());
    // A row whose goal is judged on `judged` rather than the median.
    void addJudged(std::string figure, std::string unit, Summary value, double judged, Goal goal);
    // One figure taken from `count` samples, such as a percentile or a total.
    void addSingle(std::string figure, std::string unit, double value, int count,
                   Goal goal = Goal::none());
    // A line of text under the rows, for what a figure could not be measured with.
    void note(std::string text);
    void print(std::FILE* out) const;

  private:
    struct Line {
        bool isRow = false;
        Row row;
        std::string text;
    };
    std::map<int, std::vector<Line>> sections_;
    std::vector<Line>* current_ = nullptr;
};

}  // namespace bench
