// Standard input, output and error on the console, for the start-ups to call: the terminal's
// for the streams that are the controlling terminal, the memory screen's test aid for its own.
#pragma once

#include <cstdio>

namespace console {

enum StandardStreams : int { kStdin = 1, kStdout = 2, kStderr = 4 };

// Which of the standard streams (file descriptors 0, 1, 2) are the terminal open on
// terminalFd: the same terminal device, whatever name each was opened by.
int streamsOnTerminal(int terminalFd);

// Puts those standard streams on the console (C's stdin, stdout, stderr, and C++'s cin, cout,
// cerr, clog): output appears at the cursor through the writer, a line feed as carriage return
// and line feed, a tab up to the next multiple of 8 columns of the window; input is a line typed
// with echo and editing, ending in a line feed. Returns the streams now on the console.
int putStreamsOnConsole(int streams);

// Gives every standard stream back as it was before putStreamsOnConsole.
void giveStreamsBack();

// The C++ standard streams read and write through these streams (null: left alone), or, after
// unbindCxxStreams, as they did before.
void bindCxxStreams(std::FILE* in, std::FILE* out, std::FILE* err);
void unbindCxxStreams();

}  // namespace console
