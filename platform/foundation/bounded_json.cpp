/*
 * Parses with nlohmann's callback, marking tooDeep when a container opens at depth maxNesting or
 * deeper; the final false makes malformed text yield a discarded value instead of an exception.
 */
#include "platform/foundation/bounded_json.h"

namespace platform {

BoundedJson parseJsonNestedAtMost(std::string_view text, int maxNesting) {
  using json = nlohmann::json;
  BoundedJson parsed;
  parsed.value = json::parse(
      text,
      [&parsed, maxNesting](int depth, json::parse_event_t event, json&) {
        // `depth` counts the containers around the one that starts.
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= maxNesting) parsed.tooDeep = true;
        return !parsed.tooDeep;
      },
      false);
  // A refused container is only dropped from the result, so the whole value is discarded here
  // rather than left partial.
  if (parsed.tooDeep) parsed.value = json(json::value_t::discarded);
  return parsed;
}

}  // namespace platform
