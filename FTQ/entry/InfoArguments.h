#pragma once

#include <string>
#include <vector>

namespace ftq {

// Applies the Info values given on the command line as "--info KEY=VALUE" (any number of times), so the
// run command can point the application at an identity provider of its own. Returns the other arguments.
std::vector<std::string> applyInfoArguments(const std::vector<std::string>& arguments);

}  // namespace ftq
