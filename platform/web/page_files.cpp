// The page's own files, and the images its screens show.
//
//   GET  /, /dev, /NAME         the page, the list of the storyboards' scenes, the page's other files
//   GET  /redirect[/...]        the page, opened by a sign-in provider's way back (see sign_in_feature.cpp)
//   GET  /leaflet/NAME          the map library the page draws tiles with
//   GET  /images/NAME           an image resource of the bundle (images only: no other file of the bundle)
//   GET  /memory-images/NAME    an image in memory that an image view shows, by the unguessable name the
//                               screen gives (JPEG, or PNG when it has transparency)

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <iterator>
#include <map>
#include <string_view>

#include "platform/foundation/bundle.h"
#include "platform/media/image.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"
#include "platform/web/web_assets.h"

namespace platform::web {
namespace {

constexpr const char* kLeafletDirectory = "/usr/share/javascript/leaflet";

// The formats of the images the screens name, by file extension: the only files /images/ serves (the
// bundle beside them holds the Info values, whose secrets no page may read).
struct ImageFormat {
  std::string_view extension;
  std::string_view contentType;
};
constexpr ImageFormat kImageFormats[] = {{".png", "image/png"},     {".jpg", "image/jpeg"},
                                         {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
                                         {".svg", "image/svg+xml"}, {".pdf", "application/pdf"}};

const ImageFormat* imageFormatOf(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  for (const auto& format : kImageFormats) {
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

// The bundle's images by file name, found once before the host serves: a request for one is a look-up in
// memory on the server's thread, with no look at the disk and no wait for the main queue (which owns the
// bundle and the device's language), so that no number of requests for images holds up a tap.
class ImageIndex {
 public:
  // The image files of the extra folders first, then of the bundle's, each name from the first folder that
  // has it.
  void build(const std::vector<std::filesystem::path>& directories) {
    std::vector<std::filesystem::path> folders = directories;
    std::ranges::move(platform::Bundle::main().searchFolders(), std::back_inserter(folders));
    for (const auto& folder : folders) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kind;
        if (entry.is_regular_file(kind) && imageFormatOf(entry.path()))
          files_.emplace(entry.path().filename().string(), entry.path());
      }
    }
  }

  // An image by the name an image view or button gives ("logo", "logo.png"), as named or in the usual
  // formats and scales. A name of another kind of file finds nothing.
  const std::filesystem::path* find(const std::string& name) const {
    if (name.empty()) return nullptr;
    const std::filesystem::path named(name);
    if (named.has_extension()) return imageFormatOf(named) ? found(name) : nullptr;
    for (const char* suffix : {"", "@2x", "@3x"}) {
      for (const auto& format : kImageFormats) {
        if (const auto* path = found(name + suffix + std::string(format.extension))) return path;
      }
    }
    return nullptr;
  }

 private:
  const std::filesystem::path* found(const std::string& fileName) const {
    const auto file = files_.find(fileName);
    return file == files_.end() ? nullptr : &file->second;
  }

  std::map<std::string, std::filesystem::path, std::less<>> files_;
};

// The map library's files the page may ask for.
bool isLeafletFile(std::string_view name) {
  if (name == "leaflet.js" || name == "leaflet.css") return true;
  constexpr std::string_view kImages = "images/";
  if (!name.starts_with(kImages) || !name.ends_with(".png")) return false;
  const std::string_view stem = name.substr(kImages.size(), name.size() - kImages.size() - 4);
  return !stem.empty() && std::ranges::all_of(stem, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// The map library the page draws tiles with, from the system's copy (Debian's libjs-leaflet).
HttpResponse serveMapLibrary(SharedFiles& files, const HttpRequest& request) {
  const std::string& name = request.rest;
  if (!isLeafletFile(name)) throw RequestError{404, "no such file of the map library"};
  auto contents = files.get("leaflet/" + name,
                            [&] { return readWholeFile(std::filesystem::path(kLeafletDirectory) / name); });
  if (!contents) throw RequestError{404, "the map library is not installed (libjs-leaflet)"};
  const char* type = name.ends_with(".js")    ? "text/javascript; charset=utf-8"
                     : name.ends_with(".css") ? "text/css; charset=utf-8"
                                              : "image/png";
  return HttpResponse::shared(std::move(contents), type);
}

HttpResponse serveMemoryImage(const HttpRequest& request) {
  auto bitmap = platform::media::Bitmap::registered(request.rest);
  if (!bitmap) throw RequestError{404, "no such image"};
  const auto& encoded = bitmap->encodedForRenderer();
  return HttpResponse::of(200, encoded.bytes, encoded.contentType);
}

// None of these routes waits for the main queue: a flood of requests for them costs the person nothing.
class PageFiles : public DeviceFeature {
 public:
  explicit PageFiles(std::vector<std::filesystem::path> directories) : directories_(std::move(directories)) {}

  std::vector<HttpRoute> routes() override {
    return {
        // Open to anyone: nothing here is the person's, and the pictures in memory (which may be the
        // person's photos) are found only by the unguessable addresses handed out in the screen.
        forAnyone(getRoute("/", [this](const HttpRequest&) { return pageFile(files_, "index.html"); })),
        forAnyone(getRoute("/dev", [this](const HttpRequest&) { return pageFile(files_, "dev.html"); })),
        forAnyone(getRoute("/redirect", [this](const HttpRequest&) { return pageFile(files_, "index.html"); })),
        forAnyone(
            getUnderRoute("/redirect/", [this](const HttpRequest&) { return pageFile(files_, "index.html"); })),
        forAnyone(getUnderRoute(
            "/leaflet/", [this](const HttpRequest& request) { return serveMapLibrary(files_, request); })),
        forAnyone(getUnderRoute("/memory-images/", serveMemoryImage)),
        forAnyone(
            getUnderRoute("/images/", [this](const HttpRequest& request) { return image(request.rest); })),
        // Every other file of the page, by its name.
        forAnyone(getUnderRoute(
            "/", [this](const HttpRequest& request) { return pageFile(files_, request.rest); })),
    };
  }

  // Before the first request.
  void lend() override { images_.build(directories_); }

 private:
  HttpResponse image(const std::string& name) {
    const auto* path = images_.find(name);
    auto contents = path ? files_.get(path->string(), [path] { return readWholeFile(*path); }) : nullptr;
    if (!contents) throw RequestError{404, "no image named \"" + name + "\""};
    return HttpResponse::shared(std::move(contents), std::string(imageFormatOf(*path)->contentType));
  }

  std::vector<std::filesystem::path> directories_;
  ImageIndex images_;
  SharedFiles files_;
};

}  // namespace

std::shared_ptr<DeviceFeature> makePageFiles(std::vector<std::filesystem::path> directories) {
  return std::make_shared<PageFiles>(std::move(directories));
}

}  // namespace platform::web
