#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/http_server.h"

// What the browser host's routes share: their faults, their answers and the bodies they take.
namespace platform::web {

// The type of every JSON answer.
inline constexpr const char* kJsonType = "application/json; charset=utf-8";
// The header by which a page names itself, so that what the application opens reaches the page it was
// opened from.
inline constexpr const char* kPageHeader = "X-Page";
// The most a JSON body may hold.
inline constexpr std::size_t kMaxRequestBody = 1 << 20;

// Thrown by request handlers: answered with the status and the message as {"error": message}. A fault the
// person reads also names its `reason` and the `fillings` of its text, for the page to say it in the
// device's language.
struct RequestError {
  RequestError(int status, std::string message, std::string reason = {},
               std::vector<std::string> fillings = {})
      : status(status),
        message(std::move(message)),
        reason(std::move(reason)),
        fillings(std::move(fillings)) {}
  int status;
  std::string message;
  std::string reason;
  std::vector<std::string> fillings;
};

// The answer to a request that cannot be served: {"error", and for a fault the person reads "reason" and
// "fillings"}. Names the request sent are echoed; text that is not UTF-8 is replaced.
HttpResponse errorAnswer(const RequestError& error);

// The body of a request that changes something, as JSON. Throws RequestError (415) for another type and
// InputError for text that is not JSON.
nlohmann::json parseBody(const HttpRequest& request);

HttpResponse jsonAnswer(std::string body);

// {"result": true}
HttpResponse done();

std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Files that do not change while the host serves, each read once and from then on answered from one
// immutable buffer that every request shares: however many clients read a large file at once, slowly, the
// host holds it once.
class SharedFiles {
 public:
  // The body kept under `name`, read by `read` the first time it is asked for. What cannot be read
  // (nothing) is not kept, so that a file put in place later is found.
  std::shared_ptr<const std::string> get(const std::string& name,
                                         const std::function<std::optional<std::string>()>& read);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files_;  // guarded by mutex_
};

// The page's file of that name (built into the program: see web_assets.h) as an answer whose body the
// files share; RequestError 404 when there is none.
HttpResponse pageFile(SharedFiles& files, std::string_view name);

// What `make` answers, its refusals and faults as JSON answers: a thrown RequestError as itself, bad input
// (InputError) as 400, any other fault as 500.
HttpResponse answered(const std::function<HttpResponse()>& make);

// The name a page gives itself in kPageHeader. Throws RequestError (400) when it is no UTF-8 text: the
// name goes into the screen that every page reads.
std::string pageNameOf(const HttpRequest& request);

// A handler whose refusals and faults become JSON answers.
HttpRoute::Handler guarded(std::function<HttpResponse(const HttpRequest&)> handler);

// Routes whose handlers answer at once, their refusals and faults as JSON answers.
HttpRoute getRoute(std::string path, std::function<HttpResponse(const HttpRequest&)> handler);
HttpRoute getUnderRoute(std::string path, std::function<HttpResponse(const HttpRequest&)> handler);

// The route, served also to a request without the page's key: for the page's own files (its HTML,
// scripts, styles, fonts and images), which hold nothing of the person's.
HttpRoute forAnyone(HttpRoute route);

}  // namespace platform::web
