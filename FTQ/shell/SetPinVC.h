#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace ftq {

// Typing a four-digit PIN on an on-screen keypad: four digit labels, one of them selected (yellow
// underline), keypad buttons that carry their digit in their tag, and a reset button that empties the
// selected label. It only shows the digits; nothing is stored or compared. No screen opens it by code: it
// is a storyboard scene ("SetPinVC") to be opened by identifier.
class SetPinVC : public platform::ui::ViewController {
 public:
  static void registerClass();

  std::weak_ptr<platform::ui::View> btnView;
  std::weak_ptr<platform::ui::Label> titlelbl;
  std::weak_ptr<platform::ui::Button> resetbtn;
  std::weak_ptr<platform::ui::Label> pinLable1;
  std::weak_ptr<platform::ui::Label> pinLable2;
  std::weak_ptr<platform::ui::Label> pinLable3;
  std::weak_ptr<platform::ui::Label> pinLable4;
  // The four digit labels in order, from the outlets when the view loads; their tags are 0 to 3.
  std::vector<std::shared_ptr<platform::ui::Label>> labelCollection;
  int selectLableIndex = 0;

  void viewDidLoad() override;

  // A keypad button: the selected label shows the button's tag, and the selection moves on (after the
  // fourth label back to the first).
  void didSetThepin(platform::ui::Object* sender);
  // Empties the selected label; the selection stays.
  void didReSetThepin(platform::ui::Object* sender);
  // A tap on a digit label (sender: the tap recogniser) selects it. A label whose tag is not one of the
  // four positions changes nothing.
  void handleTap(platform::ui::Object* sender);

 private:
  void highlight();
  platform::ui::Label* selectedLabel() const;
};

}  // namespace ftq
