#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The console: the one place the application prints to. Lines go to standard error; tests can capture
// them to check what was printed. The text is always data, never a format.
namespace console {

void writeLine(std::string_view line);

// A value from outside, to name in a line: in double quotes, control characters and bytes that are no
// UTF-8 escaped ("\u0000", "\ufffd"), and cut after `most` bytes ("...") so that a long one stays a line.
std::string quoted(std::string_view value, std::size_t most = 40);

// While a capture is active, lines are kept (and still printed). Captures do not nest.
void beginCapture();
std::vector<std::string> endCapture();
std::vector<std::string> capturedLines();

}  // namespace console
}  // namespace platform
