#pragma once

#include <memory>

#include "FTQ/kit/InformationCard.h"

namespace ftq {

// Information for an assessment made without the online catalogues: a heading that shrinks to fit and
// a message.
class CustomNonAPIInfoAlert : public InformationCard {
 public:
  std::shared_ptr<platform::ui::Label> headerTitleLabel;

  void viewDidLoad() override;
  static void registerClass();
};

}  // namespace ftq
