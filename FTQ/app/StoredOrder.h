#pragma once

// Stored objects in the order of a number they keep as text: a plot's samples by sample index, the targets
// by target index, the plots by plot code. Every screen and the export walk them in this order.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "FTQ/app/StoredNumbers.h"
#include "FTQ/app/entities.h"

namespace ftq {

// Ascending by orderPosition of `key`: an object whose text is no whole number comes first, and objects of
// equal position keep their order.
template <class Object>
std::vector<std::shared_ptr<Object>> inStoredOrder(std::vector<std::shared_ptr<Object>> objects,
                                                   OptionalText (Object::*key)() const) {
  // Each text is read once, not in every comparison: an export sorts tens of thousands of samples.
  std::vector<std::pair<std::int64_t, std::shared_ptr<Object>>> keyed;
  keyed.reserve(objects.size());
  for (auto& object : objects) keyed.emplace_back(orderPosition(((*object).*key)()), std::move(object));
  const auto byPosition = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Objects usually come in the order they were made, which is their stored order already.
  if (!std::is_sorted(keyed.begin(), keyed.end(), byPosition))
    std::stable_sort(keyed.begin(), keyed.end(), byPosition);
  objects.clear();
  for (auto& entry : keyed) objects.push_back(std::move(entry.second));
  return objects;
}

// The plot's samples by sample index.
inline std::vector<std::shared_ptr<Sample>> samplesInIndexOrder(const Treatment& plot) {
  return inStoredOrder(plot.treatmentToSample(), &Sample::sampleIndex);
}

}  // namespace ftq
