#pragma once

namespace platform::store {

// How the open treats a store written with an earlier model.
struct StoreOptions {
  bool migrateAutomatically = true;
  bool inferMappingAutomatically = true;
};

}  // namespace platform::store
