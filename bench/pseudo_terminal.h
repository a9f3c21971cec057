// A pseudo-terminal of a given size, both ends open; closed when it goes.
#pragma once

namespace bench {

class PseudoTerminal {
  public:
    // Exits with a message when the system has no pseudo-terminal to give.
    PseudoTerminal(int columns, int rows);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }  // the benchmark's end: reads the output, types keys
    int slave() const { return slave_; }    // the device's end

  private:
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace bench
