#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace platform {

// A JSON text read with its nesting bounded. The parser keeps its own stack, but copying, comparing and
// writing a value recurse, so a value nested far deeper than any real document would run out of stack
// later: only values within `maxNesting` levels of containers are built.
struct BoundedJson {
  nlohmann::json value;  // discarded when the text is not JSON or nests too deep
  bool tooDeep = false;
};

BoundedJson parseJsonNestedAtMost(std::string_view text, int maxNesting);

}  // namespace platform
