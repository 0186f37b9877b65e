#pragma once

#include <memory>

#include "FTQ/kit/InformationCard.h"

namespace ftq {

// Information on a target: shows the manager's title only.
class CustomTargetInfoView : public InformationCard {
 public:
  void viewDidLoad() override;
  static void registerClass();
};

}  // namespace ftq
