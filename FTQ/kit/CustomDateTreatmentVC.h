#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"
#include "platform/foundation/date.h"
#include "platform/ui/date_picker.h"

namespace ftq {

// Asks to confirm an assessment's date ("dd/MM/yy") or to pick another. Turning the picker closes the
// alert and answers the picked date; OK answers the given date (the start of that day) at once, while
// the alert is leaving; Cancel closes it without an answer.
class CustomDateTreatmentVC : public AlertScreen {
 public:
  static constexpr const char* kDatePattern = "dd/MM/yy";

  std::shared_ptr<platform::ui::DatePicker> datePickerOutlet;
  std::shared_ptr<platform::ui::View> backgroundView;
  std::shared_ptr<platform::ui::Label> uiTitleLabel;
  std::shared_ptr<platform::ui::Label> uiContentLabel;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::shared_ptr<platform::ui::Button> cancelButton;
  std::shared_ptr<platform::ui::Button> dateOKButton;
  std::string alertTitle;
  std::string alertContent;
  std::string dateContent;
  std::shared_ptr<platform::ui::Label> dateLabel;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void clickYes(platform::ui::Object* sender);
  void clickNo(platform::ui::Object* sender) { close(true); }
  void datePickerValueChanged(platform::ui::Object* sender);

  static void registerClass();

 protected:
  virtual void styleButtons();
  // Runs on every layout pass, so any relayout puts the picker back on the given date.
  virtual void configureLayout();
  virtual void didPickDate(platform::Date date);

 private:
  // The given date at the start of its day; nothing when the text is not a "dd/MM/yy" date.
  std::optional<platform::Date> givenDate() const;
};

}  // namespace ftq
