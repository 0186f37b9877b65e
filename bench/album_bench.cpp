// What a person waits for when the album opens: from the push of the album screen until its grid of 24
// camera photos (4032 × 3024, the camera's best still size) is laid out with every thumbnail in place,
// on a phone and on a tablet. Figures only; nothing is asserted. The screen should open within 100 ms.
//
// The photos are saved once per device, as the camera's photos are, before the timing starts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/photos/AlbumPreviewVC.h"
#include "platform/foundation/date.h"
#include "platform/foundation/device_profile.h"
#include "platform/media/generated_photos.h"
#include "platform/media/photo_library.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"

namespace {

namespace media = platform::media;
namespace ui = platform::ui;

constexpr int kPhotos = 24;
constexpr int kCameraWidth = 4032;
constexpr int kCameraHeight = 3024;

// A fresh container on the given device with the album holding the camera's photos.
struct AlbumWorld {
  explicit AlbumWorld(bool tablet) {
    auto profile = platform::DeviceProfile::forTestContainer();
    profile.idiom = tablet ? "pad" : "phone";
    platform::DeviceProfile::setForTesting(profile);
    ftq::registerApplicationClasses();
    ui::Application::shared().reset();
    ftq::AppDelegate::setShared(&delegate);
    std::vector<std::pair<media::Image, platform::Date>> photos;
    const double now = platform::Date::now().secondsSince1970;
    for (int number = 1; number <= kPhotos; ++number) {
      photos.emplace_back(media::generatedPhoto(number, kCameraWidth, kCameraHeight),
                          platform::Date{now - 60.0 * (kPhotos - number)});
    }
    if (!media::PhotoLibrary::shared().addPhotosAsSystem(ftq::AlbumPreviewVC::kAlbumTitle, photos))
      throw std::runtime_error("the photos could not be saved");
    storyboard = ui::Storyboard::load(tablet ? "iPad" : "Main");
    navigation = std::make_shared<ui::NavigationController>();
    navigation->setViewControllers({std::make_shared<ui::ViewController>()}, false);
    driver.show(navigation);
    driver.settle();
  }
  ~AlbumWorld() {
    ui::Application::shared().reset();
    ftq::AppDelegate::setShared(nullptr);
  }

  FreshContainer container;
  ftq::AppDelegate delegate;
  ui::TestDriver driver;
  std::shared_ptr<ui::Storyboard> storyboard;
  std::shared_ptr<ui::NavigationController> navigation;
};

void BM_AlbumOpensWith24CameraPhotos(benchmark::State& state) {
  AlbumWorld world(state.range(0) == 1);
  std::size_t shown = 0;
  for (auto _ : state) {
    auto album = std::static_pointer_cast<ftq::AlbumPreviewVC>(
        world.storyboard->instantiateViewController("AlbumPreviewVC"));
    const auto start = std::chrono::steady_clock::now();
    world.navigation->pushViewController(album, false);
    world.driver.settle();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    shown = album->images.size();
    world.navigation->popViewController(false);
    world.driver.settle();
  }
  if (shown != kPhotos) state.SkipWithError("the album did not show every photo");
  state.SetLabel(state.range(0) == 1 ? "tablet" : "phone");
}
BENCHMARK(BM_AlbumOpensWith24CameraPhotos)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
