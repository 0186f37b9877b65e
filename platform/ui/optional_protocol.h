#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace platform::ui {

// Base of a protocol whose answers are optional, as the platform's message dispatch has them: each
// answer is a virtual method whose default is "not implemented", an adopter names the answers it
// implements, and a sender asks responds(selector) before it sends.
//
//   class AlertDelegate : public OptionalProtocol { public: virtual void didClickYes() {} };
//   class Presenter : public ViewController, public AlertDelegate {
//     Presenter() { implements({"didClickYes"}); }
//     void didClickYes() override { ... }
//   };
//   if (delegate->responds("didClickYes")) delegate->didClickYes();
class OptionalProtocol {
 public:
  virtual ~OptionalProtocol() = default;
  bool responds(std::string_view selector) const { return implemented_.contains(selector); }

 protected:
  void implements(std::initializer_list<std::string_view> selectors) {
    for (auto selector : selectors) implemented_.emplace(selector);
  }

 private:
  std::set<std::string, std::less<>> implemented_;
};

}  // namespace platform::ui
