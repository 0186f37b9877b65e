/*
 * Implements Predicate as an immutable tree of condition nodes shared through shared_ptr. Copying
 * a predicate copies a pointer, and an andAll shares its children. The factory functions only
 * record a key and a value. Nothing is checked until evaluate or sql meets an entity; there each
 * branch resolves its key through the entity's description and throws std::logic_error on a
 * mismatch. evaluate answers for an object in memory, while sql writes the same condition as an
 * SQL fragment and appends its bound values in placeholder order. sortObjects orders objects in
 * memory by attribute values.
 */
#include "predicate.h"

#include <algorithm>
#include <variant>

#include "platform/store/managed_object.h"
#include "platform/store/store_layout.h"
#include "platform/store/text_folding.h"

namespace platform::store {

// One alternative per kind of factory; `condition` holds exactly one of them.
struct Predicate::Node {
  struct Equals {
    std::string key;
    AttributeValue value;
  };
  struct Contains {
    std::string key;
    std::string text;
  };
  struct EqualsObject {
    std::string key;
    // nullopt means the relationship points at nothing.
    std::optional<ObjectID> objectID;
  };
  struct EqualsAnyObject {
    std::string key;
    std::vector<ObjectID> objectIDs;
  };
  struct All {
    std::vector<Predicate> predicates;
  };
  std::variant<Equals, Contains, EqualsObject, EqualsAnyObject, All> condition;
};

namespace {

// Resolves the key and also requires a string attribute, because only text is searched by
// contains[c].
const AttributeDescription& textAttribute(const EntityDescription& entity, const std::string& key) {
  const auto& attribute = entity.requireAttribute(key);
  if (attribute.type != AttributeType::kString) {
    throw std::logic_error("contains[c] needs a string attribute, \"" + key + "\" of " + entity.name() +
                           " is not");
  }
  return attribute;
}

// Rejects a to-many relationship, and rejects an ID whose entity name differs from the
// relationship's destination. A nullopt ID passes the second check.
const RelationshipDescription& toOneRelationship(const EntityDescription& entity, const std::string& key,
                                                 const std::optional<ObjectID>& objectID) {
  const auto& relationship = entity.requireRelationship(key);
  if (relationship.toMany) {
    throw std::logic_error("a predicate compares the to-many relationship \"" + key + "\" with one object");
  }
  if (objectID && objectID->entityName != relationship.destination->name()) {
    throw std::logic_error("the relationship \"" + key + "\" of " + entity.name() + " cannot point at a " +
                           objectID->entityName);
  }
  return relationship;
}

}  // namespace

Predicate Predicate::equals(std::string key, AttributeValue value) {
  return Predicate(std::make_shared<const Node>(Node{Node::Equals{std::move(key), std::move(value)}}));
}

Predicate Predicate::containsCaseInsensitive(std::string key, std::string text) {
  return Predicate(std::make_shared<const Node>(Node{Node::Contains{std::move(key), std::move(text)}}));
}

// A null object becomes nullopt, so equalsObject(key, nullptr) matches objects whose relationship
// points at nothing.
Predicate Predicate::equalsObject(std::string relationshipKey, const std::shared_ptr<ManagedObject>& object) {
  return equalsObjectID(std::move(relationshipKey),
                        object ? std::optional(object->objectID()) : std::nullopt);
}

Predicate Predicate::equalsObjectID(std::string relationshipKey, std::optional<ObjectID> objectID) {
  return Predicate(std::make_shared<const Node>(
      Node{Node::EqualsObject{std::move(relationshipKey), std::move(objectID)}}));
}

Predicate Predicate::equalsAnyObjectID(std::string relationshipKey, std::vector<ObjectID> objectIDs) {
  return Predicate(std::make_shared<const Node>(
      Node{Node::EqualsAnyObject{std::move(relationshipKey), std::move(objectIDs)}}));
}

Predicate Predicate::andAll(std::vector<Predicate> predicates) {
  return Predicate(std::make_shared<const Node>(Node{Node::All{std::move(predicates)}}));
}

bool Predicate::evaluate(const ManagedObject& object) const {
  const auto& entity = object.entity();
  return std::visit(
      [&](const auto& condition) -> bool {
        using T = std::decay_t<decltype(condition)>;
        if constexpr (std::is_same_v<T, Node::Equals>) {
          // The condition's value is first converted to the attribute's type, so the comparison
          // sees the form the object holds. A value that does not fit throws here rather than
          // simply comparing unequal.
          return compareValues(object.value(condition.key),
                               requireFittingValue(entity, condition.key, condition.value)) == 0;
        } else if constexpr (std::is_same_v<T, Node::Contains>) {
          // Called only for its check; its result is not needed.
          textAttribute(entity, condition.key);
          const auto text = object.text(condition.key);
          // An absent text never matches.
          return text && ::platform::store::containsCaseInsensitive(*text, condition.text);
        } else if constexpr (std::is_same_v<T, Node::EqualsObject>) {
          toOneRelationship(entity, condition.key, condition.objectID);
          // Compares optionals, so a nullopt condition matches an object whose relationship is
          // reported as nullopt.
          return object.toOneObjectID(condition.key) == condition.objectID;
        } else if constexpr (std::is_same_v<T, Node::EqualsAnyObject>) {
          // Every ID is checked when the condition becomes SQL; here one check of the key is enough.
          toOneRelationship(entity, condition.key, std::nullopt);
          const auto pointedAt = object.toOneObjectID(condition.key);
          // An object whose relationship points at nothing never matches, whatever IDs are listed.
          return pointedAt && std::find(condition.objectIDs.begin(), condition.objectIDs.end(), *pointedAt) !=
                                  condition.objectIDs.end();
        } else {
          // all_of stops at the first false predicate; an empty list gives true.
          return std::all_of(condition.predicates.begin(), condition.predicates.end(),
                             [&](const Predicate& predicate) { return predicate.evaluate(object); });
        }
      },
      node_->condition);
}

std::string Predicate::sql(const EntityDescription& entity, std::vector<AttributeValue>& parameters) const {
  return std::visit(
      [&](const auto& condition) -> std::string {
        using T = std::decay_t<decltype(condition)>;
        if constexpr (std::is_same_v<T, Node::Equals>) {
          const std::string column = layout::columnName(entity.requireAttribute(condition.key));
          auto value = requireFittingValue(entity, condition.key, condition.value);
          // SQL's "= NULL" is never true, so an absent value becomes IS NULL and binds no
          // parameter.
          if (std::holds_alternative<std::monostate>(value)) return column + " IS NULL";
          parameters.push_back(std::move(value));
          return column + " = ?";
        } else if constexpr (std::is_same_v<T, Node::Contains>) {
          // The search goes through the SQL function named by layout::kContainsFunction, which
          // takes the column and the bound text. The text is appended as a parameter before the
          // column is resolved.
          parameters.emplace_back(std::in_place_type<std::string>, condition.text);
          return std::string(layout::kContainsFunction) + "(" +
                 layout::columnName(textAttribute(entity, condition.key)) + ", ?)";
        } else if constexpr (std::is_same_v<T, Node::EqualsObject>) {
          const std::string column =
              layout::columnName(toOneRelationship(entity, condition.key, condition.objectID));
          // A nullopt ID becomes IS NULL with nothing bound. Otherwise only the primary key is
          // bound, because toOneRelationship has already checked the entity.
          if (!condition.objectID) return column + " IS NULL";
          parameters.emplace_back(std::in_place_type<std::int64_t>, condition.objectID->primaryKey);
          return column + " = ?";
        } else if constexpr (std::is_same_v<T, Node::EqualsAnyObject>) {
          // An empty ID list becomes the constant false "0" and binds nothing.
          if (condition.objectIDs.empty()) return "0";
          std::string column;
          std::string placeholders;
          // Each ID is checked against the relationship's destination, and the column comes out
          // the same each time. Three IDs give "<column> IN (?, ?, ?)" and append their three keys
          // in that order.
          for (const auto& objectID : condition.objectIDs) {
            column = layout::columnName(toOneRelationship(entity, condition.key, objectID));
            parameters.emplace_back(std::in_place_type<std::int64_t>, objectID.primaryKey);
            placeholders += placeholders.empty() ? "?" : ", ?";
          }
          return column + " IN (" + placeholders + ")";
        } else {
          // An empty list becomes the constant true "1", as in evaluate.
          if (condition.predicates.empty()) return "1";
          std::string sql;
          for (const auto& predicate : condition.predicates) {
            // Each child is put in parentheses so that its own operators cannot group with the
            // AND. Children append their parameters in the same left-to-right order as their
            // placeholders: two children give "(a) AND (b)".
            sql += (sql.empty() ? "(" : " AND (") + predicate.sql(entity, parameters) + ")";
          }
          return sql;
        }
      },
      node_->condition);
}

void sortObjects(std::vector<std::shared_ptr<ManagedObject>>& objects, const EntityDescription& entity,
                 const std::vector<SortDescriptor>& sortDescriptors) {
  if (sortDescriptors.empty()) return;
  // Keys are resolved to attribute indices once, before sorting. An unknown key therefore throws
  // before any object moves, and each comparison reads values by position.
  std::vector<std::size_t> attributes;
  for (const auto& descriptor : sortDescriptors)
    attributes.push_back(entity.requireAttribute(descriptor.key).index);
  std::stable_sort(objects.begin(), objects.end(), [&](const auto& left, const auto& right) {
    for (std::size_t i = 0; i < sortDescriptors.size(); ++i) {
      const auto order = compareValues(left->valueAt(attributes[i]), right->valueAt(attributes[i]));
      // Later descriptors only break ties. With [a ascending, b descending], objects with equal a
      // go by b from high to low. Returning false when every key ties lets stable_sort keep their
      // input order.
      if (order != 0) return sortDescriptors[i].ascending ? order < 0 : order > 0;
    }
    return false;
  });
}

}  // namespace platform::store
