/*
 * Registers the card's outlets with the storyboard class registry, styles the card when it wakes
 * from the nib, and turns a long press into the card menu. The delegate learns the card's
 * assessment first. A CustomAlertManager then shows the menu over `superViewVC`, with the card
 * itself as the selected cell that the menu's answers carry back.
 */
#include "FTQ/kit/AssessmentCollectionCell.h"

#include "FTQ/kit/CustomAlertManager.h"
#include "platform/foundation/date_formatter.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"

namespace ftq {

using platform::ui::Color;

void AssessmentCollectionCell::registerClass() {
  using Cell = AssessmentCollectionCell;
  // The outlet names must match those in the storyboard, and the class registers as a subclass of
  // "CollectionViewCell".
  platform::ui::registerClass<Cell>("AssessmentCollectionCell", "CollectionViewCell")
      .outlet("uiAssessmentNameLabel", &Cell::uiAssessmentNameLabel)
      .outlet("uiAssessmentNumLabel", &Cell::uiAssessmentNumLabel)
      .outlet("uiAssessmentDateLabel", &Cell::uiAssessmentDateLabel)
      .outlet("uiAssessmentSequenceLabel", &Cell::uiAssessmentSequenceLabel);
}

void AssessmentCollectionCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  layer().cornerRadius = 5.0;
  auto press = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  // The handler captures the cell weakly, so the recognizer's closure does not keep the cell
  // alive; once the cell is gone, a press does nothing.
  std::weak_ptr<Object> weakSelf = weak_from_this();
  press->addTarget(shared_from_this(), "handleLongPress:", [weakSelf](Object* sender) {
    if (auto self = std::static_pointer_cast<AssessmentCollectionCell>(weakSelf.lock()))
      self->handleLongPress(sender);
  });
  addGestureRecognizer(press);
  if (auto sequence = uiAssessmentSequenceLabel.lock()) {
    sequence->setClipsToBounds(true);
    sequence->layer().cornerRadius = 12.5;
    sequence->layer().borderWidth = 2.0;
    // Raising the sequence label above its siblings keeps it from being covered by the views laid
    // out after it.
    if (sequence->superview() != nullptr) sequence->superview()->bringSubviewToFront(*sequence);
  }
}

void AssessmentCollectionCell::prepareForReuse() {
  CollectionViewCell::prepareForReuse();
  // A reused card can come back still yellow from a touch that never ended, so it starts white
  // again.
  setBackgroundColor(Color::white());
}

void AssessmentCollectionCell::touchesBegan() {
  setBackgroundColor(Color::yellow());
  CollectionViewCell::touchesBegan();
}

void AssessmentCollectionCell::touchesEnded() {
  setBackgroundColor(Color::white());
  CollectionViewCell::touchesEnded();
}

void AssessmentCollectionCell::touchesCancelled() {
  setBackgroundColor(Color::white());
  CollectionViewCell::touchesCancelled();
}

void AssessmentCollectionCell::handleLongPress(Object* sender) {
  const auto* press = dynamic_cast<const platform::ui::GestureRecognizer*>(sender);
  // A long press reports several states over its life; acting only on `began` opens exactly one
  // menu per press.
  if (press == nullptr || press->state() != platform::ui::GestureRecognizer::State::began) return;
  showLongPressMenu();
}

std::string AssessmentCollectionCell::menuTitle(const Assessment& assessment) {
  const auto date = assessment.date();
  // With trial "T1", order "3", DAA "14" and a date, the title is "T1_ASS 3_14DAA \n(05/05/2024)".
  // A missing value becomes an empty string, so a card with no date ends in "()".
  return assessment.trialNumber().value_or("") + "_ASS " + assessment.assessmentOrder().value_or("") + "_" +
         assessment.daaNumber().value_or("") + "DAA \n(" +
         (date ? platform::DateFormatter("dd/MM/yyyy").string(*date) : "") + ")";
}

void AssessmentCollectionCell::showLongPressMenu() {
  // A card with no assessment opens no menu and tells no delegate.
  if (!assessment) return;
  // The card's assessment now: the answers come after the menu has gone, when the card may show another.
  if (auto listener = delegate.lock()) listener->didLongPressAssessment(assessment);
  CustomAlertManager manager;
  // If the presenting screen is gone, `delegator` is empty and the manager shows nothing, although
  // the delegate has already been told.
  manager.delegator = superViewVC.lock();
  manager.alertContent = "";
  manager.alertTitle = menuTitle(*assessment);
  manager.showLongPressAlert(std::static_pointer_cast<AssessmentCollectionCell>(shared_from_this()));
}

}  // namespace ftq
