// Standard streams of the engine process.
//
// Standard input and output carry bytes (the request in, one result line
// out), so they are switched to binary mode where the C runtime would
// otherwise translate line ends. Standard error stays a text channel whose
// lines reach the reader ending in CR LF on every platform.
#pragma once

#include <cstdio>
#include <string>

namespace velmo {

// Switches standard input and output to binary mode (a no-op on POSIX).
void set_binary_stdio();

// Writes text for people (UTF-8) to standard output or error. A Windows
// console gets it as characters, so that the console's code page (850, 437,
// ...) plays no part; a pipe, a file or a POSIX terminal gets the bytes.
void write_text(std::FILE* stream, const std::string& text);

// Whether standard error goes to a terminal (a console on Windows) rather
// than a pipe or a file.
bool stderr_is_terminal();

// The width in characters of the terminal standard output goes to, or 0
// when it goes to a pipe or a file; kDefaultColumns when a terminal does
// not say.
int stdout_terminal_columns();
inline constexpr int kDefaultColumns = 80;

// What to write after a standard-error line so that it reaches the reader as
// CR LF: Windows' text mode adds the CR to "\n" itself, elsewhere we write it.
extern const char kStderrLineEnd[];

}  // namespace velmo
