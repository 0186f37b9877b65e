// What a person waits for when the album opens: from the push of the album screen until its grid of 24
// camera photos (4032 × 3024, the camera's best still size) is laid out with every thumbnail in place,
// on a phone and on a tablet. Figures only; nothing is asserted. The screen should open within 100 ms.
//
// Two figures per device, each a new album screen per round:
// - "first": the first opening since the application started. Nothing is kept from an earlier opening,
//   so every thumbnail is read, decoded and scaled to the cell.
// - "later": an opening after the album was open once: the thumbnails scaled then are kept (bounded in
//   memory) and shown again, unless a photo's file changed since.
// Floor of both: the thumbnails the grid shows (the library's, one file each) read and decoded plainly
// with libjpeg-turbo at their stored size, in this process. Floor and opening alternate round by round
// (floor_timing.h); x_floor is the opening's median CPU time over the floor's.
//
// The photos are saved once per device, as the camera's photos are, before the timing starts.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/photos/AlbumPreviewVC.h"
#include "floor_timing.h"
#include "platform/foundation/date.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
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

// The library's thumbnail files, one for each photo of the album.
std::vector<std::filesystem::path> thumbnailFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(media::PhotoLibrary::shared().folder() / "Thumbnails"))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Each file read and decoded by libjpeg-turbo into pixels of the layout the application draws (B, G, R, A).
void decodePlainly(const std::vector<std::filesystem::path>& files) {
  tjhandle decoder = tjInitDecompress();
  for (const auto& file : files) {
    const auto bytes = platform::readFile(file).value();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    const auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colorspace) != 0)
      throw std::runtime_error("a thumbnail does not decode");
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    if (tjDecompress2(decoder, data, size, pixels.data(), width, 0, height, TJPF_BGRA, 0) != 0)
      throw std::runtime_error("a thumbnail does not decode");
    benchmark::DoNotOptimize(pixels.data());
  }
  tjDestroy(decoder);
}

// Pushes a new album screen, waits until it is laid out and pops it again; what the push and layout cost,
// and how many photos the screen held.
std::pair<floor_timing::Spent, std::size_t> openAlbum(AlbumWorld& world) {
  auto album = std::static_pointer_cast<ftq::AlbumPreviewVC>(
      world.storyboard->instantiateViewController("AlbumPreviewVC"));
  const auto opening = floor_timing::spentOn([&] {
    world.navigation->pushViewController(album, false);
    world.driver.settle();
  });
  const std::size_t shown = album->images.size();
  world.navigation->popViewController(false);
  world.driver.settle();
  return {opening, shown};
}

// Arguments: the device (0 phone, 1 tablet) and the opening (0 the first, 1 a later one).
void BM_AlbumOpensWith24CameraPhotos(benchmark::State& state) {
  const bool tablet = state.range(0) == 1;
  const bool later = state.range(1) == 1;
  AlbumWorld world(tablet);
  const auto thumbnails = thumbnailFiles();
  if (thumbnails.size() != kPhotos) state.SkipWithError("the library does not hold a thumbnail per photo");
  ftq::AlbumPreviewVC::forgetKeptThumbnails();
  if (later) openAlbum(world);
  floor_timing::Comparison comparison;
  std::size_t shown = 0;
  for (auto _ : state) {
    const auto floor = floor_timing::spentOn([&] { decodePlainly(thumbnails); });
    if (!later) ftq::AlbumPreviewVC::forgetKeptThumbnails();
    const auto [opening, photos] = openAlbum(world);
    state.SetIterationTime(opening.wall);
    comparison.add(opening, floor);
    shown = photos;
  }
  if (shown != kPhotos) state.SkipWithError("the album did not show every photo");
  comparison.report(state);
  state.SetLabel(std::string(tablet ? "tablet" : "phone") + (later ? ", later opening" : ", first opening"));
}
BENCHMARK(BM_AlbumOpensWith24CameraPhotos)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
