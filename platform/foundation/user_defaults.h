#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "property_list.h"
#include "worker_queue.h"

namespace platform {

// The application's settings, kept in one property-list file of the container. A change is written before
// it returns, as a small file of its own that holds only what changed ("<name>.changes/<n>.plist" beside the
// file: the values set and the keys removed), flushed to disk and renamed into place, so a crash, a kill or
// a power loss leaves every change reported saved and none in part; its cost does not grow with the
// settings (a device may keep the layouts of many large fields). The changes are folded into the file
// itself off the caller's path, on a thread of the defaults' own, once they add up to about the file's
// size (many changes in one go): the file is written whole beside the old one, flushed, renamed over it,
// and only then are the changes it holds removed. Reading takes the file, then the changes in their order.
// Safe from any thread; one object writes a file (others may read it).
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

  // Each change is written before it returns. True when the disk holds it (or nothing needed writing).
  // False when it could not be written (a full disk, say): the change is then dropped as a whole, what is
  // on the disk stays as it was and the values read back are the stored ones; a console line says so.
  bool set(const std::string& key, PropertyList value);
  // Sets every key of `changes` and writes the file once (not at all when every value is already stored).
  bool setValues(PropertyList::Dictionary changes);
  bool remove(const std::string& key);
  // Sets every key of `changes` and removes every key of `removals` in one write of the file: all of it is
  // kept or, on false, none of it.
  bool setAndRemoveValues(PropertyList::Dictionary changes, const std::vector<std::string>& removals);

  // A change that must go together with a write elsewhere (a store's save), so that a failure of either
  // leaves both as they were: the change is written and flushed beside the others, and neither what is
  // read from the disk nor the values read back change until commit(), which puts it in place by a rename
  // that takes no further room on the disk. Dropped uncommitted, the change leaves no trace.
  class PreparedChange {
   public:
    // True when the disk and the values hold the change. When the defaults were written in between, the
    // change is written again over what they hold by then (and may then fail as set() does). False when
    // the rename fails: the disk and the values stay as they were. Once only.
    bool commit();

   private:
    friend class UserDefaults;
    PreparedChange(UserDefaults& owner, PropertyList::Dictionary changes, std::vector<std::string> removals);

    UserDefaults* owner_;
    PropertyList::Dictionary changes_;
    std::vector<std::string> removals_;
    std::optional<StagedFile> staged_;  // nothing when the change writes nothing
    std::uintmax_t bytes_ = 0;          // the staged change's size
    std::uint64_t writtenBefore_ = 0;
  };
  // As setAndRemoveValues, prepared for a later commit. Nothing when the change cannot be written beside
  // the others (a full disk, say); a console line says so.
  std::optional<PreparedChange> prepareValues(PropertyList::Dictionary changes,
                                              const std::vector<std::string>& removals);

  // Folds every change written so far into the file itself, and waits for it: for tests and for an
  // orderly end (a change is kept without it). False when the file could not be written; the changes then
  // stay where they are, and nothing is lost.
  bool synchronize();

  // Forgets what is in memory; the next access reads the file and its changes again (the standard
  // defaults first look for their file again, in the current container). Waits for a fold under way.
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
  // setAndRemoveValues under mutex_.
  bool applyAndSave(PropertyList::Dictionary changes, const std::vector<std::string>& removals);
  // Drops from `changes` what is stored as it stands and from `removals` what is absent; whether anything
  // is left to write.
  bool changesAnything(PropertyList::Dictionary& changes, std::vector<std::string>& removals) const;
  // The next change's file, its folder made when it is the first. Nothing when the folder cannot be made.
  std::optional<std::filesystem::path> nextChangeFile();
  // Takes a change that is now on the disk into the values, and folds the changes into the file once
  // they add up.
  void applyWritten(PropertyList::Dictionary changes, const std::vector<std::string>& removals,
                    std::uintmax_t bytes);

  // Folds the changes written so far into the file; on the folding thread. False when it failed.
  bool fold();

  mutable std::mutex mutex_;
  const bool isStandard_;
  mutable std::filesystem::path file_;
  mutable bool loaded_ = false;
  mutable PropertyList::Dictionary values_;
  mutable PropertyList::Dictionary managed_;
  // Counts the writes of a change and the readings of the file, so a prepared change knows what it was
  // made on; counts the readings alone, so a fold knows whether the defaults were read again since it
  // began.
  mutable std::uint64_t writes_ = 0;
  mutable std::uint64_t readings_ = 0;
  std::optional<PropertyList::Dictionary> managedForTesting_;
  // The changes on the disk not yet folded into the file, by number, with their sizes; the file's size.
  mutable std::map<std::uint64_t, std::uintmax_t> unfolded_;
  mutable std::uint64_t nextChange_ = 1;
  mutable std::uintmax_t fileBytes_ = 0;
  bool foldQueued_ = false;
  WorkerQueue folding_{"user defaults"};  // last: stops before what its jobs use goes
};

}  // namespace platform
