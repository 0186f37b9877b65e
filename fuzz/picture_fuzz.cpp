// Feeds outside bytes to the checks a picture the page sends passes before the camera takes it: the size
// its header claims, the count of its scans, the whole-file check and the decoder. Each must answer or refuse, never crash, and a
// picture that decodes has the size its header claimed. (Its EXIF orientation has a target of its own.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/media/image.h"

namespace media = platform::media;

// Decoding is what takes a fuzz run's time; larger claims are not decoded here, as the host refuses those
// beyond its limit before decoding, and the limit itself is tested on its own.
constexpr long long kDecodedPixelsPerRun = 1'000'000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The scans are counted up to one beyond the limit, in any bytes.
  if (media::Image::jpegScanCount(bytes) > media::Image::kMaxJPEGScans + 1) std::abort();
  const auto claimed = media::Image::jpegPixelSize(bytes);
  if (!claimed || static_cast<long long>(claimed->first) * claimed->second > kDecodedPixelsPerRun) return 0;
  if (!media::Image::isIntactJPEG(bytes)) return 0;
  const auto picture = media::Image::decodeJPEG(bytes);
  if (picture && (picture->pixelWidth() != claimed->first || picture->pixelHeight() != claimed->second))
    std::abort();
  return 0;
}
