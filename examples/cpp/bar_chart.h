// A horizontal bar chart in the tall text mode, drawn with the console library from C++.
#pragma once

#include <string>
#include <vector>

namespace example {

struct Bar {
    std::string label;
    int value;  // 0 or more
};

// The width of the longest bar, in cells.
inline constexpr int kLongestBar = 50;

// Switches to the 43/50-line mode, draws one bar per entry (scaled so the largest value is
// kLongestBar cells long, each in its own background colour) and waits until a key is waiting.
// The key stays waiting.
void showBarChart(const std::vector<Bar>& bars);

}  // namespace example
