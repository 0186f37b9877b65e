/*
 * Upper-cases names byte by byte to make the layout's table and column names.
 */
#include "store_layout.h"

#include <cctype>

namespace platform::store::layout {

std::string upperCase(std::string_view name) {
  std::string result(name);
  for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace platform::store::layout
