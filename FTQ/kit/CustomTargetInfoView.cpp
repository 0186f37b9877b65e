/*
 * Shows the manager's title in the card's one text label after the base has framed the card.
 */
#include "FTQ/kit/CustomTargetInfoView.h"

namespace ftq {

void CustomTargetInfoView::viewDidLoad() {
  InformationCard::viewDidLoad();
  titleLabel->setText(alertTitle);
}

void CustomTargetInfoView::registerClass() {
  registerCard<CustomTargetInfoView>("CustomTargetInfoView");
}

}  // namespace ftq
