#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image_view.h"

namespace platform::media {

using Bytes = std::vector<std::uint8_t>;

// The orientations of the image-property (EXIF) tag: how the stored pixels must be turned to stand
// upright. 2, 4, 5 and 7 are the mirrored ones.
enum class ExifOrientation {
  up = 1,
  upMirrored = 2,
  down = 3,
  downMirrored = 4,
  leftMirrored = 5,
  right = 6,
  rightMirrored = 7,
  left = 8,
};

class Bitmap;

// A decoded image: pixels, their size and the scale that turns pixels into points. A value: copies share
// the same pixels, which never change once made; every operation makes a new image. The default image is
// the empty image (0 × 0), as the platform's image made from nothing.
class Image {
 public:
  Image() = default;

  // JPEG (libjpeg-turbo) or PNG (cairo), told apart by their first bytes; nothing when the bytes are
  // neither or do not decode. Any EXIF orientation tag is ignored: the pixels are taken as stored.
  static std::optional<Image> fromData(std::span<const std::uint8_t> data, double scale = 1);
  // A phone's camera takes some 50 megapixels at most (200 MB decoded): a JPEG whose header claims more is
  // not a photo and is not decoded.
  static constexpr long long kMaxDecodedPixels = 50'000'000;
  // A progressive JPEG is decoded scan by scan, each over the whole picture, so that a small file of
  // thousands of scans costs minutes. Encoders write about ten; a JPEG of more than these is not decoded.
  static constexpr int kMaxJPEGScans = 64;
  static std::optional<Image> decodeJPEG(std::span<const std::uint8_t> data, double scale = 1);
  // The scans of a JPEG up to its end, read without decoding; counted up to one beyond kMaxJPEGScans.
  static int jpegScanCount(std::span<const std::uint8_t> data);
  // The size in pixels a JPEG's header claims, read without decoding; nothing when the bytes do not begin
  // a JPEG.
  static std::optional<std::pair<int, int>> jpegPixelSize(std::span<const std::uint8_t> data);
  // Whether every part of the JPEG reads without a fault (decodeJPEG takes a damaged or cut-off picture
  // as far as it goes). Decodes at an eighth of the size, so it costs little memory.
  static bool isIntactJPEG(std::span<const std::uint8_t> data);
  static std::optional<Image> decodePNG(std::span<const std::uint8_t> data, double scale = 1);
  static std::optional<Image> fromFile(const std::filesystem::path& path, double scale = 1);
  // An image resource of the main bundle by name ("logo.png", or "logo" for PNG); nothing when missing.
  static std::optional<Image> named(const std::string& name);
  // A new image of this size in pixels, filled with one colour.
  static Image filled(int pixelWidth, int pixelHeight, ui::Color color, double scale = 1);
  // The image an image view shows, when it is one of these.
  static std::optional<Image> fromContent(const std::shared_ptr<const ui::ImageContent>& content);

  bool isEmpty() const { return pixelWidth() == 0 || pixelHeight() == 0; }
  int pixelWidth() const;
  int pixelHeight() const;
  double scale() const;
  // In points: pixels divided by the scale.
  ui::Size size() const;

  // Baseline JPEG at a quality of 0...1 (the platform's compression quality); nothing for the empty image.
  std::optional<Bytes> jpegData(double compressionQuality) const;
  std::optional<Bytes> pngData() const;

  // The pixels turned as the orientation says, so that an image stored with that tag stands upright.
  Image applyingOrientation(ExifOrientation orientation) const;
  // Left and right swapped.
  Image mirroredHorizontally() const;
  // How scaling weighs the pixels: good takes every source pixel into account (no aliasing, however far
  // it shrinks); fast interpolates between the nearest ones, several times quicker and as good while the
  // image shrinks to no less than half.
  enum class Scaling { good, fast };
  // Scaled down (never up) so that neither side exceeds `maxPixels`, keeping the aspect ratio.
  Image scaledToFit(int maxPixels, Scaling scaling = Scaling::good) const;
  // The colour of one pixel, not premultiplied; clear outside the image.
  ui::Color pixelAt(int x, int y) const;

  // What an image view shows.
  std::shared_ptr<const ui::ImageContent> content() const;

  const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }
  explicit Image(std::shared_ptr<const Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}

 private:
  std::shared_ptr<const Bitmap> bitmap_;
};

// The pixels of an image, registered by address for renderers for as long as some image holds them.
class Bitmap final : public ui::ImageContent {
 public:
  // 32-bit premultiplied ARGB in native byte order (cairo's ARGB32), rows `stride` bytes apart.
  static std::shared_ptr<const Bitmap> make(int width, int height, int stride,
                                            std::vector<std::uint8_t> pixels, double scale);
  Bitmap(int width, int height, int stride, std::vector<std::uint8_t> pixels, double scale);
  ~Bitmap() override;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  std::string address() const override;
  ui::Size pointSize() const override { return {width_ / scale_, height_ / scale_}; }

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  double scale() const { return scale_; }
  const std::uint8_t* data() const { return pixels_.data(); }
  // True when every pixel is fully opaque.
  bool isOpaque() const;
  std::uint64_t number() const { return number_; }

  // The encoded form a renderer fetches (JPEG when opaque, else PNG), made once and kept.
  struct Encoded {
    std::string contentType;
    std::string bytes;
  };
  const Encoded& encodedForRenderer() const;

  // The bitmap whose address ends in `name` ("/memory-images/<name>"), while it lives. The name holds 128
  // random bits besides the number, so that nobody finds a bitmap whose address they were not handed.
  static std::shared_ptr<const Bitmap> registered(std::string_view name);

 private:
  int width_;
  int height_;
  int stride_;
  std::vector<std::uint8_t> pixels_;
  double scale_;
  std::uint64_t number_;
  std::string name_;  // "<number>-<32 random hex digits>"
  mutable std::once_flag encodedOnce_;
  mutable Encoded encoded_;
};

// cairo's row length in bytes for an ARGB32 image of this width.
int argbStride(int width);

}  // namespace platform::media
