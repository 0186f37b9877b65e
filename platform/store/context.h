#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/store/coordinator.h"
#include "platform/store/key_set.h"
#include "platform/store/managed_object.h"
#include "platform/store/model.h"
#include "platform/store/predicate.h"

namespace platform::store {

class RowReader;
class SQLiteStore;
struct StoredRow;

// The object graph of one store, in memory, on the main thread. It holds one object per row (fetching a row
// twice gives the same object) and keeps every object it has alive until it forgets it. Changes stay here
// until save(), which writes only what was inserted, changed or deleted, in one transaction.
//
// Fetches see the pending changes: inserted objects that match are included, deleted ones are not, and
// changed objects are matched by their values in memory. When the store cannot be read, fetch and count
// throw StoreFailure.
class ManagedObjectContext {
 public:
  explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
  ~ManagedObjectContext();
  ManagedObjectContext(const ManagedObjectContext&) = delete;
  ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

  const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const {
    return coordinator_;
  }
  const ObjectModel& model() const { return *model_; }

  // Objects of the entity are made as T from now on (T derives from ManagedObject and inherits its
  // constructor). Register before the first insert or fetch of the entity.
  template <class T>
  void registerClass(const std::string& entityName) {
    static_assert(std::is_base_of_v<ManagedObject, T>, "an entity class derives from ManagedObject");
    factories_.at(model_->requireEntity(entityName).index()) =
        [](const ManagedObject::Construction& construction) {
          return std::shared_ptr<ManagedObject>(std::make_shared<T>(construction));
        };
  }

  // A new object with its attributes' defaults and a primary key of its own.
  std::shared_ptr<ManagedObject> insertNewObject(const std::string& entityName);
  // As T; an entity not registered as T is a programming error (std::logic_error), and nothing is inserted.
  template <class T>
  std::shared_ptr<T> insert(const std::string& entityName) {
    auto object = insertNewObject(entityName);
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) {
      deleteObject(object);
      throw std::logic_error("the entity " + entityName + " is not registered with the class asked for");
    }
    return typed;
  }

  std::vector<std::shared_ptr<ManagedObject>> fetch(const FetchRequest& request);
  template <class T>
  std::vector<std::shared_ptr<T>> fetch(const FetchRequest& request) {
    return objectsAs<T>(fetch(request));
  }
  std::size_t count(const FetchRequest& request);
  // Reads the to-many relationship's members of all the owners (objects of this context, of one entity)
  // in a few queries instead of one per owner, as a caller that will walk every owner's members next
  // wants: owners that are most of their entity's objects in one pass over all stored members, others in
  // batches. Members of other owners are not read. Owners whose members are read already are left as they
  // are. Throws StoreFailure as fetch does.
  void prefetchMembers(const std::vector<std::shared_ptr<ManagedObject>>& owners,
                       const std::string& relationshipName);
  // Reads the to-many relationship's members of every member of the owner's to-many `ownersRelationship`
  // (the samples of all an assessment's plots) in one query that joins the members to their owners, as a
  // caller that walks them all next wants. Members read already are left as they are. Throws StoreFailure
  // as fetch does.
  void prefetchMembersOfMembers(const ManagedObject& owner, const std::string& ownersRelationship,
                                const std::string& relationshipName);
  // The object with the ID, from memory or from the store; nullptr when there is none (or it is deleted).
  std::shared_ptr<ManagedObject> existingObject(const ObjectID& objectID);

  // Marks the object deleted, applies the delete rules at once (cascade deletes the members, nullify clears
  // their inverse) and takes it out of its owners' to-many sets. An object inserted since the last save is
  // simply forgotten.
  void deleteObject(const std::shared_ptr<ManagedObject>& object);

  bool hasChanges() const;
  // Writes the pending changes in one transaction. On error nothing is written and the changes stay pending.
  // Errors: 1570 when a non-optional attribute is absent, 134030 when the store refuses the changes (with
  // the SQLite error beneath it), also when there is no store.
  [[nodiscard]] std::optional<platform::Error> save();
  // Takes back every pending change, as after a save the store refused: changed and deleted objects show
  // their stored values again (read from the store), inserted objects leave the context (they count as
  // deleted for whoever still holds them), and to-many sets that a change touched are read again on first
  // use. An object whose row cannot be read back is let go by the context as well.
  void rollback();
  // Forgets every object and every pending change.
  void reset();

 private:
  friend class ManagedObject;
  using Factory = std::function<std::shared_ptr<ManagedObject>(const ManagedObject::Construction&)>;
  using ObjectPointer = std::shared_ptr<ManagedObject>;
  // Primary keys are handed out in sequence, and objects are made and looked up in runs of neighbouring
  // keys (the members of one owner). This hash keeps each run of 256 neighbouring keys in neighbouring
  // slots, so that the registry is read and written in runs as well rather than a cache line per object;
  // the runs themselves, and the tags abseil matches first, are spread, so that no stride of keys piles up.
  struct KeyRunHash {
    std::size_t operator()(std::int64_t key) const {
      constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ull;  // 2^64 / golden ratio
      const auto bits = static_cast<std::uint64_t>(key);
      const std::uint64_t slot = (((bits >> 8) * kSpread) >> 24) + (bits & 0xFF);
      const std::uint64_t tag = (bits * kSpread) >> 57;
      // abseil finds the slot from the bits above the lowest seven, and takes those seven as the tag.
      return static_cast<std::size_t>((slot << 7) | tag);
    }
  };
  using ObjectsByKey = absl::flat_hash_map<std::int64_t, ObjectPointer, KeyRunHash>;

  // Per entity: the changes since the last save, by primary key.
  struct PendingChanges {
    KeySet inserted;
    KeySet updated;
    KeySet deleted;
    bool empty() const { return inserted.size() == 0 && updated.size() == 0 && deleted.size() == 0; }
  };

  // An object with the stored row's values, or with the defaults when there is no row. It is returned as
  // the context holds it (valid until the next object is made): a caller that keeps it makes a copy.
  const ObjectPointer& makeObject(const EntityDescription& entity, std::int64_t primaryKey,
                                  StoredRow* stored = nullptr);
  ManagedObject* registeredObject(const EntityDescription& entity, std::int64_t primaryKey) const;
  // The object from memory, else from the store; nullptr when neither has it.
  std::shared_ptr<ManagedObject> loadedObject(const EntityDescription& entity, std::int64_t primaryKey);
  const ObjectPointer& objectFromRow(const EntityDescription& entity, const RowReader& row);
  // Every object of the entity that matches, the pending changes included (as fetch finds them). Given
  // `storedRowWanted`, a stored row whose object is not in memory yet is made into one only when it says so.
  void forEachMatchingObject(const EntityDescription& entity, const Predicate* predicate,
                             const std::function<void(const ObjectPointer&)>& found,
                             const std::function<bool(const RowReader&)>& storedRowWanted = {});
  // The same, with the stored rows read by `storedRows` (which passes each to the function it is given)
  // instead of by the predicate; the predicate still judges the objects changed in memory.
  using RowVisitor = std::function<void(const RowReader&)>;
  using StoredRows = std::function<void(SQLiteStore&, const RowVisitor&)>;
  void forEachMatchingObject(const EntityDescription& entity, const Predicate* predicate,
                             const std::function<void(const ObjectPointer&)>& found,
                             const std::function<bool(const RowReader&)>& storedRowWanted,
                             const StoredRows& storedRows);
  std::vector<std::shared_ptr<ManagedObject>> matchingObjects(const EntityDescription& entity,
                                                              const Predicate* predicate);
  void forget(ManagedObject& object);
  void detachAll();

  // Called by objects.
  void noteUpdated(ManagedObject& object);
  void assignKey(ManagedObject& object, const RelationshipDescription& relationship, std::int64_t key);
  void setToOne(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject* target);
  KeySet& members(const ManagedObject& owner, const RelationshipDescription& relationship);
  // The owners' member sets, by owner key, as prefetchMembers fills them.
  using MemberSets = absl::flat_hash_map<std::int64_t, KeySet*>;
  using MemberFound = std::function<void(const ObjectPointer&)>;
  // Gives each owner an empty member set and runs `read`, which passes every member it finds to the
  // function it is given (members of other owners are passed over). When `read` throws, the owners get
  // their sets taken back, to be read again on first use.
  void fillMemberSets(std::span<ManagedObject* const> owners, const RelationshipDescription& relationship,
                      const std::function<void(const MemberSets&, const MemberFound&)>& read);
  std::vector<std::shared_ptr<ManagedObject>> memberObjects(const ManagedObject& owner,
                                                            const RelationshipDescription& relationship);
  void applyDeleteRule(ManagedObject& object, const RelationshipDescription& relationship);

  // The stored row's values again, and no pending change; false when the row cannot be read.
  bool restoreStoredValues(ManagedObject& object);
  // Owners of to-many sets whose members are of the flagged entities read their sets again on first use.
  void forgetMemberSets(const std::vector<bool>& memberEntityChanged);

  std::optional<platform::Error> validateChanges() const;
  // Whether the pending changes are one changed object and nothing else: written by one statement.
  bool isOneUpdate() const;
  void writeChanges();
  void didSave();

  std::shared_ptr<PersistentStoreCoordinator> coordinator_;
  std::shared_ptr<const ObjectModel> model_;
  std::vector<Factory> factories_;  // per entity; empty: plain ManagedObject
  // Per entity: its description, sharing ownership of the model, as each object of it holds it.
  std::vector<std::shared_ptr<const EntityDescription>> entityHandles_;
  std::vector<ObjectsByKey> objects_;    // per entity: every object the context holds
  std::vector<PendingChanges> changes_;  // per entity
};

}  // namespace platform::store
