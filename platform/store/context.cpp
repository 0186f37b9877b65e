/*
 * Keeps, for each entity, a table of live objects keyed by primary key and a set of pending
 * changes (inserted, updated, deleted), over a SQLite store reached through the coordinator. Reads
 * merge stored rows with memory: forEachMatchingObject judges an object changed in memory by its
 * in-memory values and adds pending inserts, so fetch and count see unsaved work. Relationship
 * edits keep both sides consistent through setToOne, assignKey and the cached to-many key sets,
 * which are filled lazily or in bulk by the prefetch methods. save validates, writes every change
 * inside one store write and then clears the change sets in didSave; rollback restores stored
 * values instead.
 */
#include "context.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>

#include "platform/store/sqlite_store.h"

namespace platform::store {
namespace {

// Wraps a SQLite failure during a read in a StoreFailure that carries the store-open error code
// together with SQLite's code and message.
StoreFailure readFailure(const sqlite::Failure& failure) {
  return StoreFailure(
      errors::withSQLiteCause(errors::make(errors::kPersistentStoreOpen, "The store could not be read."),
                              failure.code(), failure.what()));
}

// Gives the keys in ascending order, the order in which writeChanges hands rows to the store.
std::vector<std::int64_t> sortedKeys(const KeySet& keys) {
  std::vector<std::int64_t> sorted = keys.keys();
  // New objects are keyed in the order they were made: usually sorted already.
  if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool hasRequiredAttributes(const EntityDescription& entity) {
  // An entity with only optional attributes cannot fail validation, so validateChanges skips it.
  return std::any_of(entity.attributes().begin(), entity.attributes().end(),
                     [](const AttributeDescription& attribute) { return !attribute.optional; });
}

}  // namespace

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {
  // Checked before the coordinator is first used, so a null one throws instead of being
  // dereferenced on the next line.
  if (!coordinator_) throw std::logic_error("a context needs a store coordinator");
  model_ = coordinator_->managedObjectModel();
  const std::size_t entities = model_->entities().size();
  factories_.resize(entities);
  // One handle per entity in model order, so entity.index() selects the matching slot in
  // factories_, entityHandles_, objects_ and changes_.
  for (const auto& entity : model_->entities()) entityHandles_.emplace_back(model_, &entity);
  objects_.resize(entities);
  changes_.resize(entities);
}

ManagedObjectContext::~ManagedObjectContext() {
  detachAll();
}

// Objects the application still holds outlive the context: they must not point back at it.
void ManagedObjectContext::detachAll() {
  for (auto& objects : objects_) {
    for (auto& [key, object] : objects) object->context_ = nullptr;
  }
}

void ManagedObjectContext::reset() {
  // Objects are detached before the tables drop them, so any the application still holds no longer
  // refer to this context; pending changes are discarded without being written.
  detachAll();
  for (auto& objects : objects_) objects.clear();
  for (auto& changes : changes_) changes = PendingChanges{};
}

const ManagedObjectContext::ObjectPointer& ManagedObjectContext::makeObject(const EntityDescription& entity,
                                                                            std::int64_t primaryKey,
                                                                            StoredRow* stored) {
  // stored is null for a new object, and the construction then gets no stored values or related
  // keys.
  ManagedObject::Construction construction(*this, entityHandles_[entity.index()], primaryKey);
  if (stored) {
    construction.storedValues = &stored->values;
    construction.storedRelatedKeys = &stored->relatedKeys;
  }
  const auto& factory = factories_[entity.index()];
  auto object = factory ? factory(construction) : std::make_shared<ManagedObject>(construction);
  // emplace keeps an existing entry, so an already registered key returns the earlier object and
  // the one just made is discarded.
  return objects_[entity.index()].emplace(primaryKey, std::move(object)).first->second;
}

ManagedObject* ManagedObjectContext::registeredObject(const EntityDescription& entity,
                                                      std::int64_t primaryKey) const {
  const auto& objects = objects_[entity.index()];
  auto it = objects.find(primaryKey);
  return it == objects.end() ? nullptr : it->second.get();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::loadedObject(const EntityDescription& entity,
                                                                  std::int64_t primaryKey) {
  // A registered object wins over the store, so a reload never overwrites unsaved values in
  // memory.
  if (auto it = objects_[entity.index()].find(primaryKey); it != objects_[entity.index()].end())
    return it->second;
  auto* store = coordinator_->store();
  if (!store) return nullptr;
  std::shared_ptr<ManagedObject> loaded;
  try {
    // The callback runs only when the row exists; otherwise loaded stays null.
    store->selectByKey(entity, primaryKey,
                       [&](const RowReader& row) { loaded = objectFromRow(entity, row); });
  } catch (const sqlite::Failure& failure) {
    throw readFailure(failure);
  }
  return loaded;
}

const ManagedObjectContext::ObjectPointer& ManagedObjectContext::objectFromRow(
    const EntityDescription& entity, const RowReader& row) {
  StoredRow stored = row.read();
  const auto& object = makeObject(entity, stored.primaryKey, &stored);
  // writeChanges writes this version + 1 when the object is updated.
  object->version_ = stored.version;
  return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(const std::string& entityName) {
  const auto& entity = model_->requireEntity(entityName);
  // The coordinator hands out the key, and writeChanges later stores the coordinator's last key so
  // that key numbering continues after it.
  const std::int64_t key = coordinator_->newPrimaryKey(entity);
  auto object = makeObject(entity, key);
  object->inserted_ = true;
  // A new object has no members yet, so its to-many sets never need reading from the store.
  for (const auto& relationship : entity.relationships()) {
    if (relationship.toMany) object->memberSlot(relationship) = std::make_unique<KeySet>();
  }
  changes_[entity.index()].inserted.insert(key);
  return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::existingObject(const ObjectID& objectID) {
  const auto* entity = model_->entity(objectID.entityName);
  if (!entity) return nullptr;
  auto object = loadedObject(*entity, objectID.primaryKey);
  // A deleted object stays registered until save, but to callers here it looks absent.
  if (object && object->deleted_) return nullptr;
  return object;
}

void ManagedObjectContext::forEachMatchingObject(
    const EntityDescription& entity, const Predicate* predicate,
    const std::function<void(const ObjectPointer&)>& found,
    const std::function<bool(const RowReader&)>& storedRowWanted) {
  forEachMatchingObject(
      entity, predicate, found, storedRowWanted,
      [&](SQLiteStore& store, const RowVisitor& onRow) { store.select(entity, predicate, onRow); });
}

void ManagedObjectContext::forEachMatchingObject(const EntityDescription& entity, const Predicate* predicate,
                                                 const std::function<void(const ObjectPointer&)>& found,
                                                 const std::function<bool(const RowReader&)>& storedRowWanted,
                                                 const StoredRows& storedRows) {
  // With no predicate, every object matches.
  const auto matches = [&](const ManagedObject& object) { return !predicate || predicate->evaluate(object); };
  auto& objects = objects_[entity.index()];
  const auto& changes = changes_[entity.index()];

  // Rows whose stored values match; an object changed in memory is judged by its values in memory instead.
  KeySet changedAndStoredMatching;
  if (auto* store = coordinator_->store()) {
    try {
      storedRows(*store, [&](const RowReader& row) {
        // An object not yet registered is made from the row only when storedRowWanted accepts the
        // row, so a bulk scan can skip rows it does not need.
        auto it = objects.find(row.primaryKey());
        if (it == objects.end()) {
          if (!storedRowWanted || storedRowWanted(row)) found(objectFromRow(entity, row));
          return;
        }
        const auto& object = it->second;
        // An updated object is recorded as seen even if it is deleted or no longer matches, so the
        // loop over pending updates below does not report it a second time.
        if (object->updated_) {
          changedAndStoredMatching.insert(object->primaryKey_);
          if (!object->deleted_ && matches(*object)) found(object);
        } else if (!object->deleted_) {
          found(object);
        }
      });
    } catch (const sqlite::Failure& failure) {
      throw readFailure(failure);
    }
  }
  // Updated objects whose stored row did not match, or that were never returned because there is
  // no store, are judged here by their in-memory values.
  for (const std::int64_t key : changes.updated.keys()) {
    const auto& object = objects.at(key);
    if (!changedAndStoredMatching.contains(key) && !object->deleted_ && matches(*object)) found(object);
  }
  // Pending inserts have no row yet. deleteObject removes a deleted insert from this set, so no
  // deleted check is needed.
  for (const std::int64_t key : changes.inserted.keys()) {
    const auto& object = objects.at(key);
    if (matches(*object)) found(object);
  }
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::matchingObjects(
    const EntityDescription& entity, const Predicate* predicate) {
  std::vector<std::shared_ptr<ManagedObject>> result;
  forEachMatchingObject(entity, predicate, [&](const ObjectPointer& object) { result.push_back(object); });
  return result;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::fetch(const FetchRequest& request) {
  const auto& entity = model_->requireEntity(request.entityName);
  auto objects = matchingObjects(entity, request.predicate ? &*request.predicate : nullptr);
  sortObjects(objects, entity, request.sortDescriptors);
  // The limit is applied after sorting, so it keeps the first objects in sort order.
  if (request.fetchLimit && objects.size() > *request.fetchLimit) objects.resize(*request.fetchLimit);
  return objects;
}

std::size_t ManagedObjectContext::count(const FetchRequest& request) {
  const auto& entity = model_->requireEntity(request.entityName);
  const Predicate* predicate = request.predicate ? &*request.predicate : nullptr;
  auto* store = coordinator_->store();
  std::size_t found = 0;
  // Any pending change for the entity sends the count through the merging path, because the
  // store's own count cannot see in-memory work.
  if (store && changes_[entity.index()].empty()) {
    // Nothing pending for the entity: the store alone knows the answer, and no object needs making.
    try {
      found = static_cast<std::size_t>(store->count(entity, predicate));
    } catch (const sqlite::Failure& failure) {
      throw readFailure(failure);
    }
  } else {
    found = matchingObjects(entity, predicate).size();
  }
  // Example: 120 matches with a fetchLimit of 50 gives 50.
  return request.fetchLimit ? std::min(found, *request.fetchLimit) : found;
}

void ManagedObjectContext::noteUpdated(ManagedObject& object) {
  // An inserted object is written whole on save and a deleted one is removed, so neither joins the
  // updated set, and an already updated one is in it already.
  if (object.inserted_ || object.updated_ || object.deleted_) return;
  object.updated_ = true;
  changes_[object.entity().index()].updated.insert(object.primaryKey_);
}

void ManagedObjectContext::assignKey(ManagedObject& object, const RelationshipDescription& relationship,
                                     std::int64_t key) {
  auto& current = object.relatedKeys_[relationship.index];
  // Assigning the same key changes nothing and marks nothing as updated.
  if (current == key) return;
  current = key;
  object.relatedKeysChanged_ = true;
  noteUpdated(object);
}

void ManagedObjectContext::setToOne(ManagedObject& object, const RelationshipDescription& relationship,
                                    ManagedObject* target) {
  // Both checks run before any state changes, so a rejected assignment leaves both sides
  // untouched.
  if (target && &target->entity() != relationship.destination) {
    throw std::logic_error("\"" + relationship.name + "\" of " + object.entityName() + " cannot point at a " +
                           target->entityName());
  }
  if (target && target->context_ != this) {
    throw std::logic_error("\"" + relationship.name + "\" cannot point at an object of another context");
  }
  const std::int64_t oldKey = object.relatedKeys_[relationship.index];
  // Key 0 stands for "no target" in the related keys.
  const std::int64_t newKey = target ? target->primaryKey_ : 0;
  if (oldKey == newKey) return;

  if (const auto* inverse = relationship.inverse; inverse && inverse->toMany) {
    // Only a registered owner whose member set is already read is edited. An unread set is built
    // on first use from a query that judges changed objects by their in-memory keys.
    if (auto* oldOwner = oldKey ? registeredObject(*relationship.destination, oldKey) : nullptr) {
      if (auto& oldMembers = oldOwner->memberSlot(*inverse)) oldMembers->erase(object.primaryKey_);
    }
    if (target) {
      // The new target's set receives the key only if it is already read, for the same reason.
      if (auto& newMembers = target->memberSlot(*inverse)) newMembers->insert(object.primaryKey_);
    }
  } else if (inverse) {
    // One to one: the old partner lets go, and so does the new partner's old partner.
    if (auto oldPartner = oldKey ? loadedObject(*relationship.destination, oldKey) : nullptr) {
      assignKey(*oldPartner, *inverse, 0);
    }
    if (target) {
      const std::int64_t previous = target->relatedKeys_[inverse->index];
      // Example: A1 is paired with B1 and A2's partner is set to B1. B1's previous partner A1 gets
      // 0, B1 gets A2's key, and then A2 gets B1's key.
      if (auto previousPartner = previous ? loadedObject(object.entity(), previous) : nullptr) {
        assignKey(*previousPartner, relationship, 0);
      }
      assignKey(*target, *inverse, object.primaryKey_);
    }
  }
  assignKey(object, relationship, newKey);
}

KeySet& ManagedObjectContext::members(const ManagedObject& owner,
                                      const RelationshipDescription& relationship) {
  auto& slot = owner.memberSlot(relationship);
  // An unread set is built once by querying the members whose inverse points at the owner. That
  // query merges stored rows with unsaved changes, and setToOne keeps the set current afterwards.
  if (!slot) {
    auto keys = std::make_unique<KeySet>();
    // The relationship's inverse must exist, because the set is found through it.
    const auto byOwner = Predicate::equalsObjectID(relationship.inverse->name, owner.objectID());
    for (const auto& member : matchingObjects(*relationship.destination, &byOwner))
      keys->insert(member->primaryKey_);
    slot = std::move(keys);
  }
  return *slot;
}

void ManagedObjectContext::prefetchMembers(const std::vector<std::shared_ptr<ManagedObject>>& owners,
                                           const std::string& relationshipName) {
  // Bound parameters per query: well under SQLite's limit, and large enough that the queries are few.
  constexpr std::size_t kOwnersPerQuery = 500;
  std::vector<ManagedObject*> unread;
  absl::flat_hash_set<const ManagedObject*> seen;
  for (const auto& owner : owners) {
    // Every owner must belong to this context and to the first owner's entity; all owners are
    // checked before any set is touched.
    if (!owner || owner->context_ != this)
      throw std::logic_error("members are prefetched only for objects of this context");
    if (&owner->entity() != &owners.front()->entity())
      throw std::logic_error("members are prefetched for owners of one entity");
    const auto& relationship = owner->requireToMany(relationshipName);
    // Owners whose set is already read are skipped, and so are repeats in the list.
    if (!owner->memberSlot(relationship) && seen.insert(owner.get()).second) unread.push_back(owner.get());
  }
  if (unread.empty()) return;
  const auto& relationship = unread.front()->requireToMany(relationshipName);
  const auto& inverse = *relationship.inverse;

  // Owners that are most of their entity's objects have most of the members too: one pass over all stored
  // members, leaving those of other owners unmade, costs less then than finding each owner's through the
  // index.
  if (unread.size() * 2 > static_cast<std::size_t>(coordinator_->lastPrimaryKey(unread.front()->entity()))) {
    // Example: 600 unread owners with 1000 as the entity's last key gives 1200 > 1000, so one scan
    // covers all stored members and makes objects only for rows whose owner key is among the
    // unread.
    fillMemberSets(unread, relationship, [&](const MemberSets& sets, const MemberFound& found) {
      forEachMatchingObject(*relationship.destination, nullptr, found,
                            [&](const RowReader& row) { return sets.contains(row.relatedKey(inverse)); });
    });
    return;
  }
  // Otherwise the owners go in batches of 500: 1200 owners make queries of 500, 500 and 200.
  for (std::size_t first = 0; first < unread.size(); first += kOwnersPerQuery) {
    const std::span<ManagedObject* const> batch(unread.data() + first,
                                                std::min(kOwnersPerQuery, unread.size() - first));
    fillMemberSets(batch, relationship, [&](const MemberSets&, const MemberFound& found) {
      std::vector<ObjectID> ownerIDs;
      ownerIDs.reserve(kOwnersPerQuery);
      for (const auto* owner : batch) ownerIDs.push_back(owner->objectID());
      // Every batch has the same shape, so that one prepared statement serves them all: a short last
      // batch names its last owner again (which finds nothing more).
      ownerIDs.resize(kOwnersPerQuery, ownerIDs.back());
      const auto byOwners = Predicate::equalsAnyObjectID(inverse.name, std::move(ownerIDs));
      forEachMatchingObject(*relationship.destination, &byOwners, found);
    });
  }
}

void ManagedObjectContext::prefetchMembersOfMembers(const ManagedObject& owner,
                                                    const std::string& ownersRelationship,
                                                    const std::string& relationshipName) {
  if (owner.context_ != this)
    throw std::logic_error("members are prefetched only for objects of this context");
  const auto& toOwners = owner.requireToMany(ownersRelationship);
  // Reading the owners also reads the top owner's own member set if that set is not yet read.
  const auto owners = memberObjects(owner, toOwners);
  if (owners.empty()) return;
  const auto& relationship = owners.front()->requireToMany(relationshipName);
  const auto& inverse = *relationship.inverse;
  const auto& ownerToOwner = *toOwners.inverse;
  std::vector<ManagedObject*> unread;
  for (const auto& member : owners) {
    // A stored member given to this owner since the last save is stored under another: the join would
    // miss its members, so they are found by their owners instead.
    if (member->relatedKeysChanged_ && !member->inserted_) return prefetchMembers(owners, relationshipName);
    if (!member->memberSlot(relationship)) unread.push_back(member.get());
  }
  if (unread.empty()) return;
  // Owners that are most of their entity's objects have most of the members too: one pass over all stored
  // members costs less than the join.
  if (unread.size() * 2 > static_cast<std::size_t>(coordinator_->lastPrimaryKey(unread.front()->entity())))
    return prefetchMembers(owners, relationshipName);
  // The join finds the members of all the owners in one query, keyed by the top owner's key.
  const std::int64_t ownerKey = owner.primaryKey_;
  fillMemberSets(unread, relationship, [&](const MemberSets&, const MemberFound& found) {
    forEachMatchingObject(
        *relationship.destination, nullptr, found, {}, [&](SQLiteStore& store, const RowVisitor& onRow) {
          store.selectMembersOfMembers(*relationship.destination, inverse, ownerToOwner, ownerKey, onRow);
        });
  });
}

void ManagedObjectContext::fillMemberSets(
    std::span<ManagedObject* const> owners, const RelationshipDescription& relationship,
    const std::function<void(const MemberSets&, const MemberFound&)>& read) {
  MemberSets sets;
  sets.reserve(owners.size());
  for (auto* owner : owners) {
    auto& slot = owner->memberSlot(relationship);
    // Each owner's set is replaced by an empty one before reading, so the members found fill fresh
    // sets.
    slot = std::make_unique<KeySet>();
    sets.emplace(owner->primaryKey_, slot.get());
  }
  // Position of the owner's key among a member's related keys.
  const std::size_t ownerKey = relationship.inverse->index;
  try {
    read(sets, [&](const ObjectPointer& member) {
      // A member whose owner is not among these owners is left out of every set.
      const auto set = sets.find(member->relatedKeys_[ownerKey]);
      if (set != sets.end()) set->second->insert(member->primaryKey_);
    });
  } catch (...) {
    // Nothing half read stays behind: those owners read their members again on first use.
    for (auto* owner : owners) owner->memberSlot(relationship).reset();
    throw;
  }
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::memberObjects(
    const ManagedObject& owner, const RelationshipDescription& relationship) {
  const auto& keys = members(owner, relationship).keys();
  std::vector<std::shared_ptr<ManagedObject>> result;
  result.reserve(keys.size());
  // A key whose object no longer loads, because it is not registered and its row is gone, is left
  // out of the result.
  for (const std::int64_t key : keys) {
    if (auto member = loadedObject(*relationship.destination, key)) result.push_back(std::move(member));
  }
  return result;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
  // A null or already deleted object is ignored, which also ends cascades that come back round to
  // it.
  if (!object || object->deleted_) return;
  if (object->context_ != this)
    throw std::logic_error("the object " + object->objectID().description() +
                           " does not belong to this context");
  // deleted_ is set before the delete rules run, so a cascade that reaches this object again stops
  // at the check above.
  object->deleted_ = true;
  for (const auto& relationship : object->entity().relationships()) applyDeleteRule(*object, relationship);

  auto& changes = changes_[object->entity().index()];
  if (object->inserted_) {
    // Never saved: there is no row to delete.
    changes.inserted.erase(object->primaryKey_);
    object->inserted_ = false;
    // forget unregisters the object, so an unsaved one disappears from later fetches entirely.
    forget(*object);
  } else {
    // A saved object stays registered and marked deleted until didSave forgets it.
    changes.deleted.insert(object->primaryKey_);
  }
}

void ManagedObjectContext::applyDeleteRule(ManagedObject& object,
                                           const RelationshipDescription& relationship) {
  if (relationship.toMany) {
    // kNoAction leaves the members pointing at the deleted owner.
    if (relationship.deleteRule == DeleteRule::kNoAction) return;
    // The keys are copied because deleting members edits this same set through their own delete
    // rules.
    const std::vector<std::int64_t> keys = members(object, relationship).keys();
    for (const std::int64_t key : keys) {
      auto member = loadedObject(*relationship.destination, key);
      if (!member || member->deleted_) continue;
      if (relationship.deleteRule == DeleteRule::kCascade) {
        deleteObject(member);
      } else {
        // Any other rule clears each member's key to the owner.
        assignKey(*member, *relationship.inverse, 0);
      }
    }
    return;
  }
  const std::int64_t key = object.relatedKeys_[relationship.index];
  // With kNoAction the other side is left alone, and a to-one with no target has nothing to do.
  if (key == 0 || relationship.deleteRule == DeleteRule::kNoAction) return;
  if (const auto* inverse = relationship.inverse; inverse && inverse->toMany) {
    if (auto* owner = registeredObject(*relationship.destination, key)) {
      if (auto& ownerMembers = owner->memberSlot(*inverse)) ownerMembers->erase(object.primaryKey_);
    }
  } else if (inverse) {
    if (auto partner = loadedObject(*relationship.destination, key)) assignKey(*partner, *inverse, 0);
  }
  // Cascade over a to-one deletes the target as well, after this object has been taken out of its
  // member set.
  if (relationship.deleteRule == DeleteRule::kCascade) {
    if (auto owner = loadedObject(*relationship.destination, key)) deleteObject(owner);
  }
}

void ManagedObjectContext::forget(ManagedObject& object) {
  // Erasing may destroy the object: take what identifies it first.
  const std::size_t entityIndex = object.entity().index();
  const std::int64_t key = object.primaryKey_;
  object.context_ = nullptr;
  objects_[entityIndex].erase(key);
}

bool ManagedObjectContext::hasChanges() const {
  return std::any_of(changes_.begin(), changes_.end(), [](const auto& changes) { return !changes.empty(); });
}

bool ManagedObjectContext::isOneUpdate() const {
  std::size_t updated = 0;
  for (const auto& changes : changes_) {
    // Any insert or delete needs more than one statement, so only a context whose sole change is
    // one updated object counts.
    if (changes.inserted.size() > 0 || changes.deleted.size() > 0) return false;
    updated += changes.updated.size();
  }
  return updated == 1;
}

std::optional<platform::Error> ManagedObjectContext::validateChanges() const {
  for (const auto& entity : model_->entities()) {
    if (!hasRequiredAttributes(entity)) continue;
    const auto& changes = changes_[entity.index()];
    // Only inserted and updated objects are checked, and only the first missing required value is
    // reported.
    for (const auto* keys : {&changes.inserted, &changes.updated}) {
      for (const std::int64_t key : keys->keys()) {
        const auto& object = *objects_[entity.index()].at(key);
        if (object.deleted_) continue;
        for (const auto& attribute : entity.attributes()) {
          if (attribute.optional || !std::holds_alternative<std::monostate>(object.values_[attribute.index]))
            continue;
          auto error =
              errors::make(errors::kValidationMissingMandatoryProperty,
                           "\"" + attribute.name + "\" of " + entity.name() + " is a required value.");
          error.userInfo["NSValidationErrorKey"] = attribute.name;
          return error;
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<platform::Error> ManagedObjectContext::save() {
  // With nothing pending the store is never touched and save succeeds.
  if (!hasChanges()) return std::nullopt;
  // Validation runs before the store is checked, so an invalid change is reported even when there
  // is no store.
  if (auto invalid = validateChanges()) return invalid;
  auto* store = coordinator_->store();
  if (!store) return errors::make(errors::kPersistentStoreSave, "This coordinator has no persistent stores.");
  try {
    // Every write happens inside one store write call, and didSave runs only after it returns, so
    // a failed save leaves every change pending.
    store->write([&] { writeChanges(); },
                 isOneUpdate() ? SQLiteStore::Statements::kOne : SQLiteStore::Statements::kMany);
  } catch (const sqlite::Failure& failure) {
    return errors::withSQLiteCause(
        errors::make(errors::kPersistentStoreSave, "The changes could not be saved."), failure.code(),
        failure.what());
  }
  didSave();
  return std::nullopt;
}

void ManagedObjectContext::rollback() {
  std::vector<bool> memberEntityChanged(model_->entities().size(), false);
  for (const auto& entity : model_->entities()) {
    auto& changes = changes_[entity.index()];
    auto& objects = objects_[entity.index()];
    bool membershipChanged = changes.inserted.size() > 0 || changes.deleted.size() > 0;
    for (const std::int64_t key : changes.inserted.keys()) {
      auto& object = *objects.at(key);
      // An unsaved insert is marked deleted and unregistered, so whoever holds it sees it as gone.
      object.inserted_ = false;
      object.deleted_ = true;
      forget(object);
    }
    std::vector<ManagedObject*> unreadable;
    for (const auto* keys : {&changes.updated, &changes.deleted}) {
      for (const std::int64_t key : keys->keys()) {
        auto& object = *objects.at(key);
        membershipChanged = membershipChanged || object.relatedKeysChanged_;
        // Forgetting is deferred: an updated object that was then deleted sits in both sets, and
        // objects.at would throw on its second visit if it were already unregistered.
        if (!restoreStoredValues(object)) unreadable.push_back(&object);
      }
    }
    for (auto* object : unreadable) forget(*object);
    memberEntityChanged[entity.index()] = membershipChanged;
    changes = PendingChanges{};
  }
  // An insert, a delete or a changed related key in an entity drops every read to-many set whose
  // members belong to that entity.
  forgetMemberSets(memberEntityChanged);
}

bool ManagedObjectContext::restoreStoredValues(ManagedObject& object) {
  object.updated_ = false;
  object.deleted_ = false;
  // The flags are cleared first, so even an object whose row cannot be found leaves no pending
  // state behind.
  object.relatedKeysChanged_ = false;
  auto* store = coordinator_->store();
  if (!store) return false;
  bool found = false;
  try {
    found = store->selectByKey(object.entity(), object.primaryKey_, [&](const RowReader& row) {
      StoredRow stored = row.read();
      object.values_ = std::move(stored.values);
      object.relatedKeys_ = std::move(stored.relatedKeys);
      object.version_ = stored.version;
    });
  } catch (const sqlite::Failure&) {
    return false;
  }
  return found;
}

void ManagedObjectContext::forgetMemberSets(const std::vector<bool>& memberEntityChanged) {
  for (const auto& entity : model_->entities()) {
    for (const auto& relationship : entity.relationships()) {
      // Only sets whose destination entity changed are dropped; they are read again on their next
      // use.
      if (!relationship.toMany || !memberEntityChanged[relationship.destination->index()]) continue;
      for (auto& [key, owner] : objects_[entity.index()]) owner->memberSlot(relationship).reset();
    }
  }
}

void ManagedObjectContext::writeChanges() {
  auto& store = *coordinator_->store();
  for (const auto& entity : model_->entities()) {
    const auto& changes = changes_[entity.index()];
    const auto& objects = objects_[entity.index()];
    for (const std::int64_t key : changes.deleted.keys()) store.remove(entity, key);
    // The store writes inserted rows many to a statement; they are handed over in runs, so that a large
    // save needs no second list of all its rows.
    constexpr std::size_t kRowsPerRun = 4096;
    std::vector<RowValues> run;
    run.reserve(std::min(changes.inserted.size(), kRowsPerRun));
    for (const std::int64_t key : sortedKeys(changes.inserted)) {
      const auto& object = *objects.at(key);
      // A new row starts at version 1, the same version didSave gives the object.
      run.push_back(RowValues{key, 1, object.values_, object.relatedKeys_});
      if (run.size() == kRowsPerRun) {
        store.insert(entity, run);
        run.clear();
      }
    }
    // The remainder, fewer than 4096 rows and possibly none, goes in one last call.
    store.insert(entity, run);
    for (const std::int64_t key : sortedKeys(changes.updated)) {
      const auto& object = *objects.at(key);
      // An updated object that was then deleted is skipped, because its row was removed above.
      if (!object.deleted_)
        store.update(entity, RowValues{key, object.version_ + 1, object.values_, object.relatedKeys_},
                     object.relatedKeysChanged_);
    }
  }
  // The keys handed out go in last, after every row: written first, their page could be pushed out to the
  // log while a large save fills SQLite's cache, and a page written to the log again within one
  // transaction makes SQLite read back and rewrite every page after it at the commit.
  for (const auto& entity : model_->entities()) {
    if (changes_[entity.index()].inserted.size() > 0)
      store.setLastPrimaryKey(entity, coordinator_->lastPrimaryKey(entity));
  }
}

void ManagedObjectContext::didSave() {
  for (const auto& entity : model_->entities()) {
    auto& changes = changes_[entity.index()];
    auto& objects = objects_[entity.index()];
    for (const std::int64_t key : changes.inserted.keys()) {
      auto& object = *objects.at(key);
      object.inserted_ = false;
      object.relatedKeysChanged_ = false;
      // Matches the version 1 that writeChanges gave the new row.
      object.version_ = 1;
    }
    for (const std::int64_t key : changes.updated.keys()) {
      auto& object = *objects.at(key);
      object.updated_ = false;
      object.relatedKeysChanged_ = false;
      // Matches the version + 1 written by writeChanges, so the next update writes the version
      // after it.
      ++object.version_;
    }
    // Deleted objects stay deleted for whoever still holds them, but the context lets them go.
    for (const std::int64_t key : changes.deleted.keys()) forget(*objects.at(key));
    changes = PendingChanges{};
  }
}

}  // namespace platform::store
