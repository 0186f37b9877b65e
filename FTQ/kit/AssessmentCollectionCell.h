#pragma once

#include <memory>
#include <string>

#include "FTQ/app/entities.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace ftq {

// Told which assessment a card was long-pressed for, before its menu shows.
class AssessmentCollectionCellLongPress {
 public:
  virtual ~AssessmentCollectionCellLongPress() = default;
  virtual void didLongPressAssessment(const std::shared_ptr<Assessment>& assessment) = 0;
};

// The card of one stored assessment in the library's grid: yellow while a finger is on it, white when it
// lifts; a long press opens the card menu over the screen that filled it. The screen fills the labels
// and sets the three references at every fill, so a reused card always refers to the row it shows.
class AssessmentCollectionCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "assessmentCollectionCell";

  using CollectionViewCell::CollectionViewCell;
  static void registerClass();

  std::weak_ptr<platform::ui::Label> uiAssessmentNameLabel;
  std::weak_ptr<platform::ui::Label> uiAssessmentNumLabel;
  std::weak_ptr<platform::ui::Label> uiAssessmentDateLabel;
  std::weak_ptr<platform::ui::Label> uiAssessmentSequenceLabel;
  std::weak_ptr<AssessmentCollectionCellLongPress> delegate;
  std::shared_ptr<Assessment> assessment;
  // The screen that presents the card menu.
  std::weak_ptr<platform::ui::ViewController> superViewVC;

  void awakeFromNib() override;
  void prepareForReuse() override;
  void touchesBegan() override;
  void touchesEnded() override;
  void touchesCancelled() override;

  // Acts only when the press has lasted long enough, once per press.
  void handleLongPress(platform::ui::Object* sender);
  // Tells the delegate of the card's assessment, then shows the card menu over `superViewVC`.
  void showLongPressMenu();

  // "T1_ASS 3_14DAA \n(05/05/2024)": the menu's title for the assessment.
  static std::string menuTitle(const Assessment& assessment);
};

}  // namespace ftq
