#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/attribute_value.h"
#include "platform/store/model.h"
#include "platform/store/object_id.h"

namespace platform::store {

class ManagedObject;

// A condition on the objects of one entity. Every predicate can be evaluated on an object in memory (for
// changes not yet saved) and turned into SQL whose values are all bound parameters. Keys are checked when
// the predicate meets its entity: an unknown key, or a value that does not fit the attribute, is a
// programming error (std::logic_error).
class Predicate {
 public:
  // The attribute equals the value; texts compare exactly, absent matches absent.
  static Predicate equals(std::string key, AttributeValue value);
  // The text attribute contains the text, compared with Unicode case folding ("contains[c]"). Characters
  // such as % and _ are plain characters. An absent attribute or an empty text matches nothing.
  static Predicate containsCaseInsensitive(std::string key, std::string text);
  // The to-one relationship points at the object (nullptr: points at nothing).
  static Predicate equalsObject(std::string relationshipKey, const std::shared_ptr<ManagedObject>& object);
  static Predicate equalsObjectID(std::string relationshipKey, std::optional<ObjectID> objectID);
  // The to-one relationship points at one of the objects, all of the relationship's destination entity.
  static Predicate equalsAnyObjectID(std::string relationshipKey, std::vector<ObjectID> objectIDs);
  // All of the predicates hold (none: always true).
  static Predicate andAll(std::vector<Predicate> predicates);

  bool evaluate(const ManagedObject& object) const;
  // The condition over the entity's table; its '?' parameters are appended to `parameters` in order.
  std::string sql(const EntityDescription& entity, std::vector<AttributeValue>& parameters) const;

  struct Node;

 private:
  explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

struct SortDescriptor {
  std::string key;
  bool ascending = true;
};

struct FetchRequest {
  std::string entityName;
  std::optional<Predicate> predicate = std::nullopt;
  std::vector<SortDescriptor> sortDescriptors = {};
  std::optional<std::size_t> fetchLimit = std::nullopt;
};

// Sorts objects of one entity by the descriptors' attributes, in memory: absent values first, texts by
// their characters, numbers and dates by value. Objects equal on every key keep their order.
void sortObjects(std::vector<std::shared_ptr<ManagedObject>>& objects, const EntityDescription& entity,
                 const std::vector<SortDescriptor>& sortDescriptors);

}  // namespace platform::store
