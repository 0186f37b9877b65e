/*
 * Turns a view tree into one JSON object: viewJson writes each view's properties through toJson,
 * then recurses into its subviews in order under "subviews".
 */
#include "platform/ui/snapshot.h"

#include <nlohmann/json.hpp>

namespace platform::ui {
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps keys in the order properties() gives them.
Json toJson(const AttributeValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        // An empty value becomes null.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, Color>) {
          return v.hex();
        } else if constexpr (std::is_same_v<T, Font>) {
          Json font{{"name", v.name}, {"size", v.size}, {"bold", v.bold}};
          // italic appears only when true, so plain fonts keep three keys.
          if (v.italic) font["italic"] = true;
          return font;
        } else if constexpr (std::is_same_v<T, Rect>) {
          return Json::array({v.x(), v.y(), v.width(), v.height()});
        } else if constexpr (std::is_same_v<T, Point>) {
          return Json::array({v.x, v.y});
        } else if constexpr (std::is_same_v<T, Size>) {
          return Json::array({v.width, v.height});
        } else {
          // Other alternatives, such as booleans, numbers and strings, go into JSON as they are.
          return v;
        }
      },
      value);
}

Json viewJson(View& view) {
  Json out = Json::object();
  for (const auto& [name, value] : view.properties()) out[name] = toJson(value);
  Json children = Json::array();
  for (const auto& child : view.subviews()) children.push_back(viewJson(*child));
  out["subviews"] = std::move(children);
  return out;
}

}  // namespace

std::string snapshotJson(View& root) {
  // dump without an indent gives compact text on one line.
  return viewJson(root).dump();
}

}  // namespace platform::ui
