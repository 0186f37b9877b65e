#pragma once

#include <optional>
#include <string_view>

namespace platform::web {

// A file of the page, built into the binary (from platform/web/assets).
struct WebAsset {
  std::string_view contentType;
  std::string_view body;
};

// The asset of that file name ("index.html"); nothing for an unknown name.
std::optional<WebAsset> webAsset(std::string_view name);

}  // namespace platform::web
