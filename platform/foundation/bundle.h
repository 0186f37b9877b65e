#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "property_list.h"

namespace platform {

// A folder of resources with its Info values ("Info.plist") and string tables ("<lang>.lproj/*.strings").
//
// The main bundle's folder is $FTQ_RESOURCES if set, else "Resources" beside the executable, else
// "../Resources" from it. The Info values are read when the bundle is made; only tests change them.
class Bundle {
 public:
  static Bundle& main();
  explicit Bundle(std::filesystem::path resourceDirectory);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  std::filesystem::path resourceDirectory() const { return resourceDirectory_; }

  // The pointer stays valid until the Info values change (overrideInfoValue, resetForTesting).
  const PropertyList* infoValue(const std::string& key) const;
  // Only when the value is a String.
  std::optional<std::string> infoString(const std::string& key) const;
  // A String Info value as the device's language shows it: from "<lang>.lproj/InfoPlist.strings" when
  // that table has the key (the usage descriptions the system shows in its questions), else the value.
  std::optional<std::string> localizedInfoString(const std::string& key) const;
  // "CFBundleIdentifier", when there is one.
  std::optional<std::string> bundleIdentifier() const { return infoString("CFBundleIdentifier"); }

  // Replaces an Info value for the rest of the run, as deployment values given on the command line do;
  // nullopt removes the key. resetForTesting() forgets every override.
  void overrideInfoValue(const std::string& key, std::optional<PropertyList> value);
  void setInfoValueForTesting(const std::string& key, std::optional<PropertyList> value) {
    overrideInfoValue(key, std::move(value));
  }
  // Forgets the test values and the cached string tables and reads Info.plist again; the main bundle
  // also looks for its folder again.
  void resetForTesting();

  // ("Zedi", "momd") → <folder>[/subdirectory]/Zedi.momd, looked up first in the device language's
  // "<lang>.lproj", then "Base.lproj" and "en.lproj", then the folder itself. A file or a folder.
  std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type,
                                                       const std::string& subdirectory = "") const;
  // The folders pathForResource looks in, in its order: the device language's "<lang>.lproj",
  // "Base.lproj", "en.lproj", then the folder itself.
  std::vector<std::filesystem::path> searchFolders(const std::string& subdirectory = "") const;
  // Every entry named "*.<type>" in the folder itself (not in .lproj folders), sorted by name.
  std::vector<std::filesystem::path> pathsForResources(const std::string& type,
                                                       const std::string& subdirectory = "") const;

  // The text for `key` in "<lang>.lproj/<table>.strings" of the device language, else of English, else
  // the key itself. Tables are read once and kept.
  std::string localizedString(const std::string& key, const std::string& table = "Localizable") const;

 private:
  struct MainBundleTag {};
  explicit Bundle(MainBundleTag);

  void loadInfo();
  std::shared_ptr<const std::map<std::string, std::string>> stringTable(const std::string& language,
                                                                        const std::string& table) const;

  bool isMain_ = false;
  std::filesystem::path resourceDirectory_;
  PropertyList::Dictionary info_;
  mutable std::mutex tablesMutex_;
  mutable std::map<std::pair<std::string, std::string>,
                   std::shared_ptr<const std::map<std::string, std::string>>>
      tables_;
};

}  // namespace platform
