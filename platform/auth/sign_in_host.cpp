/*
 * Keeps the host's page presenter, redirect address and Apple ID presenter in one process-wide
 * object, reading and writing each under a single mutex so that any thread may set or read them.
 */
#include "platform/auth/sign_in_host.h"

namespace platform::auth {

SignInHost& SignInHost::shared() {
  static SignInHost host;
  return host;
}

void SignInHost::setPagePresenter(PagePresenter presenter) {
  std::lock_guard lock(mutex_);
  pagePresenter_ = std::move(presenter);
}

SignInHost::PagePresenter SignInHost::pagePresenter() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller runs the presenter without holding the
  // mutex, and a later set does not change the copy.
  return pagePresenter_;
}

void SignInHost::setRedirectAddress(std::optional<std::string> address) {
  std::lock_guard lock(mutex_);
  redirectAddress_ = std::move(address);
}

std::optional<std::string> SignInHost::redirectAddress() const {
  std::lock_guard lock(mutex_);
  return redirectAddress_;
}

void SignInHost::setAppleIDPresenter(AppleIDPresenter presenter) {
  std::lock_guard lock(mutex_);
  appleIDPresenter_ = std::move(presenter);
}

SignInHost::AppleIDPresenter SignInHost::appleIDPresenter() const {
  std::lock_guard lock(mutex_);
  return appleIDPresenter_;
}

void SignInHost::reset() {
  std::lock_guard lock(mutex_);
  pagePresenter_ = {};
  redirectAddress_.reset();
  appleIDPresenter_ = {};
}

}  // namespace platform::auth
