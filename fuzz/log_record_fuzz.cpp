// Feeds outside bytes to the reader of the record kept beside a store ("<store>-logid"), which a damaged
// disk, a backup put back or another program can leave in any state: what it reads as a record must be
// written and read back unchanged, alone and after what was there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/store/log_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::store::LogRecord;
  const std::string content(reinterpret_cast<const char*>(data), size);
  const auto state = LogRecord::parseFile(content);
  if (state.kind == platform::store::LogRecordState::Kind::kNone) return 0;
  const std::string record = LogRecord::closed(state);
  if (LogRecord::parseFile(record) != state || LogRecord::parseFile(content + record) != state) std::abort();
  return 0;
}
