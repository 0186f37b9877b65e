#pragma once

#include <memory>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// What the naming screen is opened for.
enum class NamingOfAssState : int {
  createNewAssessment = 0,
  duplicateAssessment = 1,           // a duplicate with changes, on through the counts screen
  duplicateAndChangeAssessment = 2,  // a plain duplicate, copied at once
};

// The first screen of the set-up wizard: the assessment's name. For now the screen names itself and
// leads back; the home screen opens it with "goNamingOfAssVC" in its default mode, the library for
// duplicates.
class NamingOfAssVC : public ScreenBase {
 public:
  static void registerClass();

  std::shared_ptr<Assessment> selectedAssessment;
  bool typeOfDisplay = false;
  NamingOfAssState namingOfAssState = NamingOfAssState::createNewAssessment;
};

}  // namespace ftq
