// The caption stamp: the font size search, the line's geometry, the band, logo and credit on the photo.

#include <gtest/gtest.h>

#include <cmath>

#include "FTQ/photos/WaterMarkManager.h"
#include "platform/media/image_context.h"
#include "support/fresh_container.h"

namespace ftq {
namespace {

namespace media = platform::media;
using platform::ui::Color;
using platform::ui::Rect;

media::TextAttributes band(double size) {
  return {platform::ui::Font{WaterMarkManager::kFontName, size, true}, Color::white(), Color::black()};
}

double widthAt(const std::string& text, double size) {
  return media::measureText(text, band(size)).width;
}

// A photo width W for which the text at 100 points is exactly 0.6 × W wide.
double widthMakingTextExactlySixTenths(const std::string& text) {
  const double measured = widthAt(text, 100);
  double width = measured / 0.6;
  for (int step = 0; step < 8 && 0.6 * width != measured; ++step)
    width = std::nextafter(width, 0.6 * width < measured ? INFINITY : 0.0);
  return width;
}

bool isBlack(Color c) {
  return c.r < 0.2 && c.g < 0.2 && c.b < 0.2;
}
bool isGreen(Color c) {
  return c.r < 0.2 && c.g > 0.8 && c.b < 0.2;
}

class WaterMarkTest : public ::testing::Test {
 protected:
  FreshContainer container;  // the bundle as shipped, with the logo
  WaterMarkManager& stamp = WaterMarkManager::shared();
};

TEST_F(WaterMarkTest, TheFontShrinksUntilTheTextIsNarrowerThanSixTenthsOfThePhoto) {
  const std::string caption = "T1_ASS  2_14DAA_05/03/2021_101(1)";
  const double exact = widthMakingTextExactlySixTenths(caption);
  ASSERT_EQ(0.6 * exact, widthAt(caption, 100));
  struct Case {
    std::string text;
    double photoWidth;
    double expectedSize;
  };
  const std::vector<Case> cases = {
      {caption, exact, 95},              // exactly 0.6 W is not narrower: one step
      {caption, exact * 1.01, 100},      // narrower at once
      {"", 100, 100},                    // nothing to fit
      {std::string(400, 'W'), 640, -1},  // a long text: many steps, however small
  };
  for (const auto& c : cases) {
    const CaptionLine line = stamp.layOut(c.text, {c.photoWidth, 480}, 150);
    if (c.expectedSize > 0) {
      EXPECT_DOUBLE_EQ(line.fontSize, c.expectedSize) << c.text.size();
    } else {
      const double steps = std::round(std::log(line.fontSize / 100) / std::log(0.95));
      EXPECT_GT(steps, 30);
      EXPECT_DOUBLE_EQ(line.fontSize, 100 * std::pow(0.95, steps));
      EXPECT_LT(line.textWidth, 0.6 * c.photoWidth);
      EXPECT_GE(widthAt(c.text, line.fontSize / 0.95), 0.6 * c.photoWidth);
    }
  }
}

TEST_F(WaterMarkTest, TheLineIsCentredWithLogoAndCreditWhereTheyBelong) {
  for (const std::string& text : {std::string("T1_T13_05/03/2021_4(2)"), std::string()}) {
    const double W = 3024;
    const CaptionLine line = stamp.layOut(text, {W, 4032}, 4032 - 150);
    const double s = line.fontSize;
    const double w = line.textWidth;
    const double x0 = W / 2 - (w + line.creditWidth + 2 * s + 0.03 * W) / 2;
    EXPECT_DOUBLE_EQ(line.textOrigin.x, x0) << text;
    EXPECT_DOUBLE_EQ(line.textOrigin.y, 3882);
    EXPECT_DOUBLE_EQ(line.logo.x(), x0 + w + 0.03 * W - s / 2 - 2);
    EXPECT_DOUBLE_EQ(line.logo.y(), 3882 - s / 2 + 5);  // s / 2 − 5 above the line
    EXPECT_DOUBLE_EQ(line.logo.width(), 2 * s);
    EXPECT_DOUBLE_EQ(line.creditOrigin.x, x0 + w + 0.03 * W + 1.5 * s + 9);  // 11 right of the logo
    EXPECT_DOUBLE_EQ(line.creditOrigin.y, 3882);
  }
  EXPECT_DOUBLE_EQ(stamp.layOut("", {3024, 4032}, 0).textWidth, 0);
}

TEST_F(WaterMarkTest, TheBandCarriesTheTextAtTheGivenHeight) {
  // Wide enough that the whole line stands inside the photo.
  const media::Image photo = media::Image::filled(3000, 900, Color::green());
  struct Case {
    std::string text;
    double fromBottom;
  };
  for (const Case& c : {Case{"T1_ASS  2_14DAA_05/03/2021_101(1)", 330}, Case{"<&> literal", 150}}) {
    const double y = 900 - c.fromBottom;
    const media::Image stamped = stamp.addWatermark(c.text, photo, y, std::nullopt);
    const CaptionLine line = stamp.layOut(c.text, photo.size(), y);
    // "<&>" is three characters, not markup: the band is as wide as the text measured as plain text.
    EXPECT_DOUBLE_EQ(line.textWidth, widthAt(c.text, line.fontSize)) << c.text;
    const int bandLeft = static_cast<int>(std::ceil(line.textOrigin.x));
    const int bandRight = static_cast<int>(line.textOrigin.x + line.textWidth);
    const int row = static_cast<int>(y + 3);
    EXPECT_TRUE(isBlack(stamped.pixelAt(bandLeft + 1, row))) << c.text;
    EXPECT_TRUE(isBlack(stamped.pixelAt(bandRight - 1, row))) << c.text;
    EXPECT_TRUE(isGreen(stamped.pixelAt(bandLeft - 3, row))) << c.text;
    EXPECT_TRUE(isGreen(stamped.pixelAt(bandLeft + 10, static_cast<int>(y) - 3)))
        << c.text;  // above the line
  }
}

TEST_F(WaterMarkTest, AMissingLogoLeavesOnlyTheLogoOut) {
  const media::Image photo = media::Image::filled(1200, 900, Color::green());
  const auto logo = media::Image::named(WaterMarkManager::kLogoName);
  ASSERT_TRUE(logo);
  const std::string text = "T1_T13";
  const CaptionLine line = stamp.layOut(text, photo.size(), 600);
  const media::Image withLogo = stamp.addWatermark(text, photo, 600, logo);
  const media::Image without = stamp.addWatermark(text, photo, 600, std::nullopt);
  const int logoX = static_cast<int>(line.logo.midX());
  const int logoY = static_cast<int>(line.logo.midY());
  EXPECT_FALSE(isGreen(withLogo.pixelAt(logoX, logoY)) && isGreen(withLogo.pixelAt(logoX - 5, logoY + 5)) &&
               isGreen(withLogo.pixelAt(logoX + 5, logoY - 5)));
  EXPECT_TRUE(isGreen(without.pixelAt(logoX, logoY)));
  // Text and credit stay where they are: everything outside the logo square is the same.
  const int creditX = static_cast<int>(line.creditOrigin.x) + 2;
  const int creditRow = static_cast<int>(line.creditOrigin.y + line.fontSize / 2);
  for (int x = creditX; x < creditX + 40; ++x)
    EXPECT_EQ(withLogo.pixelAt(x, creditRow), without.pixelAt(x, creditRow)) << x;
}

TEST_F(WaterMarkTest, TheLogoKeepsItsOwnAspectInsideItsSquare) {
  const media::Image photo = media::Image::filled(1200, 900, Color::green());
  const auto logo = media::Image::named(WaterMarkManager::kLogoName);
  ASSERT_TRUE(logo);
  ASSERT_EQ(logo->size().width, 2 * logo->size().height);  // the shipped logo is twice as wide as tall
  const CaptionLine line = stamp.layOut("T1_T13", photo.size(), 600);
  const media::Image stamped = stamp.addWatermark("T1_T13", photo, 600, logo);
  const Rect square = line.logo;
  const int middleX = static_cast<int>(square.midX());
  // As wide as the square, half as tall, centred: the photo shows above and below it.
  EXPECT_TRUE(isGreen(stamped.pixelAt(middleX, static_cast<int>(square.y() + square.height() * 0.2))));
  EXPECT_TRUE(isGreen(stamped.pixelAt(middleX, static_cast<int>(square.y() + square.height() * 0.8))));
  for (double across : {0.1, 0.5, 0.9}) {
    EXPECT_FALSE(isGreen(stamped.pixelAt(static_cast<int>(square.x() + square.width() * across),
                                         static_cast<int>(square.midY()))))
        << across;
  }
}

TEST_F(WaterMarkTest, TheResultHasThePhotosSizeAtScaleOneAndAnEmptyPhotoComesBackUnstamped) {
  const media::Image retina = media::Image::filled(600, 400, Color::green(), 2.0);
  const media::Image stamped = stamp.addWatermark("T1", retina, 50);
  EXPECT_EQ(stamped.size(), retina.size());
  EXPECT_EQ(stamped.scale(), 1.0);
  EXPECT_EQ(stamped.pixelWidth(), 300);
  EXPECT_TRUE(isGreen(retina.pixelAt(300, 210)));  // the photo passed in is untouched

  const media::Image empty;
  EXPECT_TRUE(stamp.addWatermark("T1_ASS  2_14DAA", empty, -150).isEmpty());
  const media::Image flat = media::Image::filled(0, 0, Color::green());
  EXPECT_EQ(stamp.addWatermark("T1", flat, -330).bitmap(), flat.bitmap());
}

}  // namespace
}  // namespace ftq
