#pragma once

#include <string>

#include "platform/foundation/date.h"
#include "platform/media/image.h"
#include "platform/media/photo_library.h"

namespace platform::media {

// A made-up photo to try screens with: a field-green gradient of its own hue with its number written
// large in the middle and a band at the top, so that photos tell apart at a glance and the right way up.
Image generatedPhoto(int number, int pixelWidth = 1200, int pixelHeight = 900);

// Puts `count` generated photos, numbered 1 to count, into the album titled `albumTitle` (made when
// missing) as the system would (see PhotoLibrary::addPhotosAsSystem). Photo `count` is the newest, made
// at `newest`; each earlier one a minute before the next. False when nothing could be written.
bool addGeneratedPhotos(PhotoLibrary& library, const std::string& albumTitle, int count, Date newest);

}  // namespace platform::media
