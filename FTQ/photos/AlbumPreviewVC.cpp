#include "FTQ/photos/AlbumPreviewVC.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void AlbumPreviewVC::registerClass() {
  platform::ui::registerClass<AlbumPreviewVC>("AlbumPreviewVC", "ScreenBase");
}

}  // namespace ftq
