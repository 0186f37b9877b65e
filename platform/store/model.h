#pragma once

// The object model: the entities of a store, their attributes and their relationships.
//
// A model file is JSON:
//
//   {"name": "Field", "version": 2, "entities": [
//     {"name": "Survey",
//      "attributes": [
//        {"name": "title", "type": "string", "optional": true},
//        {"name": "locked", "type": "boolean", "optional": false, "default": false},
//        {"name": "started", "type": "date"}],
//      "relationships": [
//        {"name": "plots", "destination": "Plot", "toMany": true, "inverse": "survey", "deleteRule":
//        "cascade"}]},
//     {"name": "Plot", "attributes": [...],
//      "relationships": [
//        {"name": "survey", "destination": "Survey", "toMany": false, "inverse": "plots", "deleteRule":
//        "nullify"}]}]}
//
// - "type" is one of string, integer16, integer32, integer64, double, boolean, date, binary.
// - "optional" defaults to true; a non-optional attribute must hold a value when its object is saved.
// - "default" is the value a new object starts with: a JSON string, number or boolean matching the type
//   (a date default is seconds since 2001-01-01 UTC); binary attributes have no default.
// - "toMany" defaults to false, "deleteRule" to "nullify"; the rules are nullify, cascade and noAction.
//   ("deny" is not supported.)
// - A to-many relationship needs an inverse, and that inverse must be to-one: the store keeps a to-one
//   relationship as a column holding the owner's key and finds the members of a to-many by that column.
//   A to-one relationship may have no inverse. Inverses must name each other.
// - Entity, attribute and relationship names are identifiers (letters, digits, underscore). Entities keep
//   their declaration order; their entity numbers in a new store are 1, 2, ... in that order.

#include <absl/container/inlined_vector.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/attribute_value.h"

namespace platform::store {

enum class DeleteRule { kNullify, kCascade, kNoAction };

struct AttributeDescription {
  std::string name;
  AttributeType type = AttributeType::kString;
  bool optional = true;
  AttributeValue defaultValue;
  std::size_t index = 0;  // position among its entity's attributes
};

class EntityDescription;

struct RelationshipDescription {
  std::string name;
  bool toMany = false;
  DeleteRule deleteRule = DeleteRule::kNullify;
  std::size_t index = 0;  // position among its entity's relationships
  const EntityDescription* destination = nullptr;
  const RelationshipDescription* inverse = nullptr;  // null when the model names none
};

// Per relationship of an entity: the primary key its to-one relationship points at, 0 for none and for a
// to-many. Entities rarely have more than two relationships, and an object's keys are then kept without an
// allocation of their own.
using RelatedKeys = absl::InlinedVector<std::int64_t, 2>;

class EntityDescription {
 public:
  const std::string& name() const { return name_; }
  std::size_t index() const { return index_; }  // position in the model, from 0
  const std::vector<AttributeDescription>& attributes() const { return attributes_; }
  const std::vector<RelationshipDescription>& relationships() const { return relationships_; }

  const AttributeDescription* attribute(std::string_view name) const;
  const RelationshipDescription* relationship(std::string_view name) const;
  // As above, but an unknown name is a programming error: std::logic_error naming it.
  const AttributeDescription& requireAttribute(std::string_view name) const;
  const RelationshipDescription& requireRelationship(std::string_view name) const;

 private:
  friend class ObjectModel;
  std::string name_;
  std::size_t index_ = 0;
  std::vector<AttributeDescription> attributes_;
  std::vector<RelationshipDescription> relationships_;
};

// The value as the entity's attribute `key` holds it (see coerceValue); an unknown key or a value that does
// not fit is a programming error: std::logic_error naming both.
AttributeValue requireFittingValue(const EntityDescription& entity, const std::string& key,
                                   const AttributeValue& value);

// What a model file that cannot be used is reported with.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An immutable object model. Descriptions point at each other, so a model stays where it was made.
class ObjectModel {
 public:
  // The model in a file, or nullptr when the file cannot be read or is not a valid model.
  static std::shared_ptr<const ObjectModel> load(const std::filesystem::path& file);
  // The model in a JSON text; throws ModelError saying what is wrong.
  static std::shared_ptr<const ObjectModel> fromJSON(std::string_view text);

  ObjectModel(const ObjectModel&) = delete;
  ObjectModel& operator=(const ObjectModel&) = delete;

  const std::string& name() const { return name_; }
  std::int64_t version() const { return version_; }
  const std::vector<EntityDescription>& entities() const { return entities_; }
  const EntityDescription* entity(std::string_view name) const;
  // An unknown entity name is a programming error: std::logic_error naming it.
  const EntityDescription& requireEntity(std::string_view name) const;

 private:
  ObjectModel() = default;
  std::string name_;
  std::int64_t version_ = 0;
  std::vector<EntityDescription> entities_;
};

}  // namespace platform::store
