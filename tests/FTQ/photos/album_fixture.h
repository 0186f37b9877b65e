/*
 * A test fixture built on PhotosTest that drives the album screen. It seeds generated photos into
 * the shared photo library, then pushes the album controller over a plain root screen in a fresh
 * navigation stack. It then reads the album's grid and drives taps through the test driver. Each
 * tap helper drains the queues afterwards, so assertions see the settled screen. Call openAlbum
 * before any grid helper, since those dereference album.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/photos/AlbumPreviewVC.h"
#include "FTQ/photos/PhotoPresentorVC.h"
#include "photos_fixture.h"
#include "platform/foundation/console.h"
#include "platform/media/generated_photos.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/collection_view.h"

namespace ftq::testing {

// The album browser over the home screen's place in a navigation stack, with the album "FTQ" holding
// generated photos (photo n is the n-th oldest).
class AlbumTest : public PhotosTest {
 protected:
  AlbumTest() { platform::telemetry::AnalyticsClient::resetForTesting(); }

  // `count` photos in the album, the newest made now.
  void seedAlbum(int count, const std::string& title = AlbumPreviewVC::kAlbumTitle) {
    // ASSERT_TRUE in a void helper ends only this helper on failure; the calling test keeps
    // running unless it checks for fatal failures.
    ASSERT_TRUE(
        media::addGeneratedPhotos(media::PhotoLibrary::shared(), title, count, platform::Date::now()));
  }

  std::shared_ptr<AlbumPreviewVC> openAlbum() {
    navigation = std::make_shared<platform::ui::NavigationController>();
    // The plain root screen gives the album a screen beneath it, so a back tap has somewhere to
    // return to.
    navigation->setViewControllers({std::make_shared<platform::ui::ViewController>()}, false);
    driver.show(navigation);
    album =
        std::static_pointer_cast<AlbumPreviewVC>(storyboard()->instantiateViewController("AlbumPreviewVC"));
    navigation->pushViewController(album, false);
    // Draining here lets the push finish and the grid load its cells before any item count or cell
    // is read.
    drain();
    return album;
  }

  platform::ui::CollectionView& grid() const { return *album->uiCollectionView.lock(); }
  int itemsShown() const { return grid().numberOfItems(0); }
  // Returns null when the item is off screen or its cell is not the album's custom cell type.
  CustomAlbumCollectionViewCell* cell(int item) const {
    return dynamic_cast<CustomAlbumCollectionViewCell*>(grid().visibleCell({0, item}));
  }
  std::string numberShown(int item) const {
    auto* shown = cell(item);
    auto label = shown ? shown->uiAssessmentSequenceLabel.lock() : nullptr;
    // An empty string stands for both a missing cell and a missing label.
    return label ? label->text() : "";
  }

  void tapButton(const std::string& identifier) {
    ASSERT_TRUE(driver.tap(identifier)) << identifier;
    drain();
  }
  void tapPhoto(int item) {
    ASSERT_TRUE(driver.selectItem(grid(), {0, item})) << item;
    drain();
  }
  void selectModeMarking(const std::vector<int>& items) {
    // Select mode is entered first, so the following taps mark photos instead of opening them.
    tapButton("selectButton");
    for (int item : items) tapPhoto(item);
  }

  static std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (const auto& event : platform::telemetry::AnalyticsClient::loggedEvents())
      names.push_back(event.name);
    return names;
  }

  static void useMailAccount(bool present) {
    auto profile = platform::DeviceProfile::current();
    profile.mailAccount =
        present ? std::optional(platform::MailAccount{"field.tester@example.org"}) : std::nullopt;
    platform::DeviceProfile::setForTesting(profile);
  }

  int promptsShown() const {
    int count = 0;
    // Only direct subviews of the key window are counted, matched by their accessibility
    // identifier.
    for (const auto& view : platform::ui::Application::shared().keyWindow().subviews())
      if (view->accessibilityIdentifier() == "systemPrompt") ++count;
    return count;
  }

  std::shared_ptr<AlbumPreviewVC> album;
};

}  // namespace ftq::testing
