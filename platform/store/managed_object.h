#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/store/attribute_value.h"
#include "platform/store/key_set.h"
#include "platform/store/model.h"
#include "platform/store/object_id.h"

namespace platform::store {

class ManagedObjectContext;

// The objects as class T, for typed accessors; an object of another class is a programming error
// (std::logic_error: the entity's class was not registered as T).
template <class T, class Object>
std::vector<std::shared_ptr<T>> objectsAs(std::vector<std::shared_ptr<Object>> objects) {
  std::vector<std::shared_ptr<T>> typed;
  typed.reserve(objects.size());
  for (auto& object : objects) {
    auto cast = std::dynamic_pointer_cast<T>(std::move(object));
    if (!cast) throw std::logic_error("an object is not of the class registered for its entity");
    typed.push_back(std::move(cast));
  }
  return typed;
}

// One object of the store, as its context holds it. The context owns its objects: relationships are kept as
// primary keys and resolved through the context, so objects never own each other.
//
// Unknown attribute or relationship names, and values that do not fit an attribute's type, are programming
// errors: std::logic_error naming them. Once its context forgets it (the context is reset or destroyed,
// or the object's deletion is saved), an object keeps its values but has no relationships any more.
class ManagedObject {
 public:
  // Only a context makes objects. Subclasses inherit this constructor (using ManagedObject::ManagedObject).
  class Construction {
    friend class ManagedObjectContext;
    friend class ManagedObject;
    Construction(ManagedObjectContext& context, const std::shared_ptr<const EntityDescription>& entity,
                 std::int64_t primaryKey)
        : context(&context), entity(entity), primaryKey(primaryKey) {}
    ManagedObjectContext* context;
    const std::shared_ptr<const EntityDescription>& entity;  // the context's, shared by each object made
    std::int64_t primaryKey;
    // A row read from the store, taken over by the object; null for a new object (the defaults).
    std::vector<AttributeValue>* storedValues = nullptr;
    RelatedKeys* storedRelatedKeys = nullptr;
  };

  explicit ManagedObject(const Construction& construction);
  virtual ~ManagedObject() = default;
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  const std::string& entityName() const { return entity_->name(); }
  const EntityDescription& entity() const { return *entity_; }
  ObjectID objectID() const { return {entity_->name(), primaryKey_}; }
  // The context holding the object; null once the context has forgotten it.
  ManagedObjectContext* managedObjectContext() const { return context_; }

  // Inserted and not saved yet.
  bool isInserted() const { return inserted_; }
  // Changed since it was last saved or fetched (an inserted object is not "updated").
  bool isUpdated() const { return updated_; }
  bool isDeleted() const { return deleted_; }

  // Attributes by name. Setting a value equal to the current one changes nothing.
  AttributeValue value(std::string_view name) const;
  void setValue(std::string_view name, AttributeValue value);
  // By the attribute's position in entity().attributes().
  const AttributeValue& valueAt(std::size_t attributeIndex) const { return values_.at(attributeIndex); }

  // Typed access; nullopt is absent. Reading an attribute of another type is a programming error.
  std::optional<std::string> text(std::string_view name) const;
  void setText(std::string_view name, std::optional<std::string> value);
  std::optional<bool> boolean(std::string_view name) const;
  void setBoolean(std::string_view name, std::optional<bool> value);
  std::optional<std::int64_t> integer(std::string_view name) const;
  void setInteger(std::string_view name, std::optional<std::int64_t> value);
  std::optional<double> real(std::string_view name) const;
  void setReal(std::string_view name, std::optional<double> value);
  std::optional<platform::Date> date(std::string_view name) const;
  void setDate(std::string_view name, std::optional<platform::Date> value);
  std::optional<std::vector<std::uint8_t>> data(std::string_view name) const;
  void setData(std::string_view name, std::optional<std::vector<std::uint8_t>> value);

  // A to-one relationship: the object it points at, or nullptr.
  std::shared_ptr<ManagedObject> toOne(std::string_view name) const;
  // The ID of the object a to-one relationship points at, without loading that object.
  std::optional<ObjectID> toOneObjectID(std::string_view name) const;
  // Points a to-one relationship at the object (nullptr: at nothing) and keeps the inverse in step: the
  // object leaves its old owner's to-many set and joins the new owner's.
  void setToOne(std::string_view name, const std::shared_ptr<ManagedObject>& object);

  // A to-many relationship's members, in no particular order. Read from the store on first use, then kept in
  // step with every change of the inverse to-one.
  std::vector<std::shared_ptr<ManagedObject>> toMany(std::string_view name) const;
  template <class T>
  std::vector<std::shared_ptr<T>> toManyAs(std::string_view name) const {
    return objectsAs<T>(toMany(name));
  }
  // Adds the object to, or removes it from, a to-many relationship by setting its inverse to-one.
  void addToMany(std::string_view name, const std::shared_ptr<ManagedObject>& object);
  void removeFromMany(std::string_view name, const std::shared_ptr<ManagedObject>& object);

 private:
  friend class ManagedObjectContext;

  template <class T>
  std::optional<T> typedValue(std::string_view name) const;
  const RelationshipDescription& requireToOne(std::string_view name) const;
  const RelationshipDescription& requireToMany(std::string_view name) const;
  const RelationshipDescription& requireMemberRelationship(std::string_view name,
                                                           const ManagedObject* member) const;
  ManagedObjectContext& requireContext() const;
  // The cache of a to-many relationship's keys (null until read). Most objects own no to-many
  // relationship, or never have it read, so the slots are made on first use.
  std::unique_ptr<KeySet>& memberSlot(const RelationshipDescription& relationship) const {
    if (members_.empty()) members_.resize(entity_->relationships().size());
    return members_[relationship.index];
  }

  ManagedObjectContext* context_;
  std::shared_ptr<const EntityDescription> entity_;  // shares ownership of the model
  std::int64_t primaryKey_;
  std::int64_t version_ = 0;  // Z_OPT as last saved or fetched
  std::vector<AttributeValue> values_;
  RelatedKeys relatedKeys_;
  // Per relationship (or empty until first used): a to-many's keys once read, a cache kept in step by the
  // context.
  mutable std::vector<std::unique_ptr<KeySet>> members_;
  bool inserted_ = false;
  bool updated_ = false;
  bool deleted_ = false;
  // A to-one relationship changed since the object was last saved or fetched: its columns must be written.
  bool relatedKeysChanged_ = false;
};

}  // namespace platform::store
