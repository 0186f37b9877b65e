#pragma once

#include <string>

#include "platform/ui/view_controller.h"

namespace ftq {

// The message of a change that the device's storage could not take, and that was taken back.
inline constexpr const char* kStorageFullNotKeptKey = "StorageFullChangeNotKept";

// Shows, over `screen`, the message of `messageKey` in the device's language with one button that closes
// it: what a person is told of a change that was not kept (the screen shows what is stored before), or of
// what cannot be shown.
void showNotice(platform::ui::ViewController& screen, const std::string& messageKey);
// The same with a text already in the device's language.
void showNoticeText(platform::ui::ViewController& screen, const std::string& text);

}  // namespace ftq
