#include "FTQ/kit/AssessmentCollectionCell.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void AssessmentCollectionCell::registerClass() {
  platform::ui::registerClass<AssessmentCollectionCell>("AssessmentCollectionCell", "CollectionViewCell");
}

}  // namespace ftq
