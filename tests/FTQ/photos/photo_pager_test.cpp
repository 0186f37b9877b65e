// The full-screen pager: opened from the album at the tapped photo, paging endlessly both ways, each page
// loading its own photo at full size, zoom undone when a page leaves, and a pager given nothing to show.

#include <gtest/gtest.h>

#include "FTQ/shell/SpeechWords.h"
#include "album_fixture.h"
#include "platform/ui/scroll_view.h"

namespace ftq::testing {
namespace {

using platform::ui::kSwipeLeft;
using platform::ui::kSwipeRight;
using platform::ui::SwipeDirection;

class PagerTest : public AlbumTest {
 protected:
  // The album with `count` photos, and the pager opened from it by a tap on `item`.
  PhotoPresentorVC* openPagerAt(int count, int item) {
    seedAlbum(count);
    openAlbum();
    tapPhoto(item);
    return driver.visibleAs<PhotoPresentorVC>();
  }

  PhotoPageVC* pages() const {
    auto* pager = driver.visibleAs<PhotoPresentorVC>();
    if (pager == nullptr || pager->children().empty()) return nullptr;
    return dynamic_cast<PhotoPageVC*>(pager->children().front().get());
  }
  PhotoVC* page() const {
    auto* controller = pages();
    if (controller == nullptr || controller->viewControllers().empty()) return nullptr;
    return dynamic_cast<PhotoVC*>(controller->viewControllers().front().get());
  }
  std::optional<int> shownIndex() const { return page() ? page()->index : std::nullopt; }

  void swipe(SwipeDirection direction) {
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(driver.swipe(page()->view(), direction));
    drain();
  }

  // The pager pushed by hand with what it is given.
  void pushPager(std::vector<media::Asset> assets, std::optional<int> index) {
    auto pager = std::static_pointer_cast<PhotoPresentorVC>(
        storyboard()->instantiateViewController("PhotoPresentorVC"));
    pager->assets = std::move(assets);
    pager->index = index;
    navigation->pushViewController(pager, false);
    drain();
  }
};

TEST_F(PagerTest, StartsOnTheTappedPhotoAndWrapsAroundBothWays) {
  ASSERT_NE(openPagerAt(3, 1), nullptr);
  ASSERT_NE(pages(), nullptr);
  EXPECT_EQ(pages()->assets, albumPhotos());
  EXPECT_EQ(shownIndex(), 1);
  const std::vector<std::pair<SwipeDirection, int>> steps = {{kSwipeLeft, 2},  {kSwipeLeft, 0},
                                                             {kSwipeRight, 2}, {kSwipeRight, 1},
                                                             {kSwipeRight, 0}, {kSwipeRight, 2}};
  for (const auto& [direction, expected] : steps) {
    swipe(direction);
    EXPECT_EQ(shownIndex(), expected);
    // Every page shows its own photo at full size.
    auto image = media::Image::fromContent(page()->uiImageView.lock()->image());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), albumPhotos()[static_cast<std::size_t>(expected)].pixelWidth);
  }
}

TEST_F(PagerTest, WithOnePhotoEverySwipeShowsItOnANewPage) {
  openPagerAt(1, 0);
  for (auto direction : {kSwipeLeft, kSwipeRight}) {
    const PhotoVC* before = page();
    swipe(direction);
    EXPECT_NE(page(), before);
    EXPECT_EQ(shownIndex(), 0);
  }
}

TEST_F(PagerTest, APageLeavingTheScreenIsUnzoomed) {
  openPagerAt(2, 0);
  auto zoomed = std::static_pointer_cast<PhotoVC>(pages()->viewControllers().front());
  auto scroll = zoomed->uiScrollview.lock();
  scroll->setZoomScale(2.5);
  EXPECT_EQ(scroll->zoomScale(), 2.5);
  swipe(kSwipeLeft);
  EXPECT_EQ(scroll->zoomScale(), 1.0);
}

TEST_F(PagerTest, ALateImageForAPageThatIsGoneIsDropped) {
  seedAlbum(3);
  openAlbum();
  ASSERT_TRUE(driver.selectItem(grid(), {0, 0}));
  driver.settle();
  // The first page's images are still on their way when it is turned away and let go of.
  std::weak_ptr<platform::ui::ViewController> first = pages()->viewControllers().front();
  ASSERT_TRUE(driver.swipe(page()->view(), kSwipeLeft));
  EXPECT_TRUE(first.expired());
  drain();
  EXPECT_EQ(shownIndex(), 1);
  EXPECT_TRUE(page()->uiImageView.lock()->image());
}

TEST_F(PagerTest, APagerWithoutPhotosOrIndexShowsWhatItCanAndGoesBack) {
  seedAlbum(3);
  openAlbum();
  const auto photos = albumPhotos();
  struct Case {
    const char* name;
    std::vector<media::Asset> assets;
    std::optional<int> index;
    std::optional<int> shown;
  };
  const std::vector<Case> cases = {
      {"no photos", {}, 0, std::nullopt},    {"no photos, no index", {}, std::nullopt, std::nullopt},
      {"no index", photos, std::nullopt, 0}, {"index past the end", photos, 7, 2},
      {"negative index", photos, -1, 0},
  };
  for (const auto& c : cases) {
    pushPager(c.assets, c.index);
    ASSERT_NE(pages(), nullptr) << c.name;
    EXPECT_EQ(shownIndex(), c.shown) << c.name;
    // Swipes on an empty pager find no page to turn to.
    swipe(kSwipeLeft);
    EXPECT_EQ(shownIndex(), c.shown ? std::optional((*c.shown + 1) % 3) : std::nullopt) << c.name;
    tapButton("backButton");
    EXPECT_EQ(driver.visibleViewController(), album.get()) << c.name;
  }
}

TEST_F(PagerTest, BackSpokenOrTappedReturnsToTheAlbum) {
  openPagerAt(2, 1);
  auto* pager = driver.visibleAs<PhotoPresentorVC>();
  EXPECT_FALSE(sharedSpeechController().isNew);
  EXPECT_EQ(pager->uiBackBtn.lock()->layer().borderWidth, 2.0);
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  EXPECT_TRUE(pager->speechRecognized(speechWord(*keys, "back"), ""));
  drain();
  EXPECT_EQ(driver.visibleViewController(), album.get());
  EXPECT_TRUE(sharedSpeechController().isNew);
}

}  // namespace
}  // namespace ftq::testing
