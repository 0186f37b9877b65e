// Feeds arbitrary bytes to the EXIF orientation reader that turns a picked photo upright: once as a whole
// file, and once as the TIFF block of an EXIF segment in a well-formed header, so that mutations reach the
// directory reader quickly. Either way it must answer one of the eight orientations without reading past
// the data, and the answer must turn a picture into one of the same pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/media/camera.h"
#include "platform/media/exif.h"

namespace {

using platform::media::ExifOrientation;

// The bytes as the EXIF segment's TIFF block of a JPEG header, cut to what one segment holds. Sized
// exactly, so that a read past its end is caught.
std::vector<std::uint8_t> asExifBlock(std::span<const std::uint8_t> tiff) {
  static constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE1};
  static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  static constexpr std::uint8_t kPictureData[] = {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
  const std::size_t blockSize = std::min<std::size_t>(tiff.size(), 0xFFFF - 2 - sizeof kExif);
  const std::size_t length = 2 + sizeof kExif + blockSize;
  std::vector<std::uint8_t> jpeg(sizeof kStart + length + sizeof kPictureData);
  auto at = std::copy(std::begin(kStart), std::end(kStart), jpeg.begin());
  *at++ = static_cast<std::uint8_t>(length >> 8);
  *at++ = static_cast<std::uint8_t>(length & 0xFF);
  at = std::copy(std::begin(kExif), std::end(kExif), at);
  at = std::copy_n(tiff.begin(), blockSize, at);
  std::copy(std::begin(kPictureData), std::end(kPictureData), at);
  return jpeg;
}

void checkAnswer(ExifOrientation orientation) {
  const int value = static_cast<int>(orientation);
  if (value < 1 || value > 8) std::abort();
  static const platform::media::Image picture = platform::media::testPatternImage(3, 2);
  const platform::media::Image turned = picture.applyingOrientation(orientation);
  const bool quarterTurn = value >= 5;
  if (turned.pixelWidth() != (quarterTurn ? 2 : 3) || turned.pixelHeight() != (quarterTurn ? 3 : 2))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  checkAnswer(platform::media::jpegOrientation(bytes));
  checkAnswer(platform::media::jpegOrientation(asExifBlock(bytes)));
  return 0;
}
