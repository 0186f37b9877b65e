#pragma once

#include "platform/ui/collection_view.h"

namespace ftq {

// The card of one stored assessment in the library's grid. The alert manager and the card menu only pass
// it through; the library gives it its outlets and behaviour.
class AssessmentCollectionCell : public platform::ui::CollectionViewCell {
 public:
  using CollectionViewCell::CollectionViewCell;

  static void registerClass();
};

}  // namespace ftq
