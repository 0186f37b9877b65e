#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "date.h"

namespace platform {

// Turns dates into text and back with an ICU pattern ("dd.MM.yyyy", "d MMMM yyyy HH:mm"), in a locale
// ("de_DE") and a time zone ("Europe/Berlin"). An empty locale or time zone means the device profile's.
// Safe to share between threads.
class DateFormatter {
 public:
  explicit DateFormatter(std::string pattern, std::string localeIdentifier = "",
                         std::string timeZoneIdentifier = "");
  DateFormatter(DateFormatter&&) noexcept;
  DateFormatter& operator=(DateFormatter&&) noexcept;
  ~DateFormatter();

  // The locale's short date style, without time ("12/24/26" in en_US, "24.12.26" in de_DE), as the
  // locale's own pattern.
  static DateFormatter shortDateStyle(std::string localeIdentifier = "", std::string timeZoneIdentifier = "");
  // The locale's own pattern for the fields a template names ("yMMMd": "May 17, 2026" in en_US,
  // "17. Mai 2026" in de_DE; "jm": the locale's clock).
  static DateFormatter fromTemplate(std::string_view fields, std::string localeIdentifier = "",
                                    std::string timeZoneIdentifier = "");

  std::string string(Date date) const;
  // The whole text must match the pattern, strictly (no 31 February); nothing otherwise.
  std::optional<Date> date(std::string_view text) const;

  const std::string& pattern() const;
  const std::string& localeIdentifier() const;
  // The zone in use: an unknown identifier falls back to "UTC", with a line on the console.
  const std::string& timeZoneIdentifier() const;

 private:
  struct Implementation;
  static std::shared_ptr<Implementation> sharedImplementation(std::string pattern,
                                                              std::string localeIdentifier,
                                                              std::string timeZoneIdentifier);
  std::shared_ptr<Implementation> implementation_;
};

}  // namespace platform
