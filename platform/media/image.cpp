/*
 * Decodes JPEG and PNG bytes into premultiplied ARGB32 bitmaps, encodes them back, and makes
 * turned, scaled and filled copies, using libjpeg-turbo for JPEG and cairo for PNG and drawing.
 * Every new pixel buffer goes through Bitmap::make, which enters the bitmap in a process-wide
 * registry keyed by its number. The registry keeps only weak references, and the bitmap's
 * destructor takes the entry out again, so Bitmap::registered finds a bitmap exactly while some
 * Image still holds it. Images are thin handles over shared bitmaps that never change. The EXIF
 * readers at the end only report an orientation; callers apply it with applyingOrientation.
 */
#include "platform/media/image.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/text.h"
#include "platform/media/bitmap_source.h"
#include "platform/media/exif.h"

namespace platform::media {
namespace {

// Guarded by its mutex in make, in the destructor and in registered; the entries are weak pointers
// so that the registry alone never keeps pixels alive.
struct Registry {
  std::mutex mutex;
  std::map<std::uint64_t, std::weak_ptr<const Bitmap>> bitmaps;
};

// Never destroyed: bitmaps held by other statics (a screen of the application object) outlive the end of
// main and still leave the registry then.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

// Starts at 1 and only grows, so each bitmap in the process gets its own number, which is both its
// registry key and the first part of its name.
std::atomic<std::uint64_t> nextNumber{1};

// A turbojpeg handle that frees itself.
struct TurboHandle {
  tjhandle handle;
  explicit TurboHandle(tjhandle h) : handle(h) {}
  ~TurboHandle() {
    if (handle) tjDestroy(handle);
  }
  TurboHandle(const TurboHandle&) = delete;
  TurboHandle& operator=(const TurboHandle&) = delete;
};

// False for data shorter than the prefix, so empty data matches no non-empty prefix.
bool startsWith(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Reads a PNG from memory for cairo.
struct PngReader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;

  // cairo asks for exact lengths; fewer bytes left than asked is a read error, which ends decoding
  // with an error surface rather than reading past the span. The subtraction cannot wrap because
  // at only grows by lengths already checked.
  static cairo_status_t read(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->data.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

// Write callback for cairo's PNG stream: the closure is the Bytes being filled, and each chunk is
// appended in the order cairo hands it over.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<Bytes*>(closure)->insert(static_cast<Bytes*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Reads pixel (x, y) as one native 32-bit word with alpha in the top byte; memcpy avoids an
// unaligned or type-punned read. The caller keeps x and y in range.
std::uint32_t pixelWord(const Bitmap& bitmap, int x, int y) {
  std::uint32_t word;
  std::memcpy(&word, bitmap.data() + static_cast<std::size_t>(y) * bitmap.stride() + 4 * x, 4);
  return word;
}

// A new image of the given size whose pixel (x, y) is the source's pixel at source(x, y).
template <class SourceOf>
Image remapped(const Bitmap& from, int width, int height, SourceOf source) {
  // The stride follows the new width, because for the quarter turns width and height swap and rows
  // must be laid out anew.
  const int stride = argbStride(width);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto [sx, sy] = source(x, y);
      std::uint32_t word = pixelWord(from, sx, sy);
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * stride + 4 * x, &word, 4);
    }
  }
  // The result keeps the source's scale.
  return Image(Bitmap::make(width, height, stride, std::move(pixels), from.scale()));
}

}  // namespace

int argbStride(int width) {
  // Widths below 1 are raised to 1, so an empty image still gets a positive stride while its
  // buffer is stride × 0 bytes.
  return cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, std::max(width, 1));
}

// Bitmap

std::shared_ptr<const Bitmap> Bitmap::make(int width, int height, int stride,
                                           std::vector<std::uint8_t> pixels, double scale) {
  // Registered under its number right after construction; ~Bitmap removes the weak entry, so the
  // bitmap can be found only while a shared_ptr to it lives.
  auto bitmap = std::make_shared<const Bitmap>(width, height, stride, std::move(pixels), scale);
  std::lock_guard lock(registry().mutex);
  registry().bitmaps[bitmap->number()] = bitmap;
  return bitmap;
}

// A scale of zero or less becomes 1. The name joins the number to random hex, such as "7-"
// followed by the random digits; registered parses the number back out of it.
Bitmap::Bitmap(int width, int height, int stride, std::vector<std::uint8_t> pixels, double scale)
    : width_(width),
      height_(height),
      stride_(stride),
      pixels_(std::move(pixels)),
      scale_(scale > 0 ? scale : 1),
      number_(nextNumber++),
      name_(std::to_string(number_) + "-" + platform::unguessableHex()) {}

// Erases by number under the lock; a lookup racing with this sees either the entry or an expired
// weak pointer, which lock() turns into null.
Bitmap::~Bitmap() {
  std::lock_guard lock(registry().mutex);
  registry().bitmaps.erase(number_);
}

std::string Bitmap::address() const {
  return "/memory-images/" + name_;
}

// The number before the dash finds the candidate, and the whole name must then match the bitmap's
// own. For "12-…", from_chars stops at the dash with 12; a name of digits only, one not starting
// with a digit, or one whose number overflows gives null.
std::shared_ptr<const Bitmap> Bitmap::registered(std::string_view name) {
  std::uint64_t number = 0;
  const auto [end, fault] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (fault != std::errc() || end == name.data() + name.size() || *end != '-') return nullptr;
  std::shared_ptr<const Bitmap> bitmap;
  {
    std::lock_guard lock(registry().mutex);
    auto found = registry().bitmaps.find(number);
    // lock() yields null once the last owner is gone, even if the destructor has not yet erased
    // the entry.
    if (found != registry().bitmaps.end()) bitmap = found->second.lock();
  }
  // The name's random part is what keeps the picture to those who were handed its address.
  return bitmap && platform::sameSecret(name, bitmap->name_) ? bitmap : nullptr;
}

// Checks each alpha byte and stops at the first below 0xFF; an empty bitmap counts as opaque.
bool Bitmap::isOpaque() const {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if ((pixelWord(*this, x, y) >> 24) != 0xFF) return false;
    }
  }
  return true;
}

const Bitmap::Encoded& Bitmap::encodedForRenderer() const {
  // call_once encodes on the first call only, and concurrent callers wait for it, so encoded_ is
  // complete whenever it is returned.
  std::call_once(encodedOnce_, [this] {
    // A decoded photo is big; JPEG keeps its transfer small. Only images with transparency need PNG.
    Image image(std::shared_ptr<const Bitmap>(std::shared_ptr<const Bitmap>{}, this));
    // The Image above is built with the aliasing constructor and an empty owner: it points at this
    // bitmap without owning or re-registering it, which is enough for the encoders during this
    // call. When encoding fails, the content type is still set and the bytes stay empty.
    std::optional<Bytes> bytes = isOpaque() ? image.jpegData(0.9) : image.pngData();
    encoded_.contentType = isOpaque() ? "image/jpeg" : "image/png";
    if (bytes) encoded_.bytes.assign(bytes->begin(), bytes->end());
  });
  return encoded_;
}

// Image

std::optional<Image> Image::fromData(std::span<const std::uint8_t> data, double scale) {
  // The signature bytes alone choose the decoder; any other start, empty data included, gives
  // nothing.
  if (startsWith(data, {0xFF, 0xD8, 0xFF})) return decodeJPEG(data, scale);
  if (startsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return decodePNG(data, scale);
  return std::nullopt;
}

std::optional<Image> Image::decodeJPEG(std::span<const std::uint8_t> data, double scale) {
  // Size and scan count are checked from the header before any pixel memory is reserved: a header
  // of 10000 × 6000 claims 60 million pixels, above kMaxDecodedPixels, and is refused.
  const auto size = jpegPixelSize(data);
  if (!size) return std::nullopt;
  const auto [width, height] = *size;
  if (static_cast<long long>(width) * height > kMaxDecodedPixels) return std::nullopt;
  if (jpegScanCount(data) > kMaxJPEGScans) return std::nullopt;
  TurboHandle decoder(tjInitDecompress());
  if (!decoder.handle) return std::nullopt;
  const int stride = argbStride(width);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  // Little-endian ARGB32 is B, G, R, A in memory; the decoder writes 0xFF as alpha.
  if (tjDecompress2(decoder.handle, const_cast<unsigned char*>(data.data()),
                    static_cast<unsigned long>(data.size()), pixels.data(), width, stride, height, TJPF_BGRA,
                    0) != 0 &&
      tjGetErrorCode(decoder.handle) == TJERR_FATAL)
    return std::nullopt;
  // Only a fatal error refuses the picture; after a warning the image is still made from whatever
  // the decoder wrote.
  return Image(Bitmap::make(width, height, stride, std::move(pixels), scale));
}

std::optional<std::pair<int, int>> Image::jpegPixelSize(std::span<const std::uint8_t> data) {
  // Only the header is parsed; a size that is not positive counts as no JPEG.
  if (data.empty()) return std::nullopt;
  TurboHandle decoder(tjInitDecompress());
  if (!decoder.handle) return std::nullopt;
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(decoder.handle, const_cast<unsigned char*>(data.data()),
                          static_cast<unsigned long>(data.size()), &width, &height, &subsampling,
                          &colorspace) != 0 ||
      width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return std::pair{width, height};
}

int Image::jpegScanCount(std::span<const std::uint8_t> data) {
  // Anything that does not start with the JPEG start marker has no scans.
  if (!startsWith(data, {0xFF, 0xD8})) return 0;
  int scans = 0;
  std::size_t at = 2;
  // The scans bound lets counting stop at kMaxJPEGScans + 1, which is enough for callers to see
  // the limit passed without walking the rest of the file; at + 1 keeps both marker bytes inside
  // the data.
  while (at + 1 < data.size() && scans <= kMaxJPEGScans) {
    // Between segments: a scan's coded bytes, in which 0xFF comes only as FF 00 or a restart marker, or
    // fill bytes before the next marker.
    if (data[at] != 0xFF || data[at + 1] == 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = data[at + 1];
    // These markers have no length field, so only their two bytes are skipped.
    const bool standsAlone = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
    if (standsAlone) {
      at += 2;
      continue;
    }
    if (marker == 0xD9) break;  // the end of the picture
    if (marker == 0xDA) ++scans;
    // A segment whose two length bytes would lie past the end stops the count. Otherwise the
    // length, which counts its own two bytes, is skipped together with the marker: FF DA 00 0C
    // moves at forward by 14, onto the scan's coded bytes.
    if (at + 3 >= data.size()) break;
    // A segment and its length; the coded bytes of a scan follow its header.
    at += 2 + (static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3]);
  }
  return scans;
}

bool Image::isIntactJPEG(std::span<const std::uint8_t> data) {
  const auto size = jpegPixelSize(data);
  if (!size) return false;
  if (jpegScanCount(data) > kMaxJPEGScans) return false;
  TurboHandle decoder(tjInitDecompress());
  if (!decoder.handle) return false;
  // Decoding at an eighth of the size still goes through the whole coded picture with far smaller
  // output; TJSCALED rounds up, so 4000 × 3000 becomes 500 × 375 and a buffer of 562,500 RGB
  // bytes.
  const tjscalingfactor eighth{1, 8};
  const int width = TJSCALED(size->first, eighth);
  const int height = TJSCALED(size->second, eighth);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  // A pitch of 0 means rows of width × 3 bytes. With TJFLAG_STOPONWARNING, any warning, such as a
  // damaged or cut-off scan, makes the call fail and the result false.
  return tjDecompress2(decoder.handle, const_cast<unsigned char*>(data.data()),
                       static_cast<unsigned long>(data.size()), pixels.data(), width, 0, height, TJPF_RGB,
                       TJFLAG_STOPONWARNING) == 0;
}

std::optional<Image> Image::decodePNG(std::span<const std::uint8_t> data, double scale) {
  PngReader reader{data};
  // On failure cairo returns an error surface, not null, so the status is checked and the surface
  // is destroyed on every path.
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&PngReader::read, &reader);
  std::optional<Image> image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // Every format cairo reads PNGs into is drawn onto ARGB32, the one layout images keep.
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = argbStride(width);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, surface, 0, 0);
    // SOURCE copies the pixels as they are instead of blending them over the zeroed buffer.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    // A PNG of zero width or height yields nothing.
    if (width > 0 && height > 0) image = Image(Bitmap::make(width, height, stride, std::move(pixels), scale));
  }
  cairo_surface_destroy(surface);
  return image;
}

std::optional<Image> Image::fromFile(const std::filesystem::path& path, double scale) {
  // A file that cannot be read gives nothing; otherwise its bytes are told apart as in fromData.
  auto contents = platform::readFile(path);
  if (!contents) return std::nullopt;
  return fromData(std::span(reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size()),
                  scale);
}

std::optional<Image> Image::named(const std::string& name) {
  std::filesystem::path file(name);
  // "logo.jpg" looks up stem "logo" with extension "jpg", since the dot is dropped; "logo" looks
  // up "logo" with "png".
  std::string extension = file.has_extension() ? file.extension().string().substr(1) : "png";
  auto path = platform::Bundle::main().pathForResource(file.stem().string(), extension);
  if (!path) return std::nullopt;
  return fromFile(*path);
}

Image Image::filled(int pixelWidth, int pixelHeight, ui::Color color, double scale) {
  // Negative sizes become 0, giving the empty image.
  pixelWidth = std::max(pixelWidth, 0);
  pixelHeight = std::max(pixelHeight, 0);
  const int stride = argbStride(pixelWidth);
  // Channels are premultiplied by alpha, as the bitmap layout requires: red 1 at alpha 0.5 gives
  // 128 for both alpha and red, the word 0x80800000.
  auto channel = [&](double value) { return static_cast<std::uint32_t>(std::lround(value * color.a * 255)); };
  const std::uint32_t word = (static_cast<std::uint32_t>(std::lround(color.a * 255)) << 24) |
                             (channel(color.r) << 16) | (channel(color.g) << 8) | channel(color.b);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * pixelHeight);
  for (int y = 0; y < pixelHeight; ++y) {
    for (int x = 0; x < pixelWidth; ++x)
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * stride + 4 * x, &word, 4);
  }
  return Image(Bitmap::make(pixelWidth, pixelHeight, stride, std::move(pixels), scale));
}

std::optional<Image> Image::fromContent(const std::shared_ptr<const ui::ImageContent>& content) {
  auto bitmap = std::dynamic_pointer_cast<const Bitmap>(content);
  if (!bitmap) return std::nullopt;
  return Image(std::move(bitmap));
}

// An image without a bitmap reports 0 × 0, a zero size in points and a scale of 1.
int Image::pixelWidth() const {
  return bitmap_ ? bitmap_->width() : 0;
}

int Image::pixelHeight() const {
  return bitmap_ ? bitmap_->height() : 0;
}

double Image::scale() const {
  return bitmap_ ? bitmap_->scale() : 1;
}

ui::Size Image::size() const {
  return bitmap_ ? bitmap_->pointSize() : ui::Size{};
}

std::optional<Bytes> Image::jpegData(double compressionQuality) const {
  if (isEmpty()) return std::nullopt;
  TurboHandle encoder(tjInitCompress());
  if (!encoder.handle) return std::nullopt;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A quality of 0.9 becomes 90; values that round below 1 are raised to 1, and values above 1 are
  // lowered to 100.
  const int quality = std::clamp(static_cast<int>(std::lround(compressionQuality * 100)), 1, 100);
  // BGRX skips the alpha byte and encodes the stored premultiplied channels, which equal the plain
  // colour only where alpha is full; encodedForRenderer uses JPEG only for opaque bitmaps.
  if (tjCompress2(encoder.handle, bitmap_->data(), bitmap_->width(), bitmap_->stride(), bitmap_->height(),
                  TJPF_BGRX, &out, &size, TJSAMP_420, quality, 0) != 0) {
    // out is freed on failure as well, since the encoder may have allocated it before failing.
    tjFree(out);
    return std::nullopt;
  }
  Bytes bytes(out, out + size);
  tjFree(out);
  return bytes;
}

std::optional<Bytes> Image::pngData() const {
  if (isEmpty()) return std::nullopt;
  const BitmapSource source(*bitmap_);
  Bytes bytes;
  // appendBytes adds each chunk cairo writes to bytes; any error status gives nothing.
  if (cairo_surface_write_to_png_stream(source.surface(), &appendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  return bytes;
}

Image Image::applyingOrientation(ExifOrientation orientation) const {
  // The empty image comes back unchanged for every orientation.
  if (isEmpty()) return *this;
  const Bitmap& from = *bitmap_;
  const int w = from.width();
  const int h = from.height();
  using Pair = std::pair<int, int>;
  switch (orientation) {
    case ExifOrientation::up:
      return *this;
    case ExifOrientation::upMirrored:
      return remapped(from, w, h, [&](int x, int y) { return Pair{w - 1 - x, y}; });
    case ExifOrientation::down:
      return remapped(from, w, h, [&](int x, int y) { return Pair{w - 1 - x, h - 1 - y}; });
    case ExifOrientation::downMirrored:
      return remapped(from, w, h, [&](int x, int y) { return Pair{x, h - 1 - y}; });
    case ExifOrientation::leftMirrored:  // transposed: the stored rows are the upright image's columns
      return remapped(from, h, w, [&](int x, int y) { return Pair{y, x}; });
    case ExifOrientation::right:  // stored turned left: turn a quarter clockwise
      // The output is h wide and w tall. With w = 4 and h = 3, output (0, 0) reads source (0, 2),
      // the bottom-left pixel, so the stored left column, read upward, becomes the top row.
      return remapped(from, h, w, [&](int x, int y) { return Pair{y, h - 1 - x}; });
    case ExifOrientation::rightMirrored:
      return remapped(from, h, w, [&](int x, int y) { return Pair{w - 1 - y, h - 1 - x}; });
    case ExifOrientation::left:  // stored turned right: turn a quarter anticlockwise
      // Output (0, 0) reads source (w - 1, 0), so the stored right column, read downward, becomes
      // the top row.
      return remapped(from, h, w, [&](int x, int y) { return Pair{w - 1 - y, x}; });
  }
  // Reached only for a value outside the enum's eight.
  return *this;
}

Image Image::mirroredHorizontally() const {
  return applyingOrientation(ExifOrientation::upMirrored);
}

Image Image::scaledToFit(int maxPixels, Scaling scaling) const {
  // Returns the image unchanged when it is empty, when the limit is not positive, or when it
  // already fits.
  if (isEmpty() || maxPixels <= 0 || std::max(pixelWidth(), pixelHeight()) <= maxPixels) return *this;
  // The longer side sets the factor: 4000 × 3000 with maxPixels 1000 gives 0.25 and a 1000 × 750
  // result; neither side drops below 1.
  const double factor = static_cast<double>(maxPixels) / std::max(pixelWidth(), pixelHeight());
  const int width = std::max(1, static_cast<int>(std::lround(pixelWidth() * factor)));
  const int height = std::max(1, static_cast<int>(std::lround(pixelHeight() * factor)));
  const int stride = argbStride(width);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  const BitmapSource source(*bitmap_);
  cairo_surface_t* target =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(target);
  // Scaling by the rounded new sizes over the old ones maps the whole source exactly onto the new
  // buffer.
  cairo_scale(cr, static_cast<double>(width) / pixelWidth(), static_cast<double>(height) / pixelHeight());
  cairo_set_source_surface(cr, source.surface(), 0, 0);
  // Bilinear looks only at neighbouring pixels, so it is chosen only for fast scaling to at least
  // half size; otherwise GOOD filters across the shrink.
  const bool interpolate = scaling == Scaling::fast && factor >= 0.5;
  cairo_pattern_set_filter(cairo_get_source(cr), interpolate ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  // The source's scale is kept, so the size in points shrinks along with the pixels.
  return Image(Bitmap::make(width, height, stride, std::move(pixels), scale()));
}

ui::Color Image::pixelAt(int x, int y) const {
  // Coordinates outside the image and fully transparent pixels give clear.
  if (isEmpty() || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return ui::Color::clear();
  const std::uint32_t word = pixelWord(*bitmap_, x, y);
  const double alpha = (word >> 24) / 255.0;
  if (alpha == 0) return ui::Color::clear();
  // Each channel is divided by alpha to undo premultiplication and capped at 1 against rounding:
  // alpha 128 with red 64 gives alpha about 0.502 and red about 0.5.
  auto channel = [&](int shift) { return std::min(1.0, ((word >> shift) & 0xFF) / 255.0 / alpha); };
  return ui::Color::rgba(channel(16), channel(8), channel(0), alpha);
}

std::shared_ptr<const ui::ImageContent> Image::content() const {
  // Returns the same shared bitmap, so a view holding it keeps the bitmap registered.
  return bitmap_;
}

namespace {

// Reads an unsigned number of `size` bytes at `at` in the TIFF block's byte order; nothing past its end.
std::optional<std::uint32_t> tiffNumber(std::span<const std::uint8_t> tiff, std::size_t at, int size,
                                        bool bigEndian) {
  // Every byte read must lie inside the block.
  if (at + size > tiff.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) {
    // Big-endian takes the bytes first to last and little-endian last to first, so the bytes 01 02
    // read as 0x0102 or as 0x0201.
    const std::uint32_t byte = tiff[at + (bigEndian ? i : size - 1 - i)];
    value = (value << 8) | byte;
  }
  return value;
}

// The orientation entry of the first image directory of an EXIF TIFF block.
std::optional<std::uint32_t> tiffOrientation(std::span<const std::uint8_t> tiff) {
  // Eight bytes cover the byte-order mark, two more header bytes and the directory offset.
  if (tiff.size() < 8) return std::nullopt;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return std::nullopt;
  }
  // Offsets count from the start of the TIFF block, which is why the caller passes the block that
  // follows the Exif header.
  const auto directory = tiffNumber(tiff, 4, 4, bigEndian);
  if (!directory) return std::nullopt;
  const auto entries = tiffNumber(tiff, *directory, 2, bigEndian);
  if (!entries) return std::nullopt;
  for (std::uint32_t i = 0; i < *entries; ++i) {
    // Each entry is 12 bytes after the 2-byte count: the tag, a 2-byte type, a 4-byte count, then
    // the value field at +8. An entry past the end gives nothing.
    const std::size_t entry = *directory + 2 + 12 * std::size_t{i};
    const auto tag = tiffNumber(tiff, entry, 2, bigEndian);
    if (!tag) return std::nullopt;
    if (*tag == 0x0112) return tiffNumber(tiff, entry + 8, 2, bigEndian);  // a SHORT, first in its field
  }
  return std::nullopt;
}

}  // namespace

ExifOrientation jpegOrientation(std::span<const std::uint8_t> jpeg) {
  // Data that is too short or does not start with the JPEG start marker is taken as upright.
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return ExifOrientation::up;
  std::size_t at = 2;
  // The segments before the picture data: each a marker and a length that counts itself. A marker may
  // follow fill bytes (0xFF).
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    if (jpeg[at + 1] == 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the picture data begins, or the file ends
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    // A length below 2, or one running past the end, stops the walk and leaves the image upright.
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    const auto body = jpeg.subspan(at + 4, length - 2);
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // The first such Exif segment decides: whatever it holds, the walk ends there.
    if (marker == 0xE1 && body.size() > sizeof kExif &&
        std::equal(std::begin(kExif), std::end(kExif), body.begin())) {
      const auto value = tiffOrientation(body.subspan(sizeof kExif));
      // Values outside 1 to 8, and a missing orientation entry, count as upright.
      if (value && *value >= 1 && *value <= 8) return static_cast<ExifOrientation>(*value);
      return ExifOrientation::up;
    }
    // The length counts its own two bytes but not the marker's.
    at += 2 + length;
  }
  return ExifOrientation::up;
}

}  // namespace platform::media
