#pragma once

#include <optional>
#include <string>

#include "FTQ/shell/HomeVC.h"
#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// The photo album browser. For now the screen names itself and leads back; the home screen opens it with
// "goAlbumPreviewVC" and hands it its (always empty) image.
class AlbumPreviewVC : public ScreenBase, public AlbumImageInput {
 public:
  static void registerClass();

  // Empty at creation; the screen does not read it.
  std::optional<std::string> imageFromAlbum;

  void setImageFromAlbum(std::optional<std::string> image) override { imageFromAlbum = std::move(image); }
};

}  // namespace ftq
