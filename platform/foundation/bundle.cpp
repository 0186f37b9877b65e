/*
 * Finds a resource folder, reads its Info.plist into a dictionary, and answers lookups of Info
 * values, resource files and localized strings. Path lookups try the device language's .lproj,
 * then Base.lproj and en.lproj, then the folder itself. Each string table is read once per
 * language and table name and kept behind tablesMutex_. The main bundle is a function-local static
 * whose folder comes from the environment or from where the executable lies.
 */
#include "bundle.h"

#include <algorithm>
#include <cstdlib>

#include "console.h"
#include "device_profile.h"
#include "file_io.h"
#include "localized_string.h"

namespace platform {
namespace {

std::filesystem::path mainResourceDirectory() {
  // An empty FTQ_RESOURCES counts as unset.
  if (const char* fromEnvironment = std::getenv("FTQ_RESOURCES"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  std::error_code error;
  // When /proc/self/exe cannot be read, the error overload gives an empty path, so both candidates
  // become relative to the working directory.
  std::filesystem::path executableDirectory =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  std::filesystem::path beside = executableDirectory / "Resources";
  if (std::filesystem::is_directory(beside, error)) return beside;
  // Returned without a check; if it is missing, loadInfo finds no Info.plist and leaves the values
  // empty.
  return (executableDirectory / ".." / "Resources").lexically_normal();
}

// The folders a localized resource is looked for in, most specific first.
std::vector<std::filesystem::path> localizedSearchFolders(const std::filesystem::path& base) {
  const std::string language = DeviceProfile::current().language;
  std::vector<std::filesystem::path> folders;
  for (const std::string& name : {language + ".lproj", std::string("Base.lproj"), std::string("en.lproj")}) {
    auto folder = base / name;
    // Skips repeats: with language "en" the list is en.lproj, Base.lproj, then the folder, and the
    // second en.lproj is dropped.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  folders.push_back(base);
  return folders;
}

}  // namespace

Bundle& Bundle::main() {
  static Bundle bundle{MainBundleTag{}};
  return bundle;
}

Bundle::Bundle(std::filesystem::path resourceDirectory) : resourceDirectory_(std::move(resourceDirectory)) {
  loadInfo();
}

// isMain_ lets resetForTesting search for the folder again, but only for the main bundle.
Bundle::Bundle(MainBundleTag) : isMain_(true), resourceDirectory_(mainResourceDirectory()) {
  loadInfo();
}

void Bundle::loadInfo() {
  // Cleared first, so a missing or malformed file leaves no values from an earlier read.
  info_.clear();
  const auto path = resourceDirectory_ / "Info.plist";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  auto info = PropertyList::fromFile(path);
  // A file that parses but is not a dictionary is reported and ignored, just like an unreadable
  // one.
  if (!info || !info->isDictionary()) {
    console::writeLine("Bundle: " + path.string() + " is not a property-list dictionary");
    return;
  }
  info_ = std::move(*info->dictionary());
}

const PropertyList* Bundle::infoValue(const std::string& key) const {
  auto found = info_.find(key);
  return found == info_.end() ? nullptr : &found->second;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  const PropertyList* value = infoValue(key);
  if (!value || !value->string()) return std::nullopt;
  return *value->string();
}

void Bundle::overrideInfoValue(const std::string& key, std::optional<PropertyList> value) {
  if (value) {
    // Overrides live in info_ itself, so the next loadInfo drops them.
    info_.insert_or_assign(key, std::move(*value));
  } else {
    info_.erase(key);
  }
}

void Bundle::resetForTesting() {
  if (isMain_) resourceDirectory_ = mainResourceDirectory();
  loadInfo();
  // tables_ is cleared under the same lock that stringTable takes.
  std::lock_guard lock(tablesMutex_);
  tables_.clear();
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                             const std::string& subdirectory) const {
  // An empty type uses the name as it is: ("Info", "") looks for "Info".
  const std::string fileName = type.empty() ? name : name + "." + type;
  std::error_code error;
  for (const auto& folder : localizedSearchFolders(resourceDirectory_ / subdirectory)) {
    auto candidate = folder / fileName;
    // exists matches files and folders alike, and the first hit in search order wins.
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> Bundle::searchFolders(const std::string& subdirectory) const {
  return localizedSearchFolders(resourceDirectory_ / subdirectory);
}

std::vector<std::filesystem::path> Bundle::pathsForResources(const std::string& type,
                                                             const std::string& subdirectory) const {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  // If the folder is missing, the error overload yields the end iterator, so the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(resourceDirectory_ / subdirectory, error)) {
    // extension() takes only the last suffix: "a.tar.gz" matches type "gz" and never matches
    // "tar.gz".
    if (entry.path().extension() == "." + type) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::shared_ptr<const StringsTable> Bundle::stringTable(const std::string& language,
                                                        const std::string& table) const {
  std::lock_guard lock(tablesMutex_);
  // operator[] inserts an empty pointer on the first lookup; that slot is the cache entry filled
  // below.
  auto& cached = tables_[{language, table}];
  if (cached) return cached;

  StringsTable entries;
  const auto path = resourceDirectory_ / (language + ".lproj") / (table + ".strings");
  // A missing or unparsable file still caches an empty table, so the file is not read again.
  if (auto text = readFile(path)) {
    std::string error;
    if (auto parsed = parseStrings(*text, &error)) {
      entries = std::move(*parsed);
    } else {
      console::writeLine("Bundle: " + path.string() + ", " + error);
    }
  }
  cached = std::make_shared<const StringsTable>(std::move(entries));
  return cached;
}

std::optional<std::string> Bundle::localizedInfoString(const std::string& key) const {
  // Only the device language's table is checked, with no English fallback, before the plain Info
  // value.
  auto strings = stringTable(DeviceProfile::current().language, "InfoPlist");
  if (auto found = strings->find(key); found != strings->end()) return found->second;
  return infoString(key);
}

std::string Bundle::localizedString(const std::string& key, const std::string& table) const {
  const std::string language = DeviceProfile::current().language;
  // With language "fr" this looks in fr.lproj, then en.lproj; with "en" the same cached table is
  // simply checked twice.
  for (const std::string& candidate : {language, std::string("en")}) {
    auto strings = stringTable(candidate, table);
    if (auto found = strings->find(key); found != strings->end()) return found->second;
  }
  return key;
}

}  // namespace platform
