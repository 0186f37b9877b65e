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

// Held while a file of defaults and its changes are read, and while a fold puts the file in place and
// removes the changes it holds, so that a reading never sees the new file with later changes gone missing
// or the old file without the changes it lacks. One for the process: an object may read another's file.
// Taken after an object's own mutex, never before.
std::mutex& diskMutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path changesFolder(const std::filesystem::path& file) {
  return file.parent_path() / (file.stem().string() + ".changes");
}

// The number of a change's file name ("12.plist"); nothing for any other name (a temporary file, a
// damaged change set aside).
std::optional<std::uint64_t> changeNumber(const std::string& name) {
  constexpr std::string_view kExtension = ".plist";
  if (!name.ends_with(kExtension)) return std::nullopt;
  const std::string_view digits(name.data(), name.size() - kExtension.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || number == 0)
    return std::nullopt;
  return number;
}

struct ChangeFile {
  std::uint64_t number;
  std::filesystem::path path;
  std::uintmax_t bytes;
};

// The changes in the folder, in the order they were written.
std::vector<ChangeFile> changeFiles(const std::filesystem::path& folder) {
  std::vector<ChangeFile> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto number = changeNumber(entry.path().filename().string());
    if (!number) continue;
    std::error_code sizeError;
    const auto bytes = entry.file_size(sizeError);
    files.push_back({*number, entry.path(), sizeError ? 0 : bytes});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return files;
}

// A change on the disk: the values it sets and the keys it removes (the removals first).
constexpr const char* kSetKey = "set";
constexpr const char* kRemovedKey = "removed";

PropertyList::Data changeBytes(PropertyList::Dictionary& changes, const std::vector<std::string>& removals) {
  PropertyList::Dictionary change{{kSetKey, std::move(changes)},
                                  {kRemovedKey, PropertyList::Array(removals.begin(), removals.end())}};
  auto bytes = PropertyList::dictionaryToBinary(change);
  changes = std::move(*change[kSetKey].dictionary());
  return bytes;
}

// Applies the change in the file to `values`. False, with `values` as they were, when the file holds no
// change (damaged, or gone).
bool applyChangeFile(PropertyList::Dictionary& values, const std::filesystem::path& path) {
  auto change = PropertyList::fromFile(path);
  auto* entries = change ? change->dictionary() : nullptr;
  auto set = entries ? entries->find(kSetKey) : decltype(entries->end()){};
  auto removed = entries ? entries->find(kRemovedKey) : decltype(entries->end()){};
  if (!entries || set == entries->end() || removed == entries->end() || !set->second.isDictionary() ||
      !removed->second.isArray()) {
    return false;
  }
  const auto& keys = *removed->second.array();
  if (!std::all_of(keys.begin(), keys.end(), [](const auto& key) { return key.isString(); })) return false;
  for (const auto& key : keys) values.erase(*key.string());
  for (auto& [key, value] : *set->second.dictionary()) values.insert_or_assign(key, std::move(value));
  return true;
}

// What a change costs on the disk: tmpfs and most file systems give each file at least one block.
constexpr std::uintmax_t kBlock = 4096;
std::uintmax_t roomTaken(std::uintmax_t bytes) {
  return std::max<std::uintmax_t>(kBlock, (bytes + kBlock - 1) / kBlock * kBlock);
}

// The changes are folded into the file once they take about as much room as it does, and at the least
// this much: the work of a fold, the file written whole, is then paid once for many changes.
constexpr std::uintmax_t kLeastFold = 64 * 1024;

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

// The lock of the disk is made first, so that it outlives every object whose fold may take it.
UserDefaults::UserDefaults(std::filesystem::path file) : isStandard_(false), file_(std::move(file)) {
  diskMutex();
}

UserDefaults::UserDefaults(StandardTag) : isStandard_(true) {
  diskMutex();
}

void UserDefaults::loadIfNeeded() const {
  if (loaded_) return;
  if (isStandard_) file_ = standardFile();
  unfolded_.clear();
  nextChange_ = 1;
  {
    std::lock_guard disk(diskMutex());
    values_ = readDictionary(file_, WhenDamaged::setAside);
    std::error_code error;
    const auto fileBytes = std::filesystem::file_size(file_, error);
    fileBytes_ = error ? 0 : fileBytes;
    for (const auto& change : changeFiles(changesFolder(file_))) {
      nextChange_ = change.number + 1;
      if (applyChangeFile(values_, change.path)) {
        unfolded_[change.number] = roomTaken(change.bytes);
        continue;
      }
      // A change that cannot be read is kept for a look, out of the way of the numbers to come.
      const auto aside = setDamagedFileAside(change.path);
      console::writeLine("User defaults: " + change.path.string() + " is no change of them; " +
                         (aside ? "it is kept as " + aside->filename().string() : "it could not be set aside"));
    }
  }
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

bool UserDefaults::changesAnything(PropertyList::Dictionary& changes, std::vector<std::string>& removals) const {
  // A value set again as it stands, or the removal of an absent key, writes nothing.
  std::erase_if(changes, [&](const auto& change) {
    auto stored = values_.find(change.first);
    return stored != values_.end() && stored->second == change.second;
  });
  std::erase_if(removals, [&](const auto& key) { return !values_.contains(key) && !changes.contains(key); });
  return !changes.empty() || !removals.empty();
}

std::optional<std::filesystem::path> UserDefaults::nextChangeFile() {
  const auto folder = changesFolder(file_);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    // The folder's own entry is on the disk before a change in it is reported saved.
    if (!createPrivateDirectories(folder) || !syncFolder(folder.parent_path())) return std::nullopt;
  }
  return folder / (std::to_string(nextChange_) + ".plist");
}

void UserDefaults::applyWritten(PropertyList::Dictionary changes, const std::vector<std::string>& removals,
                                std::uintmax_t bytes) {
  for (const auto& key : removals) values_.erase(key);
  for (auto& [key, value] : changes) values_.insert_or_assign(key, std::move(value));
  unfolded_[nextChange_++] = roomTaken(bytes);
  ++writes_;
  std::uintmax_t pending = 0;
  for (const auto& [number, room] : unfolded_) pending += room;
  if (foldQueued_ || pending < std::max(fileBytes_, kLeastFold)) return;
  foldQueued_ = true;
  folding_.submit([this] { fold(); });
}

bool UserDefaults::applyAndSave(PropertyList::Dictionary changes, const std::vector<std::string>& removals) {
  std::vector<std::string> removed = removals;
  if (!changesAnything(changes, removed)) return true;
  const auto bytes = changeBytes(changes, removed);
  const auto path = nextChangeFile();
  if (!path || !writeFileDurably(*path, bytes)) {
    console::writeLine("User defaults: could not write " + changesFolder(file_).string());
    return false;
  }
  applyWritten(std::move(changes), removed, bytes.size());
  return true;
}

std::optional<UserDefaults::PreparedChange> UserDefaults::prepareValues(
    PropertyList::Dictionary changes, const std::vector<std::string>& removals) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  // As asked, not only what differs now: should the defaults be written before the commit, it writes all
  // of it over what they hold then. Applied to the values, what is already there changes nothing.
  PreparedChange prepared(*this, changes, removals);
  std::vector<std::string> removed = removals;
  if (!changesAnything(changes, removed)) return prepared;
  const auto bytes = changeBytes(changes, removed);
  const auto path = nextChangeFile();
  prepared.staged_ = path ? StagedFile::write(*path, bytes) : std::nullopt;
  if (!prepared.staged_) {
    console::writeLine("User defaults: could not write beside " + changesFolder(file_).string());
    return std::nullopt;
  }
  prepared.bytes_ = bytes.size();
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
  auto staged = std::exchange(staged_, std::nullopt);
  if (!staged || owner_->writes_ != writtenBefore_) return owner_->applyAndSave(std::move(changes_), removals_);
  if (!staged->put()) {
    console::writeLine("User defaults: could not put a change in place in " +
                       changesFolder(owner_->file_).string());
    return false;
  }
  owner_->applyWritten(std::move(changes_), removals_, bytes_);
  return true;
}

bool UserDefaults::fold() {
  std::filesystem::path file;
  std::uint64_t through = 0;
  std::uint64_t reading = 0;
  {
    std::lock_guard lock(mutex_);
    foldQueued_ = false;
    if (!loaded_ || unfolded_.empty()) return true;
    file = file_;
    through = unfolded_.rbegin()->first;
    reading = readings_;
  }
  // From the disk, as a reading would take it: nothing here waits for the values in memory.
  PropertyList::Dictionary values;
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    auto contents = PropertyList::fromFile(file);
    if (!contents || !contents->isDictionary()) return false;  // for the next reading to set aside
    values = std::move(*contents->dictionary());
  }
  const auto folder = changesFolder(file);
  std::vector<ChangeFile> folded;
  for (auto& change : changeFiles(folder)) {
    if (change.number > through) break;
    if (!applyChangeFile(values, change.path)) return false;
    folded.push_back(std::move(change));
  }
  const auto bytes = PropertyList::dictionaryToBinary(values);
  auto staged = StagedFile::write(file, bytes);
  if (!staged) return false;
  {
    std::lock_guard disk(diskMutex());
    if (!staged->put()) return false;
    for (const auto& change : folded) std::filesystem::remove(change.path, error);
  }
  syncFolder(folder);
  std::lock_guard lock(mutex_);
  if (readings_ != reading) return true;
  for (const auto& change : folded) unfolded_.erase(change.number);
  fileBytes_ = bytes.size();
  return true;
}

bool UserDefaults::synchronize() {
  bool folded = false;
  folding_.submit([&] { folded = fold(); });
  folding_.waitUntilIdle();
  return folded;
}

void UserDefaults::reloadFromDisk() {
  folding_.waitUntilIdle();
  std::lock_guard lock(mutex_);
  loaded_ = false;
  ++writes_;
  ++readings_;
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
