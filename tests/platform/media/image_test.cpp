// Images: decoding and encoding, the orientation steps as pixel operations, and drawing text and images.

#include "platform/media/image.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "media_fixture.h"
#include "platform/media/image_context.h"
#include "support/many_scan_jpeg.h"

namespace platform::media {
namespace {

using testing::quarters;

TEST(ImageTest, JpegAndPngRoundTripKeepSizeAndPicture) {
  const Image pattern = testPatternImage(64, 48);
  const std::vector<std::string> upright = {"red", "green", "blue", "yellow"};
  ASSERT_EQ(quarters(pattern), upright);

  auto jpeg = pattern.jpegData(0.9);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  auto fromJpeg = Image::fromData(*jpeg, 2);
  ASSERT_TRUE(fromJpeg);
  EXPECT_EQ(fromJpeg->pixelWidth(), 64);
  EXPECT_EQ(fromJpeg->pixelHeight(), 48);
  EXPECT_EQ(fromJpeg->size(), (ui::Size{32, 24}));
  EXPECT_EQ(quarters(*fromJpeg), upright);

  auto png = pattern.pngData();
  ASSERT_TRUE(png);
  auto fromPng = Image::fromData(*png);
  ASSERT_TRUE(fromPng);
  EXPECT_EQ(quarters(*fromPng), upright);
  EXPECT_EQ(fromPng->pixelAt(0, 0), pattern.pixelAt(0, 0));
}

TEST(ImageTest, DataThatIsNoImageDecodesToNothing) {
  auto jpeg = *testPatternImage(16, 16).jpegData(0.8);
  const std::vector<Bytes> cases = {
      {},
      {'G', 'I', 'F', '8', '9', 'a'},
      Bytes(jpeg.begin(), jpeg.begin() + 20),  // a JPEG cut off inside its header
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(Image::fromData(cases[i])) << "case " << i;
  EXPECT_FALSE(Image().jpegData(0.9));
  EXPECT_TRUE(Image().isEmpty());
}

// A small file may claim a picture that takes gigabytes to decode: the header is read first, and a
// picture beyond what a camera takes is not decoded at all.
TEST(ImageTest, AJpegClaimingMorePixelsThanACameraTakesIsNotDecoded) {
  auto jpeg = *testPatternImage(16, 16).jpegData(0.8);
  auto claiming = [&](int width, int height) {
    Bytes bytes = jpeg;
    for (std::size_t at = 0; at + 8 < bytes.size(); ++at) {
      if (bytes[at] != 0xFF || bytes[at + 1] != 0xC0) continue;
      bytes[at + 5] = static_cast<std::uint8_t>(height >> 8);
      bytes[at + 6] = static_cast<std::uint8_t>(height & 0xFF);
      bytes[at + 7] = static_cast<std::uint8_t>(width >> 8);
      bytes[at + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return bytes;
    }
    ADD_FAILURE() << "no start-of-frame marker";
    return bytes;
  };
  const auto huge = claiming(8000, 7500);  // 60 megapixels
  EXPECT_EQ(Image::jpegPixelSize(huge), (std::pair{8000, 7500}));
  EXPECT_FALSE(Image::decodeJPEG(huge));
  EXPECT_FALSE(Image::fromData(huge));
  EXPECT_TRUE(Image::decodeJPEG(claiming(16, 16)));
}

// A progressive JPEG is decoded scan by scan, each over the whole picture: a file of a few megabytes in
// two thousand scans takes minutes. A picture in more scans than any encoder writes (about ten) is not
// decoded.
TEST(ImageTest, AJpegInMoreScansThanAnEncoderWritesIsNotDecoded) {
  const struct {
    int scans;
    bool decoded;
  } cases[] = {{1, true}, {11, true}, {64, true}, {65, false}, {704, false}};
  for (const auto& c : cases) {
    const auto jpeg = progressiveJPEGOfScans(c.scans);
    EXPECT_EQ(Image::isIntactJPEG(jpeg), c.decoded) << c.scans;
    EXPECT_EQ(Image::decodeJPEG(jpeg).has_value(), c.decoded) << c.scans;
    EXPECT_EQ(Image::fromData(jpeg).has_value(), c.decoded) << c.scans;
  }
}

TEST(ImageTest, OrientationsTurnAndMirrorThePixels) {
  const Image pattern = testPatternImage(40, 20);  // red, green / blue, yellow
  struct Case {
    ExifOrientation orientation;
    int width;
    std::vector<std::string> quarters;
  };
  const std::vector<Case> cases = {
      {ExifOrientation::up, 40, {"red", "green", "blue", "yellow"}},
      {ExifOrientation::upMirrored, 40, {"green", "red", "yellow", "blue"}},
      {ExifOrientation::down, 40, {"yellow", "blue", "green", "red"}},
      {ExifOrientation::downMirrored, 40, {"blue", "yellow", "red", "green"}},
      {ExifOrientation::leftMirrored, 20, {"red", "blue", "green", "yellow"}},  // transposed
      {ExifOrientation::right, 20, {"blue", "red", "yellow", "green"}},         // a quarter clockwise
      {ExifOrientation::rightMirrored, 20, {"yellow", "green", "blue", "red"}},
      {ExifOrientation::left, 20, {"green", "yellow", "red", "blue"}},  // a quarter anticlockwise
  };
  for (const auto& c : cases) {
    const Image turned = pattern.applyingOrientation(c.orientation);
    EXPECT_EQ(turned.pixelWidth(), c.width) << static_cast<int>(c.orientation);
    EXPECT_EQ(quarters(turned), c.quarters) << static_cast<int>(c.orientation);
  }
  EXPECT_EQ(quarters(pattern.mirroredHorizontally().mirroredHorizontally()), quarters(pattern));
  EXPECT_EQ(quarters(pattern), (std::vector<std::string>{"red", "green", "blue", "yellow"}));
}

TEST(ImageTest, ScaledToFitKeepsTheAspectAndNeverGrows) {
  const Image big = Image::filled(1000, 500, ui::Color::red());
  const Image small = big.scaledToFit(256);
  EXPECT_EQ(small.pixelWidth(), 256);
  EXPECT_EQ(small.pixelHeight(), 128);
  EXPECT_EQ(testing::colorName(small.pixelAt(100, 60)), "red");
  EXPECT_EQ(Image::filled(100, 50, ui::Color::red()).scaledToFit(256).pixelWidth(), 100);
}

// The pixels of an image, byte for byte.
std::vector<std::uint8_t> pixelBytes(const Image& image) {
  const Bitmap& bitmap = *image.bitmap();
  return {bitmap.data(), bitmap.data() + static_cast<std::size_t>(bitmap.stride()) * bitmap.height()};
}

// Scaling, writing PNG and drawing read a photo's pixels where they are, without a copy: every image
// sharing them still shows exactly what it showed.
TEST(ImageTest, ReadingAnImageToScaleWriteOrDrawItLeavesItsPixelsAsTheyWere) {
  const Image photo = testPatternImage(640, 480);
  const std::vector<std::uint8_t> before = pixelBytes(photo);
  const std::vector<std::pair<std::string, std::function<void()>>> readers = {
      {"scaled well", [&] { EXPECT_EQ(photo.scaledToFit(100).pixelWidth(), 100); }},
      {"scaled fast", [&] { EXPECT_EQ(photo.scaledToFit(400, Image::Scaling::fast).pixelWidth(), 400); }},
      {"as PNG", [&] { EXPECT_TRUE(photo.pngData()); }},
      {"drawn",
       [&] {
         ImageContext context(ui::Size{320, 240});
         context.drawImage(photo, ui::Rect(0, 0, 320, 240));
         EXPECT_EQ(quarters(std::move(context).takeImage()),
                   (std::vector<std::string>{"red", "green", "blue", "yellow"}));
       }},
  };
  for (const auto& [name, read] : readers) {
    read();
    EXPECT_EQ(pixelBytes(photo), before) << name;
  }
}

TEST(ImageTest, ImageViewsShowImagesByAddressWhileTheyLive) {
  std::string address;
  {
    const Image image = Image::filled(4, 4, ui::Color::blue());
    ui::ImageView view;
    view.setImage(image.content());
    address = image.content()->address();
    EXPECT_EQ(Image::fromContent(view.image())->pixelWidth(), 4);
    bool described = false;
    for (const auto& [name, value] : view.properties()) {
      if (name == "imageURL") described = std::get<std::string>(value) == address;
    }
    EXPECT_TRUE(described);
    EXPECT_TRUE(Bitmap::registered(address.substr(address.rfind('/') + 1)));
    EXPECT_EQ(Bitmap::registered(address.substr(address.rfind('/') + 1))->encodedForRenderer().contentType,
              "image/jpeg");
  }
  EXPECT_FALSE(Bitmap::registered(address.substr(address.rfind('/') + 1)));
}

class ImageContextTest : public ::testing::Test {
 protected:
  TextAttributes band{ui::Font{"Helvetica-Bold", 40, true}, ui::Color::white(), ui::Color::black()};
};

// The black band behind a text is exactly as wide as the measured text, wherever the text starts and at
// sizes between whole pixels per glyph (where rounded glyph positions would measure short).
TEST_F(ImageContextTest, TheBandIsAsWideAsTheMeasuredText) {
  const Image photo = Image::filled(600, 200, ui::Color::red());
  struct Case {
    std::string text;
    double size;
  };
  for (const auto& [text, size] : {Case{"T1_ASS  2_14DAA", 40}, Case{"<&> & <b>bold</b>", 40},
                                   Case{"T1_ASS  2_14DAA_05/03/2021_101(1)", 13.5},
                                   Case{"Illillillillillillillillillillillillill", 13.5}}) {
    TextAttributes band = this->band;
    band.font.size = size;
    const ui::Size measured = measureText(text, band);
    ASSERT_GT(measured.width, 0) << text << " at " << size;
    ImageContext context(photo.size());
    context.drawImage(photo, ui::Rect(0, 0, 600, 200));
    context.drawText(text, ui::Rect(50, 60, 600, 200), band);
    const Image drawn = context.makeImage();
    const int row = static_cast<int>(60 + measured.height / 2);
    // Just inside the band's ends it is black or white; just outside, the photo's red.
    EXPECT_NE(testing::colorName(drawn.pixelAt(51, row)), "red") << text << " at " << size;
    EXPECT_NE(testing::colorName(drawn.pixelAt(static_cast<int>(50 + measured.width) - 2, row)), "red")
        << text << " at " << size;
    EXPECT_EQ(testing::colorName(drawn.pixelAt(48, row)), "red") << text << " at " << size;
    EXPECT_EQ(testing::colorName(drawn.pixelAt(static_cast<int>(50 + measured.width) + 2, row)), "red")
        << text << " at " << size;
  }
}

// Glyphs are placed where the font puts them, not on whole pixels: a text's width grows in step with
// its size, so a size search over fractional sizes (the caption stamp's) sees the width it will draw.
TEST_F(ImageContextTest, TextIsMeasuredUnrounded) {
  const std::string text = "T1_ASS  2_14DAA_05/03/2021_101(1)";
  TextAttributes large = band;
  large.font.size = 100;
  const double atHundred = measureText(text, large).width;
  for (double size : {13.5, 9.75, 27.3}) {
    TextAttributes small = band;
    small.font.size = size;
    EXPECT_NEAR(measureText(text, small).width, atHundred * size / 100, 0.5) << size;
  }
}

TEST_F(ImageContextTest, TextIsPlainNeverMarkup) {
  // As markup "<b>x</b>" would be one bold x; as text it is eight characters.
  EXPECT_GT(measureText("<b>x</b>", band).width, 4 * measureText("x", band).width);
  EXPECT_GT(measureText("<&>", band).width, measureText("<>", band).width);
  EXPECT_EQ(measureText("", band), (ui::Size{0, 0}));
}

// A context that draws no more gives its pixels to the image instead of a copy: the same picture as
// makeImage's, at the same size and scale.
TEST_F(ImageContextTest, TakingTheImageGivesWhatMakingItGives) {
  ImageContext context(ui::Size{300, 100}, 2.0);
  context.drawImage(testPatternImage(600, 200), ui::Rect(0, 0, 300, 100));
  context.drawText("T1_ASS  2_14DAA", ui::Rect(10, 20, 280, 60), band);
  const Image made = context.makeImage();
  const Image taken = std::move(context).takeImage();
  EXPECT_EQ(taken.pixelWidth(), 600);
  EXPECT_EQ(taken.pixelHeight(), 200);
  EXPECT_EQ(taken.scale(), 2.0);
  EXPECT_EQ(pixelBytes(taken), pixelBytes(made));
}

TEST_F(ImageContextTest, OutputHasTheContextsSizeAndScale) {
  ImageContext context(ui::Size{30, 20}, 1.0);
  context.drawImage(Image::filled(90, 60, ui::Color::green(), 3), ui::Rect(0, 0, 30, 20));
  const Image drawn = context.makeImage();
  EXPECT_EQ(drawn.pixelWidth(), 30);
  EXPECT_EQ(drawn.pixelHeight(), 20);
  EXPECT_EQ(drawn.scale(), 1.0);
  EXPECT_EQ(testing::colorName(drawn.pixelAt(15, 10)), "green");
}

}  // namespace
}  // namespace platform::media
