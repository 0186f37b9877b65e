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

std::string contentTypeForImage(const std::filesystem::path& path) {
  return std::string(imageFormatOf(path)->contentType);
}

// An image resource by the name an image view or button gives ("logo", "logo.png"): the extra folders
// first, then the bundle, each as named and in the usual formats and scales. A name of another kind of file
// finds nothing.
std::optional<std::filesystem::path> findImage(const std::string& name,
                                               const std::vector<std::filesystem::path>& directories) {
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return std::nullopt;
  std::filesystem::path named(name);
  std::vector<std::string> candidates;
  if (named.has_extension()) {
    if (!imageFormatOf(named)) return std::nullopt;
    candidates.push_back(name);
  } else {
    for (const char* suffix : {"", "@2x", "@3x"}) {
      for (const auto& format : kImageFormats)
        candidates.push_back(name + suffix + std::string(format.extension));
    }
  }
  for (const auto& candidate : candidates) {
    for (const auto& directory : directories) {
      std::error_code error;
      if (std::filesystem::is_regular_file(directory / candidate, error)) return directory / candidate;
    }
    std::filesystem::path file(candidate);
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (auto path = platform::Bundle::main().pathForResource(file.stem().string(), extension)) return path;
  }
  return std::nullopt;
}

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

HttpResponse asset(std::string_view name) {
  auto found = webAsset(name);
  if (!found) throw RequestError{404, "no such page"};
  return HttpResponse::of(200, std::string(found->body), std::string(found->contentType));
}

// The map library the page draws tiles with, from the system's copy (Debian's libjs-leaflet).
HttpResponse serveMapLibrary(const HttpRequest& request) {
  const std::string& name = request.rest;
  if (!isLeafletFile(name)) throw RequestError{404, "no such file of the map library"};
  auto contents = readWholeFile(std::filesystem::path(kLeafletDirectory) / name);
  if (!contents) throw RequestError{404, "the map library is not installed (libjs-leaflet)"};
  const char* type = name.ends_with(".js")    ? "text/javascript; charset=utf-8"
                     : name.ends_with(".css") ? "text/css; charset=utf-8"
                                              : "image/png";
  return HttpResponse::of(200, std::move(*contents), type);
}

HttpResponse serveMemoryImage(const HttpRequest& request) {
  auto bitmap = platform::media::Bitmap::registered(request.rest);
  if (!bitmap) throw RequestError{404, "no such image"};
  const auto& encoded = bitmap->encodedForRenderer();
  return HttpResponse::of(200, encoded.bytes, encoded.contentType);
}

class PageFiles : public DeviceFeature {
 public:
  PageFiles(FeatureHost& host, std::vector<std::filesystem::path> directories)
      : host_(host), directories_(std::move(directories)) {}

  std::vector<HttpRoute> routes() override {
    return {
        // Open to anyone: nothing here is the person's, and the pictures in memory (which may be the
        // person's photos) are found only by the unguessable addresses handed out in the screen.
        forAnyone(getRoute("/", [](const HttpRequest&) { return asset("index.html"); })),
        forAnyone(getRoute("/dev", [](const HttpRequest&) { return asset("dev.html"); })),
        forAnyone(getRoute("/redirect", [](const HttpRequest&) { return asset("index.html"); })),
        forAnyone(getUnderRoute("/redirect/", [](const HttpRequest&) { return asset("index.html"); })),
        forAnyone(getUnderRoute("/leaflet/", serveMapLibrary)),
        forAnyone(getUnderRoute("/memory-images/", serveMemoryImage)),
        forAnyone(mainRoute(host_, "GET", "/images/", image(), 0, true)),
        // Every other file of the page, by its name.
        forAnyone(getUnderRoute("/", [](const HttpRequest& request) { return asset(request.rest); })),
    };
  }

 private:
  // The bundle is the main thread's.
  PreparedHandler image() {
    return [directories = directories_](const HttpRequest& request) -> MainWork {
      return [name = request.rest, directories] {
        auto path = findImage(name, directories);
        auto contents = path ? readWholeFile(*path) : std::nullopt;
        if (!contents) throw RequestError{404, "no image named \"" + name + "\""};
        return HttpResponse::of(200, std::move(*contents), contentTypeForImage(*path));
      };
    };
  }

  FeatureHost& host_;
  std::vector<std::filesystem::path> directories_;
};

}  // namespace

std::shared_ptr<DeviceFeature> makePageFiles(FeatureHost& host,
                                             std::vector<std::filesystem::path> directories) {
  return std::make_shared<PageFiles>(host, std::move(directories));
}

}  // namespace platform::web
