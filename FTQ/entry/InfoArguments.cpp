/*
 * Strips every Info assignment from the argument list and writes each into the main bundle's Info
 * values; all other arguments come back in their original order.
 */
#include "FTQ/entry/InfoArguments.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"

namespace ftq {

std::vector<std::string> applyInfoArguments(const std::vector<std::string>& arguments) {
  constexpr std::string_view kOption = "--info";
  std::vector<std::string> others;
  // The option takes two forms, "--info KEY=VALUE" and "--info=KEY=VALUE"; a trailing bare
  // "--info" has no next argument, so it fails the first test and is kept among the other
  // arguments.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string assignment;
    if (arguments[i] == kOption && i + 1 < arguments.size()) {
      assignment = arguments[++i];
    } else if (arguments[i].starts_with(std::string(kOption) + "=")) {
      assignment = arguments[i].substr(kOption.size() + 1);
    } else {
      others.push_back(arguments[i]);
      continue;
    }
    // The first '=' splits the assignment, so "A=b=c" sets A to "b=c"; "=x" (no key) and "x" (no
    // '=') are reported and skipped.
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      platform::console::writeLine("--info needs KEY=VALUE, not \"" + assignment + "\"");
      continue;
    }
    platform::Bundle::main().overrideInfoValue(assignment.substr(0, equals),
                                               platform::PropertyList(assignment.substr(equals + 1)));
  }
  return others;
}

}  // namespace ftq
