#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <regex>
#include <string>

#include "platform/net/web_address.h"

// What the tests that sign in share: the tenant and client the application is registered with, the
// redirect address they give the library, and the identity provider's three users.
namespace test_sign_in {
inline constexpr const char* kTenant = "5b0e4c8a-1f2d-4e6b-9a37-c1d2e3f4a5b6";
inline constexpr const char* kClientId = "0c7a9d3e-2b4f-4a61-8e5d-7f1a2b3c4d5e";
inline constexpr const char* kRedirect = "http://127.0.0.1:9/signin-redirect";
inline constexpr const char* kInsider = "field.tester@corporate.example";     // the corporate domain
inline constexpr const char* kPartner = "trial.partner@partner-lab.example";  // outside, with the role
inline constexpr const char* kVisitor = "visitor@outside.example";            // outside, without it

// The address the application's client sends the person to for a sign-in at the provider (at
// `providerBaseURL`), with PKCE; `change` replaces fields, and an empty value leaves one out.
inline std::string authorizeURL(const std::string& providerBaseURL, const std::string& codeChallenge,
                                const httplib::Params& change = {}) {
  httplib::Params fields{{"client_id", kClientId},
                         {"response_type", "code"},
                         {"redirect_uri", kRedirect},
                         {"scope", "openid offline_access"},
                         {"state", "s1"},
                         {"nonce", "n1"},
                         {"code_challenge", codeChallenge},
                         {"code_challenge_method", "S256"}};
  for (const auto& [name, value] : change) {
    fields.erase(name);
    if (!value.empty()) fields.emplace(name, value);
  }
  return providerBaseURL + "/" + kTenant + "/oauth2/v2.0/authorize?" +
         httplib::detail::params_to_query_str(fields);
}
}  // namespace test_sign_in

// Plays the person in front of the identity provider's sign-in page, as a browser would: loads the page of
// an authorize URL (following the provider's own redirects, with its cookies), submits its form with the
// person's choice and reads where the provider sends the browser next, without following it.
class PersonAtProvider {
 public:
  struct Visit {
    int status = 0;
    std::string page;                     // the HTML shown, when no redirect away from the provider happened
    std::optional<std::string> redirect;  // where the provider sends the browser away to
  };

  // GET of the authorize URL.
  static Visit open(const std::string& authorizeURL) {
    Browser browser(authorizeURL);
    return browser.get(authorizeURL);
  }

  // Loads the page and submits its form with `fields` (e.g. {"choice", user} or {"cancel", "1"}).
  static Visit submit(const std::string& authorizeURL, const httplib::Params& fields) {
    Browser browser(authorizeURL);
    Visit page = browser.get(authorizeURL);
    if (page.redirect || page.status != 200) return page;
    static const std::regex action(R"re(<form method="post" id="sign-in" action="([^"]+)">)re");
    std::smatch found;
    if (!std::regex_search(page.page, found, action)) return page;
    return browser.post(unescapeHTML(found[1]), fields);
  }

  static Visit chooseUser(const std::string& authorizeURL, const std::string& username) {
    return submit(authorizeURL, {{"choice", username}});
  }

  static std::map<std::string, std::string> queryOf(const std::string& url) {
    auto parts = platform::net::web::parseURL(url);
    return parts ? platform::net::web::formDecode(parts->query) : std::map<std::string, std::string>{};
  }

 private:
  // One browser tab at the provider: its cookies, and its redirects followed while they stay there.
  class Browser {
   public:
    explicit Browser(const std::string& url) {
      auto parts = platform::net::web::parseURL(url);
      origin_ = parts ? parts->origin() : url;
    }

    Visit get(const std::string& url) {
      httplib::Client client(origin_);
      return follow(client.Get(pathOf(url), cookieHeader()));
    }

    Visit post(const std::string& url, const httplib::Params& form) {
      httplib::Client client(origin_);
      return follow(client.Post(pathOf(url), cookieHeader(), form));
    }

   private:
    static constexpr int kMostRedirects = 10;

    Visit follow(httplib::Result result) {
      for (int redirects = 0;; ++redirects) {
        Visit visit;
        if (!result) return visit;
        keepCookies(*result);
        visit.status = result->status;
        if (!result->has_header("Location")) {
          visit.page = result->body;
          return visit;
        }
        // httplib hands the Location over percent-decoded; a browser keeps the blanks encoded.
        std::string location = result->get_header_value("Location");
        for (std::size_t at = location.find(' '); at != std::string::npos; at = location.find(' ', at)) {
          location.replace(at, 1, "%20");
        }
        const bool atProvider = location.starts_with("/") || location.starts_with(origin_ + "/");
        if (!atProvider || redirects == kMostRedirects) {
          visit.redirect = location;
          return visit;
        }
        httplib::Client client(origin_);
        result = client.Get(pathOf(location), cookieHeader());
      }
    }

    std::string pathOf(const std::string& url) const {
      return url.starts_with(origin_) ? url.substr(origin_.size()) : url;
    }

    void keepCookies(const httplib::Response& response) {
      const auto count = response.get_header_value_count("Set-Cookie");
      for (std::size_t i = 0; i < count; ++i) {
        const std::string cookie = response.get_header_value("Set-Cookie", i);
        const std::string pair = cookie.substr(0, cookie.find(';'));
        const auto equals = pair.find('=');
        if (equals == std::string::npos) continue;
        const std::string value = pair.substr(equals + 1);
        if (value.empty() || cookie.find("expires=Thu, 01 Jan 1970") != std::string::npos) {
          cookies_.erase(pair.substr(0, equals));
        } else {
          cookies_[pair.substr(0, equals)] = value;
        }
      }
    }

    httplib::Headers cookieHeader() const {
      std::string header;
      for (const auto& [name, value] : cookies_) header += (header.empty() ? "" : "; ") + name + "=" + value;
      return header.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", header}};
    }

    std::string origin_;
    std::map<std::string, std::string> cookies_;
  };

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
