#include "user_defaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "bundle.h"
#include "console.h"
#include "container.h"
#include "file_io.h"
#include "text.h"

namespace platform {
namespace {

std::string fileName() {
  return Bundle::main().bundleIdentifier().value_or("ftq") + ".plist";
}

std::filesystem::path standardFile() {
  return Container::current().preferencesDirectory() / fileName();
}

std::filesystem::path managedConfigurationFile() {
  return Container::current().root() / "Library" / "Managed Preferences" / fileName();
}

enum class WhenDamaged { setAside, leave };

// The dictionary in the file; empty when there is none or it cannot be read. A damaged file of the
// application's own defaults is set aside before they start empty: it may hold the person's plot layouts
// and favourites, and the next change would otherwise write over it.
PropertyList::Dictionary readDictionary(const std::filesystem::path& path, WhenDamaged whenDamaged) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  auto contents = PropertyList::fromFile(path);
  if (!contents || !contents->isDictionary()) {
    std::string fate = "ignored";
    if (whenDamaged == WhenDamaged::setAside) {
      const auto aside = setDamagedFileAside(path);
      fate = aside ? "it is kept as " + aside->filename().string() + " and the defaults start empty"
                   : "it could not be set aside; the defaults start empty";
    }
    console::writeLine("User defaults: " + path.string() + " is not a property-list dictionary; " + fate);
    return {};
  }
  return std::move(*contents->dictionary());
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  auto first = text.find_first_not_of(" \t\n\r");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The integer at the start of the text, like strtoll: blanks, a sign, digits; saturated on overflow.
std::int64_t leadingInteger(std::string_view text) {
  std::string copy(withoutLeadingBlanks(text));
  return std::strtoll(copy.c_str(), nullptr, 10);
}

// The number at the start of the text, always with '.' as the decimal point whatever the C locale.
double leadingDouble(std::string_view text) {
  std::string_view number = withoutLeadingBlanks(text);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) return 0;
  return value;
}

std::int64_t truncated(double value) {
  if (std::isnan(value)) return 0;
  constexpr double limit = 9223372036854775807.0;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

template <class T>
std::optional<T> copied(const T* value) {
  return value ? std::optional<T>(*value) : std::nullopt;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults{StandardTag{}};
  return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file) : isStandard_(false), file_(std::move(file)) {}

UserDefaults::UserDefaults(StandardTag) : isStandard_(true) {}

void UserDefaults::loadIfNeeded() const {
  if (loaded_) return;
  if (isStandard_) file_ = standardFile();
  values_ = readDictionary(file_, WhenDamaged::setAside);
  // The managed configuration is the administrator's file, never written here: it stays where it is.
  managed_ = isStandard_ ? readDictionary(managedConfigurationFile(), WhenDamaged::leave)
                         : PropertyList::Dictionary{};
  loaded_ = true;
}

const PropertyList* UserDefaults::find(const std::string& key) const {
  loadIfNeeded();
  auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

bool UserDefaults::saveOrRestore(std::vector<EarlierValue> earlier) {
  if (writeFileDurably(file_, PropertyList::dictionaryToBinary(values_))) {
    ++writes_;
    return true;
  }
  console::writeLine("User defaults: could not write " + file_.string());
  // Keeping the change in memory would show it as saved, and setting it again would then write nothing.
  // Latest first, so a key removed and then set again ends as it was before both.
  for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
    if (it->value) {
      values_.insert_or_assign(it->key, std::move(*it->value));
    } else {
      values_.erase(it->key);
    }
  }
  return false;
}

std::filesystem::path UserDefaults::filePath() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  return file_;
}

std::optional<PropertyList> UserDefaults::object(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return copied(find(key));
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  return value ? copied(value->string()) : std::nullopt;
}

std::int64_t UserDefaults::integer(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  if (!value) return 0;
  if (auto number = value->integer()) return *number;
  if (auto number = value->real()) return truncated(*number);
  if (auto flag = value->boolean()) return *flag ? 1 : 0;
  if (const auto* text = value->string()) return leadingInteger(*text);
  return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  if (!value) return 0;
  if (auto number = value->real()) return *number;
  if (auto flag = value->boolean()) return *flag ? 1 : 0;
  if (const auto* text = value->string()) return leadingDouble(*text);
  return 0;
}

bool UserDefaults::boolValue(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  if (!value) return false;
  if (auto flag = value->boolean()) return *flag;
  if (auto number = value->real()) return *number != 0;
  if (const auto* text = value->string()) {
    std::string word = lowercased(withoutLeadingBlanks(*text));
    return word == "yes" || word == "true" || leadingInteger(*text) != 0;
  }
  return false;
}

std::optional<PropertyList::Array> UserDefaults::array(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  return value ? copied(value->array()) : std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  const PropertyList::Array* entries = value ? value->array() : nullptr;
  if (!entries) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(entries->size());
  for (const auto& entry : *entries) {
    const std::string* text = entry.string();
    if (!text) return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}

std::optional<PropertyList::Dictionary> UserDefaults::dictionary(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyList* value = find(key);
  return value ? copied(value->dictionary()) : std::nullopt;
}

bool UserDefaults::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return find(key) != nullptr;
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  return values_;
}

bool UserDefaults::set(const std::string& key, PropertyList value) {
  return setValues({{key, std::move(value)}});
}

bool UserDefaults::setValues(PropertyList::Dictionary changes) {
  return setAndRemoveValues(std::move(changes), {});
}

bool UserDefaults::remove(const std::string& key) {
  return setAndRemoveValues({}, {key});
}

bool UserDefaults::setAndRemoveValues(PropertyList::Dictionary changes,
                                      const std::vector<std::string>& removals) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  return applyAndSave(std::move(changes), removals);
}

bool UserDefaults::changesAnything(PropertyList::Dictionary& changes,
                                   const std::vector<std::string>& removals) const {
  // The whole file is written for any change, and a large settings file takes a while: a value set
  // again as it stands, or the removal of an absent key, writes nothing.
  std::erase_if(changes, [&](const auto& change) {
    auto stored = values_.find(change.first);
    return stored != values_.end() && stored->second == change.second;
  });
  return !changes.empty() || std::any_of(removals.begin(), removals.end(),
                                         [&](const auto& key) { return values_.contains(key); });
}

bool UserDefaults::applyAndSave(PropertyList::Dictionary changes, const std::vector<std::string>& removals) {
  if (!changesAnything(changes, removals)) return true;
  // Only the keys this change touches are kept aside, not a copy of every value: the settings may hold
  // large lists.
  std::vector<EarlierValue> earlier;
  earlier.reserve(removals.size() + changes.size());
  auto setAside = [&](const std::string& key) {
    auto stored = values_.find(key);
    if (stored == values_.end()) {
      earlier.push_back({key, std::nullopt});
    } else {
      earlier.push_back({key, std::move(stored->second)});
      values_.erase(stored);
    }
  };
  for (const auto& key : removals) setAside(key);
  for (auto& [key, value] : changes) {
    setAside(key);
    values_.insert_or_assign(key, std::move(value));
  }
  return saveOrRestore(std::move(earlier));
}

std::optional<UserDefaults::PreparedChange> UserDefaults::prepareValues(
    PropertyList::Dictionary changes, const std::vector<std::string>& removals) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  PreparedChange prepared(*this, changes, removals);
  if (!changesAnything(changes, removals)) return prepared;
  prepared.values_ = values_;
  for (const auto& key : removals) prepared.values_.erase(key);
  for (auto& [key, value] : changes) prepared.values_.insert_or_assign(key, std::move(value));
  prepared.staged_ = StagedFile::write(file_, PropertyList::dictionaryToBinary(prepared.values_));
  if (!prepared.staged_) {
    console::writeLine("User defaults: could not write beside " + file_.string());
    return std::nullopt;
  }
  return prepared;
}

UserDefaults::PreparedChange::PreparedChange(UserDefaults& owner, PropertyList::Dictionary changes,
                                             std::vector<std::string> removals)
    : owner_(&owner),
      changes_(std::move(changes)),
      removals_(std::move(removals)),
      writtenBefore_(owner.writes_) {}

bool UserDefaults::PreparedChange::commit() {
  std::lock_guard lock(owner_->mutex_);
  owner_->loadIfNeeded();
  if (!staged_) return owner_->applyAndSave(std::move(changes_), removals_);
  auto staged = std::exchange(staged_, std::nullopt);
  if (owner_->writes_ != writtenBefore_) return owner_->applyAndSave(std::move(changes_), removals_);
  if (!staged->put()) {
    console::writeLine("User defaults: could not put " + owner_->file_.string() + " in place");
    return false;
  }
  owner_->values_ = std::move(values_);
  ++owner_->writes_;
  return true;
}

void UserDefaults::reloadFromDisk() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
  ++writes_;
  values_.clear();
  managed_.clear();
}

PropertyList::Dictionary UserDefaults::managedConfiguration() const {
  std::lock_guard lock(mutex_);
  if (managedForTesting_) return *managedForTesting_;
  loadIfNeeded();
  return managed_;
}

void UserDefaults::setManagedConfigurationForTesting(PropertyList::Dictionary configuration) {
  std::lock_guard lock(mutex_);
  managedForTesting_ = std::move(configuration);
}

void UserDefaults::resetForTesting() {
  {
    std::lock_guard lock(mutex_);
    managedForTesting_.reset();
  }
  reloadFromDisk();
}

}  // namespace platform
