/*
 * Collects result lines by section number and prints them as one aligned text table. section picks
 * where later lines go, the add methods and note append there, and print walks the sections and
 * formats each row with its verdict. Rows keep their raw numbers; rounding happens only while
 * printing, so a goal is judged on the unrounded value.
 */
#include "table.h"

#include <cmath>

namespace bench {
namespace {

// Three significant figures are as many as a shared machine lets us trust.
std::string formatNumber(double v) {
    char text[32];
    // 1234567 prints as 1.23e+06, 123.4 as 123, 12.34 as 12.3, 1.234 as 1.23 and 0.00123 as
    // 0.0012.
    const double magnitude = std::fabs(v);
    if (v == 0) {
        std::snprintf(text, sizeof text, "0");
    } else if (magnitude >= 1e6) {
        std::snprintf(text, sizeof text, "%.3g", v);
    } else if (magnitude >= 100) {
        std::snprintf(text, sizeof text, "%.0f", v);
    } else if (magnitude >= 10) {
        std::snprintf(text, sizeof text, "%.1f", v);
    } else if (magnitude >= 0.01) {
        std::snprintf(text, sizeof text, "%.2f", v);
    } else {
        std::snprintf(text, sizeof text, "%.2g", v);
    }
    return text;
}

const char* verdict(const Row& row) {
    if (row.goal.kind == Goal::Kind::kNone) return "";
    // NaN in judged means no separate figure was given, so the median is held to the limit; a
    // value equal to the limit still meets it.
    const double v = std::isnan(row.judged) ? row.value.median : row.judged;
    return v <= row.goal.limit ? "met" : "MISSED";
}

}  // namespace

void Table::section(int number, std::string title) {
    // Asked before operator[] below, which creates the entry; a known number is only selected
    // again and its first title stays.
    const bool fresh = sections_.find(number) == sections_.end();
    current_ = &sections_[number];
    if (!fresh) return;
    Line line;
    line.text = std::to_string(number) + " " + std::move(title);
    current_->push_back(std::move(line));
}

void Table::add(std::string figure, std::string unit, Summary value, Goal goal) {
    addJudged(std::move(figure), std::move(unit), value, std::numeric_limits<double>::quiet_NaN(),
              std::move(goal));
}

void Table::addJudged(std::string figure, std::string unit, Summary value, double judged,
                      Goal goal) {
    Line line;
    line.isRow = true;
    line.row.figure = std::move(figure);
    line.row.unit = std::move(unit);
    line.row.value = value;
    line.row.goal = std::move(goal);
    line.row.judged = judged;
    current_->push_back(std::move(line));
}

void Table::addSingle(std::string figure, std::string unit, double value, int count, Goal goal) {
    add(std::move(figure), std::move(unit), Summary{value, value, value, count}, std::move(goal));
    // add has just appended the row, so it is the last one; the flag blanks min and max, which
    // merely repeat the value.
    current_->back().row.single = true;
}

void Table::note(std::string text) {
    Line line;
    line.text = "    " + std::move(text);
    current_->push_back(std::move(line));
}

void Table::print(std::FILE* out) const {
    // The heading's 56 columns match the rows' indent of 2 plus 54.
    std::fprintf(out, "%-56s %-10s %9s %9s %9s  %-4s %-12s %s\n", "figure", "unit", "median", "min",
                 "max", "n", "goal", "");
    for (const auto& [number, lines] : sections_) {
        for (const Line& line : lines) {
            if (!line.isRow) {
                std::fprintf(out, "%s\n", line.text.c_str());
                continue;
            }
            const Row& r = line.row;
            std::fprintf(out, "  %-54s %-10s %9s %9s %9s  %-4d %-12s %s\n", r.figure.c_str(),
                         r.unit.c_str(), formatNumber(r.value.median).c_str(),
                         r.single ? "" : formatNumber(r.value.min).c_str(),
                         r.single ? "" : formatNumber(r.value.max).c_str(), r.value.count,
                         r.goal.text.c_str(), verdict(r));
        }
    }
}

}  // namespace bench
