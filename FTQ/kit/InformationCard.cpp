/*
 * Gives every information card a rounded OK button and a rounded panel with a thin black border at
 * load.
 */
#include "FTQ/kit/InformationCard.h"

namespace ftq {

void InformationCard::viewDidLoad() {
  okButton->layer().cornerRadius = 5;
  backgroundView->layer().cornerRadius = 8;
  backgroundView->layer().borderWidth = 1;
  backgroundView->layer().borderColor = platform::ui::Color::black();
}

}  // namespace ftq
