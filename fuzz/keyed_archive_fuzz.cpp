// Feeds arbitrary bytes to the keyed-archive reader. It must answer with an object or an error, never
// crash; what it reads must archive again and read back as an object of the same kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>

#include "platform/foundation/keyed_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<std::string> kInstanceClasses{"FTQ.AssetItemsCustom"};
  auto decoded = platform::KeyedUnarchiver::unarchiveTopLevelObject(std::span(data, size), kInstanceClasses);
  if (!decoded) return 0;
  auto again = platform::KeyedUnarchiver::unarchiveTopLevelObject(
      platform::KeyedArchiver::archivedData(*decoded), kInstanceClasses);
  if (!again || again->kind() != decoded->kind()) std::abort();
  return 0;
}
