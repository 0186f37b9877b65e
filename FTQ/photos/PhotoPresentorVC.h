#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/media/photo_library.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/page_view_controller.h"
#include "platform/ui/scroll_view.h"

namespace ftq {

// One page of the pager: a photo of the album at full size in a scroll view that zooms it.
class PhotoVC : public platform::ui::ViewController, public platform::ui::ScrollViewDelegate {
 public:
  static constexpr const char* kStoryboard = "Main";
  static constexpr const char* kIdentifier = "PhotoView";

  static void registerClass();

  std::weak_ptr<platform::ui::ScrollView> uiScrollview;
  std::weak_ptr<platform::ui::ImageView> uiImageView;
  // The whole list, and which entry this page shows.
  std::vector<platform::media::Asset> assets;
  std::optional<int> index;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  platform::ui::View* viewForZooming(platform::ui::ScrollView& scrollView) override;
};

// The page controller of the pager: one PhotoVC per shown photo, endlessly in both directions (after
// the last photo comes the first).
class PhotoPageVC : public platform::ui::PageViewController,
                    public platform::ui::PageViewControllerDataSource {
 public:
  static void registerClass();

  std::vector<platform::media::Asset> assets;
  std::optional<int> index;

  void viewWillAppear(bool animated) override;
  std::shared_ptr<platform::ui::ViewController> viewControllerBefore(
      platform::ui::PageViewController& pages, platform::ui::ViewController& page) override;
  std::shared_ptr<platform::ui::ViewController> viewControllerAfter(
      platform::ui::PageViewController& pages, platform::ui::ViewController& page) override;

  // A page for entry `index` of the assets, from the storyboard "Main".
  std::shared_ptr<PhotoVC> makePage(std::optional<int> pageIndex) const;
};

// The full-screen pager with its back button; the page controller is embedded by its scene and gets the
// assets and the first index when the view loads.
class PhotoPresentorVC : public ScreenBase, public SpeechControllerDelegate {
 public:
  static void registerClass();

  std::vector<platform::media::Asset> assets;
  std::optional<int> index;
  std::weak_ptr<platform::ui::Button> uiBackBtn;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void clickBack(platform::ui::Object* sender);

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}
};

}  // namespace ftq
