/*
 * Shows album photos in a swipeable, zoomable pager. PhotoPresentorVC is given the assets and a
 * starting index, and at load copies them into the PhotoPageVC that its scene embeds as first
 * child. PhotoPageVC, its own data source, builds a PhotoVC from the storyboard for each page,
 * with the whole list and that page's index, wrapping from last to first and back. Each PhotoVC
 * asks for its asset's image at pixel size and resets its zoom when it goes. Back, by button or by
 * the spoken word, leaves the screen.
 */
#include "FTQ/photos/PhotoPresentorVC.h"

#include <algorithm>

#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/text.h"
#include "platform/media/image_manager.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ftq {

namespace media = platform::media;
namespace ui = platform::ui;
using ui::Object;

// PhotoVC

void PhotoVC::registerClass() {
  ui::registerClass<PhotoVC>("PhotoVC", "ViewController")
      .outlet("uiScrollview", &PhotoVC::uiScrollview)
      .outlet("uiImageView", &PhotoVC::uiImageView);
}

void PhotoVC::viewDidLoad() {
  ViewController::viewDidLoad();
  // With no index, or one outside the list (any index when the list is empty), the page stays
  // blank.
  if (!index || *index < 0 || *index >= static_cast<int>(assets.size())) return;
  const media::Asset& asset = assets[static_cast<std::size_t>(*index)];
  std::weak_ptr<Object> weakSelf = weak_from_this();
  // Asynchronous: a quick image may come first, then the full one; each replaces the one shown. A page
  // turned away before its image arrives lets it go.
  media::ImageManager::defaultManager().requestImage(
      asset, {static_cast<double>(asset.pixelWidth), static_cast<double>(asset.pixelHeight)},
      media::ImageContentMode::aspectFill, std::nullopt,
      [weakSelf](std::optional<media::Image> image, const media::ImageResultInfo&) {
        auto self = std::static_pointer_cast<PhotoVC>(weakSelf.lock());
        // A page already released, or a delivery without an image, changes nothing; an image shown
        // earlier stays.
        if (!self || !image) return;
        if (auto imageView = self->uiImageView.lock()) imageView->setImage(image->content());
      });
}

void PhotoVC::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // The zoom goes back to 1, so the page is at normal scale if it is shown again.
  if (auto scroll = uiScrollview.lock()) scroll->setZoomScale(1.0);
}

// Pinch zoom scales the image view; when it is gone, null is returned and nothing zooms.
ui::View* PhotoVC::viewForZooming(ui::ScrollView&) {
  return uiImageView.lock().get();
}

// PhotoPageVC

void PhotoPageVC::registerClass() {
  ui::registerClass<PhotoPageVC>("PhotoPageVC", "PageViewController");
}

std::shared_ptr<PhotoVC> PhotoPageVC::makePage(std::optional<int> pageIndex) const {
  auto page = std::dynamic_pointer_cast<PhotoVC>(
      ui::Storyboard::load(PhotoVC::kStoryboard)->instantiateViewController(PhotoVC::kIdentifier));
  // A scene of another class gives nullptr, so the data source offers no neighbour.
  if (!page) return nullptr;
  page->assets = assets;
  page->index = pageIndex;
  return page;
}

void PhotoPageVC::viewWillAppear(bool animated) {
  PageViewController::viewWillAppear(animated);
  setDataSource(sharedAs<PhotoPageVC>());
  // Without photos the pager shows an empty page (Back still works); an index outside the photos, or
  // none, is held to the nearest photo.
  std::optional<int> first;
  // For example, with 5 photos an index of 7 gives page 4, -2 gives 0, and no index gives 0.
  if (!assets.empty()) first = std::clamp(index.value_or(0), 0, static_cast<int>(assets.size()) - 1);
  // With no photos `first` stays empty, so the single page has no index and its viewDidLoad leaves
  // it blank.
  setViewControllers({makePage(first)}, NavigationDirection::forward, false);
}

std::shared_ptr<ui::ViewController> PhotoPageVC::viewControllerBefore(ui::PageViewController&,
                                                                      ui::ViewController& page) {
  auto* photo = dynamic_cast<PhotoVC*>(&page);
  // A page without an index (the empty page) has no neighbours, so swiping stops there.
  if (photo == nullptr || !photo->index || assets.empty()) return nullptr;
  const int before = *photo->index - 1;
  // This wraps: before page 0 of 5 comes page 4.
  return makePage(before >= 0 ? before : static_cast<int>(assets.size()) - 1);
}

std::shared_ptr<ui::ViewController> PhotoPageVC::viewControllerAfter(ui::PageViewController&,
                                                                     ui::ViewController& page) {
  auto* photo = dynamic_cast<PhotoVC*>(&page);
  if (photo == nullptr || !photo->index || assets.empty()) return nullptr;
  const int after = *photo->index + 1;
  // This wraps: after page 4 of 5 comes page 0.
  return makePage(after < static_cast<int>(assets.size()) ? after : 0);
}

// PhotoPresentorVC

void PhotoPresentorVC::registerClass() {
  PhotoVC::registerClass();
  PhotoPageVC::registerClass();
  ui::registerClass<PhotoPresentorVC>("PhotoPresentorVC", "ScreenBase")
      .outlet("uiBackBtn", &PhotoPresentorVC::uiBackBtn)
      .action("clickBack:", &PhotoPresentorVC::clickBack);
}

void PhotoPresentorVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  if (children().empty()) return;
  // The pager reads index and assets in its viewWillAppear, so they are handed over here at load.
  // A first child of another class gets nothing.
  if (auto* pages = dynamic_cast<PhotoPageVC*>(children().front().get())) {
    pages->index = index;
    pages->assets = assets;
  }
}

void PhotoPresentorVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  if (auto back = uiBackBtn.lock()) {
    back->layer().borderColor = ui::Color::white();
    back->layer().borderWidth = 2.0;
  }
  // Nothing runs after an accepted command, which matches the empty handleVoiceCommand.
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void PhotoPresentorVC::clickBack(Object*) {
  leaveScreen(*this);
}

bool PhotoPresentorVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  // Only "back" is acted on and reported as handled; any other recognized word goes to
  // switchVoiceGate and is reported unhandled.
  if (heard->is("back")) {
    clickBack(nullptr);
    return true;
  }
  switchVoiceGate(*heard);
  return false;
}

}  // namespace ftq
