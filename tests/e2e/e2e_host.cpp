// A host for the browser test: the browser host with one demo screen of its own (WebDemo.storyboard.json
// beside this file), whose button presents an alert, whose field takes digits only, whose notice goes away
// by itself two seconds after it appears, and whose title bar counts long presses.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/web/hosted_application.h"

namespace {

namespace ui = platform::ui;

// Serves as its own text field delegate and table data source and delegate; the three outlets
// start empty and are set by the class registry under the names given in main, and the actions
// assume they are set.
class WebDemoController : public ui::ViewController,
                          public ui::TextFieldDelegate,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
 public:
  std::shared_ptr<ui::TextField> digitsField;
  std::shared_ptr<ui::Label> noticeLabel;
  std::shared_ptr<ui::Label> heldLabel;

  void savePlot() {
    // An empty field yields "No plants counted."; "12" yields "12 plants counted.".
    std::string count = digitsField->text().empty() ? "No" : digitsField->text();
    auto alert = ui::AlertController::make("Plot saved", count + " plants counted.");
    alert->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertAction::Style::cancel));
    present(alert, true);
  }

  void showNotice() {
    noticeLabel->setHidden(false);
    // The label's shared pointer is captured by value, so the hide can run after the controller is
    // gone; each tap schedules its own hide, so taps at 0 s and 1.5 s both hide the notice at 2 s.
    platform::asyncAfter(2.0, [label = noticeLabel] { label->setHidden(true); });
  }

  void holdTitle(ui::Object* sender) {
    auto* press = dynamic_cast<ui::GestureRecognizer*>(sender);
    // A long press reports several states while held; counting only began counts each press once,
    // and a sender of another type is ignored.
    if (press != nullptr && press->state() == ui::GestureRecognizer::State::began) {
      // Pre-increment, so the first press shows "Held 1×".
      heldLabel->setText("Held " + std::to_string(++holds_) + "×");
    }
  }

  std::optional<bool> shouldChangeCharactersInRange(ui::TextField&, ui::TextRange,
                                                    const std::string& replacement) override {
    // Every character must be a digit; an empty replacement, as a deletion sends, passes because
    // nothing is found, while pasting "12a" is refused whole.
    return replacement.find_first_not_of("0123456789") == std::string::npos;
  }

  int numberOfRows(ui::TableView&, int) override { return 40; }

  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override {
    auto cell = table.dequeueReusableCell("Row", path);
    cell->textLabel().setText("Plot " + std::to_string(path.row + 1));
    // chosenRow_ starts at -1, so no row is checked until one is selected.
    cell->setAccessoryType(path.row == chosenRow_ ? ui::TableViewCell::Accessory::checkmark
                                                  : ui::TableViewCell::Accessory::disclosureIndicator);
    return cell;
  }

  void didSelectRow(ui::TableView& table, ui::IndexPath path) override {
    chosenRow_ = path.row;
    // Reloads every row so the previously checked row returns to a disclosure indicator.
    table.reloadData();
  }

 private:
  int chosenRow_ = -1;
  int holds_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Registers the class under "WebDemoController", deriving from "ViewController", with outlet and
  // action names by which the storyboard connects to these members.
  ui::registerClass<WebDemoController>("WebDemoController", "ViewController")
      .outlet("digitsField", &WebDemoController::digitsField)
      .outlet("noticeLabel", &WebDemoController::noticeLabel)
      .outlet("heldLabel", &WebDemoController::heldLabel)
      .action("savePlot:", &WebDemoController::savePlot)
      .action("showNotice:", &WebDemoController::showNotice)
      .action("holdTitle:", &WebDemoController::holdTitle);

  platform::web::HostedApplication application;
  application.resourceDirectories = {E2E_RESOURCES};
  // The full argv, program name included, is handed to the browser host as strings.
  return platform::web::runHostedApplication(std::vector<std::string>(argv, argv + argc), application);
}
