/*
 * Implements a store object's attributes and relationships. Values sit in a vector indexed by the
 * entity's attribute positions, and to-one relationships are primary keys indexed by relationship
 * position, resolved through the context on reading. Every to-many change is written as a change
 * to the member's inverse to-one through the context's setToOne, which keeps both sides in step. A
 * setter reports to the context only when the value really changes. Names are looked up through
 * the entity's require methods, and a wrong type or relationship kind throws std::logic_error.
 */
#include "managed_object.h"

#include "platform/store/context.h"

namespace platform::store {
namespace {

// nullopt becomes the monostate alternative, the absent value: an empty optional<int64_t> gives
// monostate, and 5 gives 5.
template <class T>
AttributeValue fromOptional(std::optional<T> value) {
  if (!value) return std::monostate{};
  return AttributeValue(std::move(*value));
}

// Used only in error messages; any type not listed, such as the byte vector, is reported as
// binary.
template <class T>
const char* typeName() {
  if constexpr (std::is_same_v<T, std::string>) return "string";
  if constexpr (std::is_same_v<T, bool>) return "boolean";
  if constexpr (std::is_same_v<T, std::int64_t>) return "integer";
  if constexpr (std::is_same_v<T, double>) return "double";
  if constexpr (std::is_same_v<T, platform::Date>) return "date";
  return "binary";
}

}  // namespace

ManagedObject::ManagedObject(const Construction& construction)
    : context_(construction.context), entity_(construction.entity), primaryKey_(construction.primaryKey) {
  // A fetched row is taken only when both pointers are set; otherwise the object starts from the
  // entity's defaults.
  if (construction.storedValues && construction.storedRelatedKeys) {
    values_ = std::move(*construction.storedValues);
    relatedKeys_ = std::move(*construction.storedRelatedKeys);
  } else {
    // One value per attribute, in the entity's order, so attribute.index addresses values_; a
    // related key of 0 means no related object.
    values_.reserve(entity_->attributes().size());
    for (const auto& attribute : entity_->attributes()) values_.push_back(attribute.defaultValue);
    relatedKeys_.assign(entity_->relationships().size(), 0);
  }
}

AttributeValue ManagedObject::value(std::string_view name) const {
  return values_[entity_->requireAttribute(name).index];
}

void ManagedObject::setValue(std::string_view name, AttributeValue value) {
  const auto& attribute = entity_->requireAttribute(name);
  // Nearly every value comes in the attribute's own form: converting (and copying) is for the rest.
  if (!holdsAttributeType(value, attribute.type))
    value = requireFittingValue(*entity_, std::string(name), value);
  auto& current = values_[attribute.index];
  // An equal value neither changes the flags nor reaches the context.
  if (current == value) return;
  current = std::move(value);
  // An object its context has forgotten still takes the value, but nothing records the change.
  if (context_) context_->noteUpdated(*this);
}

template <class T>
std::optional<T> ManagedObject::typedValue(std::string_view name) const {
  const auto& value = values_[entity_->requireAttribute(name).index];
  // An absent value reads as nullopt for every accessor; a value of another alternative throws
  // rather than converting, so integer() on a double value fails.
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  if (auto typed = std::get_if<T>(&value)) return *typed;
  throw std::logic_error("the attribute \"" + std::string(name) + "\" of " + entityName() + " holds a " +
                         valueKindName(value) + " value, not a " + typeName<T>() + " value");
}

std::optional<std::string> ManagedObject::text(std::string_view name) const {
  return typedValue<std::string>(name);
}
void ManagedObject::setText(std::string_view name, std::optional<std::string> value) {
  setValue(name, fromOptional(std::move(value)));
}

std::optional<bool> ManagedObject::boolean(std::string_view name) const {
  return typedValue<bool>(name);
}
void ManagedObject::setBoolean(std::string_view name, std::optional<bool> value) {
  setValue(name, fromOptional(value));
}

std::optional<std::int64_t> ManagedObject::integer(std::string_view name) const {
  return typedValue<std::int64_t>(name);
}
void ManagedObject::setInteger(std::string_view name, std::optional<std::int64_t> value) {
  setValue(name, fromOptional(value));
}

std::optional<double> ManagedObject::real(std::string_view name) const {
  return typedValue<double>(name);
}
void ManagedObject::setReal(std::string_view name, std::optional<double> value) {
  setValue(name, fromOptional(value));
}

std::optional<platform::Date> ManagedObject::date(std::string_view name) const {
  return typedValue<platform::Date>(name);
}
void ManagedObject::setDate(std::string_view name, std::optional<platform::Date> value) {
  setValue(name, fromOptional(value));
}

std::optional<std::vector<std::uint8_t>> ManagedObject::data(std::string_view name) const {
  return typedValue<std::vector<std::uint8_t>>(name);
}
void ManagedObject::setData(std::string_view name, std::optional<std::vector<std::uint8_t>> value) {
  setValue(name, fromOptional(std::move(value)));
}

const RelationshipDescription& ManagedObject::requireToOne(std::string_view name) const {
  const auto& relationship = entity_->requireRelationship(name);
  if (relationship.toMany)
    throw std::logic_error("\"" + std::string(name) + "\" of " + entityName() + " is a to-many relationship");
  return relationship;
}

const RelationshipDescription& ManagedObject::requireToMany(std::string_view name) const {
  const auto& relationship = entity_->requireRelationship(name);
  if (!relationship.toMany)
    throw std::logic_error("\"" + std::string(name) + "\" of " + entityName() + " is a to-one relationship");
  return relationship;
}

const RelationshipDescription& ManagedObject::requireMemberRelationship(std::string_view name,
                                                                        const ManagedObject* member) const {
  const auto& relationship = requireToMany(name);
  // Entities are compared by address. A null member skips the check, and addToMany and
  // removeFromMany then change nothing.
  if (member && &member->entity() != relationship.destination) {
    throw std::logic_error("a " + member->entityName() + " cannot be a member of \"" + std::string(name) +
                           "\" of " + entityName());
  }
  return relationship;
}

ManagedObjectContext& ManagedObject::requireContext() const {
  if (!context_)
    throw std::logic_error("the object " + objectID().description() + " has no context any more");
  return *context_;
}

std::shared_ptr<ManagedObject> ManagedObject::toOne(std::string_view name) const {
  const auto& relationship = requireToOne(name);
  const std::int64_t key = relatedKeys_[relationship.index];
  // A forgotten object answers nullptr even when the key is set, whereas toOneObjectID still gives
  // the ID because it needs no context.
  if (key == 0 || !context_) return nullptr;
  return context_->loadedObject(*relationship.destination, key);
}

std::optional<ObjectID> ManagedObject::toOneObjectID(std::string_view name) const {
  const auto& relationship = requireToOne(name);
  const std::int64_t key = relatedKeys_[relationship.index];
  if (key == 0) return std::nullopt;
  return ObjectID{relationship.destination->name(), key};
}

void ManagedObject::setToOne(std::string_view name, const std::shared_ptr<ManagedObject>& object) {
  const auto& relationship = requireToOne(name);
  // The context changes the key and keeps the inverse to-many caches in step.
  requireContext().setToOne(*this, relationship, object.get());
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::toMany(std::string_view name) const {
  const auto& relationship = requireToMany(name);
  // A forgotten object has no members.
  if (!context_) return {};
  return context_->memberObjects(*this, relationship);
}

void ManagedObject::addToMany(std::string_view name, const std::shared_ptr<ManagedObject>& object) {
  const auto& relationship = requireMemberRelationship(name, object.get());
  // Pointing the member's inverse at this object also takes it out of its previous owner's set.
  if (object) requireContext().setToOne(*object, *relationship.inverse, this);
}

void ManagedObject::removeFromMany(std::string_view name, const std::shared_ptr<ManagedObject>& object) {
  const auto& relationship = requireMemberRelationship(name, object.get());
  // Only a member that points at this object is cleared: if its inverse key is 7 and this object's
  // key is 9, nothing changes.
  if (object && object->relatedKeys_[relationship.inverse->index] == primaryKey_) {
    requireContext().setToOne(*object, *relationship.inverse, nullptr);
  }
}

}  // namespace platform::store
