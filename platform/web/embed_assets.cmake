# Writes OUTPUT, a C++ source that holds each file of ASSETS (names in ASSET_DIR) as bytes and answers
# them by name through platform::web::webAsset(). Run as a script: cmake -DOUTPUT=... -P embed_assets.cmake
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS ASSETS)
  file(READ "${ASSET_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(extension "${name}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND arrays "constexpr unsigned char kAsset${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${name}\", \"${type}\", kAsset${index}, sizeof kAsset${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Generated from platform/web/assets by embed_assets.cmake; do not edit.
#include \"platform/web/web_assets.h\"

#include <cstddef>

namespace platform::web {
namespace {

${arrays}
struct Entry {
  std::string_view name;
  std::string_view contentType;
  const unsigned char* bytes;
  std::size_t size;
};

const Entry kEntries[] = {
${entries}};

}  // namespace

std::optional<WebAsset> webAsset(std::string_view name) {
  for (const auto& entry : kEntries) {
    if (entry.name == name) {
      return WebAsset{entry.contentType, std::string_view(reinterpret_cast<const char*>(entry.bytes), entry.size)};
    }
  }
  return std::nullopt;
}

}  // namespace platform::web
")
# Only a changed file is replaced, so an unchanged page rebuilds nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
