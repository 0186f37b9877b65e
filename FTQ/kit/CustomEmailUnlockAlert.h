#pragma once

#include <memory>

#include "FTQ/kit/InformationCard.h"

namespace ftq {

// The notice that an assessment was unlocked: the lock heading above the manager's message.
class CustomEmailUnlockAlert : public InformationCard {
 public:
  std::shared_ptr<platform::ui::Label> alertLabel;

  void viewDidLoad() override;
  static void registerClass();
};

}  // namespace ftq
