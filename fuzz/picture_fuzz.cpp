// Feeds outside bytes to the path a picture the page sends takes: its claimed size read from the header,
// the whole-file check, the decoder and the EXIF orientation that turns a picked file upright. Each must
// answer or refuse, never crash; a turned picture keeps its pixels (its sides swapped by a quarter turn).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/media/exif.h"
#include "platform/media/image.h"

namespace media = platform::media;

// Decoding is what takes a fuzz run's time; larger claims are refused before decoding, as the host refuses
// those beyond its limit, and the limit itself is tested on its own.
constexpr long long kDecodedPixelsPerRun = 1'000'000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const media::ExifOrientation orientation = media::jpegOrientation(bytes);
  const auto claimed = media::Image::jpegPixelSize(bytes);
  if (!claimed || static_cast<long long>(claimed->first) * claimed->second > kDecodedPixelsPerRun) return 0;
  if (!media::Image::isIntactJPEG(bytes)) return 0;
  const auto picture = media::Image::decodeJPEG(bytes);
  if (!picture) return 0;
  const media::Image turned = picture->applyingOrientation(orientation);
  const bool sameSides = turned.pixelWidth() == picture->pixelWidth() && turned.pixelHeight() == picture->pixelHeight();
  const bool swappedSides =
      turned.pixelWidth() == picture->pixelHeight() && turned.pixelHeight() == picture->pixelWidth();
  if (!sameSides && !swappedSides) std::abort();
  return 0;
}
