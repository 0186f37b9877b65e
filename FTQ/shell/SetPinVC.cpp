/*
 * Drives the PIN keypad scene. On load it gathers the digit labels, gives each a tap recogniser
 * and selects the first. Keypad buttons write their tag into the selected label and move the
 * selection on, reset empties the selected label, and a label tap selects it. highlight draws
 * every underline white and then the selected one yellow, so it runs after each change of
 * selectLableIndex.
 */
#include "FTQ/shell/SetPinVC.h"

#include <string>

#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"

namespace ftq {

using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Object;

namespace {

constexpr const char* kHandleTap = "handleTap:";

// The line under a digit label, one point high along its bottom edge. Each label keeps a single line, so
// redrawing the selection replaces it rather than stacking lines on lines.
void underline(Label& label, Color color) {
  double width = label.frame().width();
  double height = label.frame().height();
  label.layer().sublayers = {platform::ui::Sublayer{platform::ui::Rect(0, height - 1, width, 1), color}};
}

}  // namespace

void SetPinVC::registerClass() {
  registerAppearanceClasses();  // the scene's keypad uses the designable controls
  platform::ui::registerClass<SetPinVC>("SetPinVC", "ViewController")
      .outlet("btnView", &SetPinVC::btnView)
      .outlet("titlelbl", &SetPinVC::titlelbl)
      .outlet("resetbtn", &SetPinVC::resetbtn)
      .outlet("pinLable1", &SetPinVC::pinLable1)
      .outlet("pinLable2", &SetPinVC::pinLable2)
      .outlet("pinLable3", &SetPinVC::pinLable3)
      .outlet("pinLable4", &SetPinVC::pinLable4)
      .action("didSetThepin:", &SetPinVC::didSetThepin)
      .action("didReSetThepin:", &SetPinVC::didReSetThepin)
      .action(kHandleTap, &SetPinVC::handleTap);
}

void SetPinVC::viewDidLoad() {
  ViewController::viewDidLoad();
  // Clearing first keeps a second load from adding the labels twice.
  labelCollection.clear();
  for (const auto* outlet : {&pinLable1, &pinLable2, &pinLable3, &pinLable4}) {
    // An outlet whose label is gone is skipped, so the collection can hold fewer than four;
    // selectedLabel checks bounds for that reason.
    if (auto label = outlet->lock()) labelCollection.push_back(std::move(label));
  }
  // The action captures the screen weakly, so the label's recogniser does not keep the screen
  // alive.
  std::weak_ptr<Object> weakSelf = weak_from_this();
  for (const auto& label : labelCollection) {
    underline(*label, Color::white());
    label->setText("");
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    tap->addTarget(shared_from_this(), kHandleTap, [weakSelf](Object* sender) {
      if (auto self = std::static_pointer_cast<SetPinVC>(weakSelf.lock())) self->handleTap(sender);
    });
    label->addGestureRecognizer(std::move(tap));
    label->setUserInteractionEnabled(true);
  }
  // Each load starts on the first label.
  selectLableIndex = 0;
  highlight();
}

void SetPinVC::highlight() {
  for (const auto& label : labelCollection) underline(*label, Color::white());
  if (Label* selected = selectedLabel()) underline(*selected, Color::yellow());
}

Label* SetPinVC::selectedLabel() const {
  // Out of range, e.g. with an empty collection, there is no selection and the keypad and reset do
  // nothing.
  if (selectLableIndex < 0 || selectLableIndex >= static_cast<int>(labelCollection.size())) return nullptr;
  return labelCollection[static_cast<std::size_t>(selectLableIndex)].get();
}

void SetPinVC::didSetThepin(Object* sender) {
  auto* button = dynamic_cast<platform::ui::View*>(sender);
  Label* selected = selectedLabel();
  if (button == nullptr || selected == nullptr) return;
  // A button with tag 7 writes "7".
  selected->setText(std::to_string(button->tag()));
  // From index 3 the selection returns to 0; otherwise it moves on by one.
  selectLableIndex = selectLableIndex == 3 ? 0 : selectLableIndex + 1;
  highlight();
}

void SetPinVC::didReSetThepin(Object*) {
  if (Label* selected = selectedLabel()) selected->setText("");
}

void SetPinVC::handleTap(Object* sender) {
  auto* recognizer = dynamic_cast<platform::ui::GestureRecognizer*>(sender);
  // The recogniser's view is the label it was attached to in viewDidLoad.
  auto* label = recognizer != nullptr ? dynamic_cast<Label*>(recognizer->view()) : nullptr;
  if (label == nullptr) return;
  int tag = label->tag();
  // The label's tag is used as its index, so a tag outside the collection is ignored.
  if (tag < 0 || tag >= static_cast<int>(labelCollection.size())) return;
  selectLableIndex = tag;
  highlight();
}

}  // namespace ftq
