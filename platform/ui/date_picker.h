#pragma once

#include <optional>

#include "platform/foundation/date.h"
#include "platform/ui/control.h"

namespace platform::ui {

class DatePicker : public Control {
 public:
  enum class Mode { time, date, dateAndTime, countDownTimer };

  DatePicker(Rect frame = {});
  std::string_view platformClassName() const override { return "DatePicker"; }
  std::string_view kind() const override { return "datePicker"; }

  // From code: kept within the minimum and maximum; no action is sent.
  platform::Date date() const { return date_; }
  void setDate(platform::Date date, bool animated = false);
  Mode mode() const { return mode_; }
  void setMode(Mode mode) { mode_ = mode; }
  std::optional<platform::Date> minimumDate() const { return minimum_; }
  void setMinimumDate(std::optional<platform::Date> date);
  std::optional<platform::Date> maximumDate() const { return maximum_; }
  void setMaximumDate(std::optional<platform::Date> date);
  std::optional<Color> textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color) { textColor_ = color; }

  // The user turns the wheels to `date`: it is kept within bounds and value changed is sent.
  bool pickByUser(platform::Date date);

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  platform::Date clamped(platform::Date date) const;

  platform::Date date_;
  Mode mode_ = Mode::dateAndTime;
  std::optional<platform::Date> minimum_;
  std::optional<platform::Date> maximum_;
  std::optional<Color> textColor_;
};

}  // namespace platform::ui
