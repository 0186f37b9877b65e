#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "property_list.h"

namespace platform {

// The application's small settings, kept in one property-list file of the container and written after
// every change: to a temporary file, flushed to disk, then renamed over the old one, so a crash or a power
// loss leaves the old file or the new one. Safe from any thread.
//
// The standard defaults live in Container::current().preferencesDirectory()/"<bundle identifier>.plist"
// ("ftq.plist" without an identifier). The file is read on first use after construction or
// reloadFromDisk().
class UserDefaults {
 public:
  static UserDefaults& standard();
  // Defaults kept in a file of their own; the folder must exist.
  explicit UserDefaults(std::filesystem::path file);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  std::filesystem::path filePath() const;

  std::optional<PropertyList> object(const std::string& key) const;
  // Only when the stored value is a String.
  std::optional<std::string> string(const std::string& key) const;
  // 0 when absent. A Real is truncated, a String gives its leading integer ("42 apples" → 42), a Boolean
  // gives 0 or 1.
  std::int64_t integer(const std::string& key) const;
  // 0 when absent. An Integer, Real, Boolean or a String that starts with a number.
  double doubleValue(const std::string& key) const;
  // false when absent. A String is true when it is "YES" or "true" (in any case) or starts with a
  // non-zero integer; a number when it is not zero.
  bool boolValue(const std::string& key) const;
  std::optional<PropertyList::Array> array(const std::string& key) const;
  // Only when the stored value is an Array whose every entry is a String (an empty Array gives an empty
  // list); one entry of another type gives nothing.
  std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
  std::optional<PropertyList::Dictionary> dictionary(const std::string& key) const;
  bool contains(const std::string& key) const;
  PropertyList::Dictionary dictionaryRepresentation() const;

  // Each change is written before it returns. True when the file holds it (or nothing needed writing).
  // False when the file could not be written (a full disk, say): the change is then dropped as a whole,
  // the old file stays as it was and the values read back are the stored ones; a console line says so.
  bool set(const std::string& key, PropertyList value);
  // Sets every key of `changes` and writes the file once (not at all when every value is already stored).
  bool setValues(PropertyList::Dictionary changes);
  bool remove(const std::string& key);
  // Sets every key of `changes` and removes every key of `removals` in one write of the file: all of it is
  // kept or, on false, none of it.
  bool setAndRemoveValues(PropertyList::Dictionary changes, const std::vector<std::string>& removals);

  // A change that must go together with a write elsewhere (a store's save), so that a failure of either
  // leaves both as they were: the settings with the change are written and flushed beside the file, and
  // neither the file nor the values read back change until commit(), which puts them in place by a rename
  // that takes no further room on the disk. Dropped uncommitted, the change leaves no trace.
  class PreparedChange {
   public:
    // True when the file and the values hold the change. When the defaults were written in between, the
    // change is written again over what they hold by then (and may then fail as set() does). False when
    // the rename fails: the file and the values stay as they were. Once only.
    bool commit();

   private:
    friend class UserDefaults;
    PreparedChange(UserDefaults& owner, PropertyList::Dictionary changes, std::vector<std::string> removals);

    UserDefaults* owner_;
    PropertyList::Dictionary changes_;
    std::vector<std::string> removals_;
    PropertyList::Dictionary values_;   // what the file holds once committed
    std::optional<StagedFile> staged_;  // nothing when the change writes nothing
    std::uint64_t writtenBefore_ = 0;
  };
  // As setAndRemoveValues, prepared for a later commit. Nothing when the file with the change cannot be
  // written beside the old one (a full disk, say); a console line says so.
  std::optional<PreparedChange> prepareValues(PropertyList::Dictionary changes,
                                              const std::vector<std::string>& removals);

  // Forgets what is in memory; the next access reads the file again (the standard defaults first look
  // for their file again, in the current container).
  void reloadFromDisk();

  // The configuration an administrator pushed to the device; read-only for the application. Read from
  // the container's "Library/Managed Preferences/<bundle identifier>.plist" when there is one.
  PropertyList::Dictionary managedConfiguration() const;
  // Replaces the managed configuration until resetForTesting().
  void setManagedConfigurationForTesting(PropertyList::Dictionary configuration);
  // Drops the test configuration and reloads everything from disk.
  void resetForTesting();

 private:
  struct StandardTag {};
  explicit UserDefaults(StandardTag);

  // Callers hold mutex_.
  void loadIfNeeded() const;
  const PropertyList* find(const std::string& key) const;
  // What a key held before a change: nothing when it was absent.
  struct EarlierValue {
    std::string key;
    std::optional<PropertyList> value;
  };
  // Writes values_; when that fails, the keys of `earlier` (in the order they were changed) go back to
  // what they held, so that values_ is again what the file holds.
  bool saveOrRestore(std::vector<EarlierValue> earlier);
  // setAndRemoveValues under mutex_.
  bool applyAndSave(PropertyList::Dictionary changes, const std::vector<std::string>& removals);
  // Drops from `changes` what is stored as it stands; whether anything is left to write.
  bool changesAnything(PropertyList::Dictionary& changes, const std::vector<std::string>& removals) const;

  mutable std::mutex mutex_;
  const bool isStandard_;
  mutable std::filesystem::path file_;
  mutable bool loaded_ = false;
  mutable PropertyList::Dictionary values_;
  mutable PropertyList::Dictionary managed_;
  // Counts the writes of the file and the readings of it, so a prepared change knows what it was made on.
  mutable std::uint64_t writes_ = 0;
  std::optional<PropertyList::Dictionary> managedForTesting_;
};

}  // namespace platform
