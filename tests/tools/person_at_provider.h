#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <regex>
#include <string>

#include "platform/net/web_address.h"

// What the tests that sign in share: the tenant and client the application is registered with, the
// redirect address they give the library, and the local provider's three default users.
namespace test_sign_in {
inline constexpr const char* kTenant = "5b0e4c8a-1f2d-4e6b-9a37-c1d2e3f4a5b6";
inline constexpr const char* kClientId = "0c7a9d3e-2b4f-4a61-8e5d-7f1a2b3c4d5e";
inline constexpr const char* kRedirect = "http://127.0.0.1:9/signin-redirect";
inline constexpr const char* kInsider = "field.tester@corporate.example";     // the corporate domain
inline constexpr const char* kPartner = "trial.partner@partner-lab.example";  // outside, with the role
inline constexpr const char* kVisitor = "visitor@outside.example";            // outside, without it
}  // namespace test_sign_in

// Plays the person in front of the local identity provider's sign-in page, as a browser would: loads the
// page of an authorize URL, submits its form (only the fields the page carries, plus the person's choice)
// and reads where the provider sends the browser next, without following it.
class PersonAtProvider {
 public:
  struct Visit {
    int status = 0;
    std::string page;                     // the HTML shown, when no redirect happened
    std::optional<std::string> redirect;  // the Location of a redirect
  };

  // GET of the authorize URL.
  static Visit open(const std::string& authorizeURL) {
    auto [client, target] = connect(authorizeURL);
    return visit(client->Get(target));
  }

  // Loads the page and submits its form with `fields` added (e.g. {"choice", user} or {"cancel", "1"}).
  static Visit submit(const std::string& authorizeURL, const httplib::Params& fields) {
    Visit page = open(authorizeURL);
    if (page.redirect || page.status != 200) return page;
    httplib::Params form = hiddenFields(page.page);
    for (const auto& entry : fields) form.insert(entry);
    auto [client, target] = connect(authorizeURL);
    std::string path = target.substr(0, target.find('?'));
    return visit(client->Post(path, form));
  }

  static Visit chooseUser(const std::string& authorizeURL, const std::string& username) {
    return submit(authorizeURL, {{"choice", username}});
  }

  static std::map<std::string, std::string> queryOf(const std::string& url) {
    auto parts = platform::net::web::parseURL(url);
    return parts ? platform::net::web::formDecode(parts->query) : std::map<std::string, std::string>{};
  }

 private:
  static std::pair<std::unique_ptr<httplib::Client>, std::string> connect(const std::string& url) {
    auto parts = platform::net::web::parseURL(url);
    std::string origin = parts ? parts->origin() : url;
    std::string target = url.substr(origin.size());
    return {std::make_unique<httplib::Client>(origin), target};
  }

  static Visit visit(const httplib::Result& result) {
    Visit visit;
    if (!result) return visit;
    visit.status = result->status;
    if (result->has_header("Location")) {
      // httplib hands the Location over percent-decoded; a browser keeps the blanks encoded.
      std::string location = result->get_header_value("Location");
      for (std::size_t at = location.find(' '); at != std::string::npos; at = location.find(' ', at)) {
        location.replace(at, 1, "%20");
      }
      visit.redirect = location;
    } else {
      visit.page = result->body;
    }
    return visit;
  }

  static httplib::Params hiddenFields(const std::string& page) {
    static const std::regex hidden(R"re(<input type="hidden" name="([^"]+)" value="([^"]*)">)re");
    httplib::Params fields;
    for (std::sregex_iterator it(page.begin(), page.end(), hidden), end; it != end; ++it) {
      fields.emplace((*it)[1], unescapeHTML((*it)[2]));
    }
    return fields;
  }

  static std::string unescapeHTML(std::string text) {
    for (auto [entity, character] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
      for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
        text.replace(at, std::string_view(entity).size(), character);
      }
    }
    return text;
  }
};
