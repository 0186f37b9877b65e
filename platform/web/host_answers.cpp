/*
 * Builds the JSON answers and route wrappers that the host's handlers share. Handlers throw
 * RequestError or InputError, and answered turns each throw into a JSON answer through
 * errorAnswer; guarded, getRoute and getUnderRoute wrap a handler in it. SharedFiles keeps each
 * file's body once behind a mutex, and pageFile serves the built-in page assets from it.
 */
#include "platform/web/host_answers.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/foundation/text.h"
#include "platform/web/input_router.h"
#include "platform/web/web_assets.h"

namespace platform::web {

using nlohmann::json;

HttpResponse errorAnswer(const RequestError& error) {
  json answer{{"error", error.message}};
  if (!error.reason.empty()) {
    answer["reason"] = error.reason;
    answer["fillings"] = error.fillings;
  }
  // The replace handler swaps bytes that are not UTF-8 instead of letting dump throw, which
  // matters because answered calls this from inside its catch blocks, where a new throw would
  // escape.
  return HttpResponse::of(error.status, answer.dump(-1, ' ', false, json::error_handler_t::replace),
                          kJsonType);
}

json parseBody(const HttpRequest& request) {
  // A page of another site cannot send JSON here without asking first, which this host never allows.
  if (!request.header("Content-Type").starts_with("application/json")) {
    throw RequestError{415, "send the body as application/json"};
  }
  return parseInputJson(request.body);
}

HttpResponse jsonAnswer(std::string body) {
  return HttpResponse::of(200, std::move(body), kJsonType);
}

HttpResponse done() {
  return jsonAnswer(R"({"result":true})");
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::shared_ptr<const std::string> SharedFiles::get(const std::string& name,
                                                    const std::function<std::optional<std::string>()>& read) {
  // The lock is held across `read`, so two requests that arrive together for an unkept file read
  // it once: the second waits, then finds the first's body.
  std::lock_guard lock(mutex_);
  if (auto kept = files_.find(name); kept != files_.end()) return kept->second;
  auto contents = read();
  if (!contents) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(*contents));
  files_.emplace(name, shared);
  return shared;
}

HttpResponse pageFile(SharedFiles& files, std::string_view name) {
  const auto asset = webAsset(name);
  if (!asset) throw RequestError{404, "no such page"};
  // The asset's body is copied into a shared buffer only on the first request for `name`; every
  // later request gets that same buffer.
  auto body = files.get(std::string(name), [&] { return std::optional<std::string>(asset->body); });
  return HttpResponse::shared(std::move(body), std::string(asset->contentType));
}

HttpResponse answered(const std::function<HttpResponse()>& make) {
  try {
    return make();
  } catch (const RequestError& error) {
    return errorAnswer(error);
  } catch (const InputError& error) {
    return errorAnswer(RequestError{400, error.what()});
  } catch (const std::exception& error) {
    return errorAnswer(RequestError{500, error.what()});
  }
}

std::string pageNameOf(const HttpRequest& request) {
  std::string name = request.header(kPageHeader);
  // Text that is no UTF-8 comes back from the round trip changed.
  if (platform::toUTF8(platform::toUTF16(name)) != name)
    throw RequestError{400, std::string(kPageHeader) + " must name the page in UTF-8 text"};
  return name;
}

HttpRoute::Handler guarded(std::function<HttpResponse(const HttpRequest&)> handler) {
  return answering([handler = std::move(handler)](const HttpRequest& request) {
    return answered([&] { return handler(request); });
  });
}

HttpRoute getRoute(std::string path, std::function<HttpResponse(const HttpRequest&)> handler) {
  // The third field is the prefix flag: false matches only `path` itself, while getUnderRoute sets
  // it true for paths beneath it; the body cap is 0 for these GET routes.
  return {"GET", std::move(path), false, 0, guarded(std::move(handler))};
}

HttpRoute getUnderRoute(std::string path, std::function<HttpResponse(const HttpRequest&)> handler) {
  return {"GET", std::move(path), true, 0, guarded(std::move(handler))};
}

HttpRoute forAnyone(HttpRoute route) {
  route.open = true;
  return route;
}

}  // namespace platform::web
