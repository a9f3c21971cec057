#include "bar_chart.h"

#include <conio.h>

#include <algorithm>

namespace example {
namespace {

constexpr int kPlainAttr = 0x07;
constexpr int kFirstBarRow = 3;  // window row, from 1
constexpr int kBarColours = 6;   // blue to brown, then again
constexpr int kLabelWidth = 12;

void drawBar(int row, const Bar& bar, int longest, int colour) {
    gotoxy(1, row);
    textattr(kPlainAttr);
    cprintf("%-*s %5d ", kLabelWidth, bar.label.c_str(), bar.value);
    const int width = longest > 0 ? bar.value * kLongestBar / longest : 0;
    textbackground(colour);
    cprintf("%*s", width, "");
}

}  // namespace

void showBarChart(const std::vector<Bar>& bars) {
    _crtinit(MODE_4350);
    textattr(kPlainAttr);
    clrscr();

    highvideo();
    cprintf("%u bars", static_cast<unsigned>(bars.size()));
    lowvideo();

    int longest = 0;
    for (const Bar& bar : bars) longest = std::max(longest, bar.value);
    int row = kFirstBarRow;
    for (const Bar& bar : bars) {
        drawBar(row, bar, longest, 1 + (row - kFirstBarRow) % kBarColours);
        ++row;
    }

    // The window is the whole screen after the switch; its height says which mode we got.
    const int windowRows = _video.winBottom - _video.winTop + 1;
    gotoxy(1, windowRows);
    textattr(kPlainAttr);
    cprintf("%d x %d text. Press a key.", _video.scrCols, _video.scrRows);
    while (!kbhit()) {
    }
}

}  // namespace example
