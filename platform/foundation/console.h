#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The console: the one place the application prints to. Lines go to standard error; tests can capture
// them to check what was printed. The text is always data, never a format.
namespace console {

void writeLine(std::string_view line);

// While a capture is active, lines are kept (and still printed). Captures do not nest.
void beginCapture();
std::vector<std::string> endCapture();
std::vector<std::string> capturedLines();

}  // namespace console
}  // namespace platform
