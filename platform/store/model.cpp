/*
 * Parses a JSON object model into an ObjectModel of entity, attribute and relationship
 * descriptions, and answers lookups by name on the finished model. fromJSON works in passes: the
 * first fills each entity's attributes and relationships and keeps each relationship's destination
 * and inverse as written names; the second turns those names into pointers among the model's own
 * descriptions; a third checks that inverses pair up. Every problem in the text becomes a
 * ModelError that names where it was found, and load turns that into nullptr. Lookups on a
 * finished model scan linearly, and the require variants report unknown names as std::logic_error.
 */
#include "model.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/store/store_layout.h"

namespace platform::store {
namespace {

using nlohmann::json;

// True for a non-empty name of letters, digits and underscores that does not start with a digit:
// "plot_2" passes, while "2nd" and "plot-2" fail. Each character goes through unsigned char
// because the <cctype> functions are undefined for negative values other than EOF.
bool isIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// Looks up a required key. `where` is the context that starts every ModelError message, such as
// "entity Survey, attribute title".
const json& member(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) throw ModelError(where + " has no \"" + key + "\"");
  return *it;
}

std::string stringMember(const json& object, const char* key, const std::string& where) {
  const json& value = member(object, key, where);
  if (!value.is_string()) throw ModelError(where + ": \"" + key + "\" is not a string");
  return value.get<std::string>();
}

// Gives `fallback` only when the key is absent. A key that is present but cannot be converted to T
// is a ModelError, not the fallback.
template <class T>
T optionalMember(const json& object, const char* key, T fallback, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  try {
    return it->get<T>();
  } catch (const json::exception&) {
    throw ModelError(where + ": \"" + key + "\" has the wrong type");
  }
}

std::string identifierMember(const json& object, const std::string& where) {
  std::string name = stringMember(object, "name", where);
  if (!isIdentifier(name)) throw ModelError(where + ": \"" + name + "\" is not an identifier");
  return name;
}

// Compares the written type with attributeTypeName of each of the eight types, so the accepted
// spellings are exactly what that function returns.
AttributeType parseType(const std::string& name, const std::string& where) {
  for (auto type : {AttributeType::kString, AttributeType::kInteger16, AttributeType::kInteger32,
                    AttributeType::kInteger64, AttributeType::kDouble, AttributeType::kBoolean,
                    AttributeType::kDate, AttributeType::kBinary}) {
    if (name == attributeTypeName(type)) return type;
  }
  throw ModelError(where + ": unknown type \"" + name + "\"");
}

// Only these three spellings are accepted; any other, such as "deny", is a ModelError.
DeleteRule parseDeleteRule(const std::string& name, const std::string& where) {
  if (name == "nullify") return DeleteRule::kNullify;
  if (name == "cascade") return DeleteRule::kCascade;
  if (name == "noAction") return DeleteRule::kNoAction;
  throw ModelError(where + ": unsupported delete rule \"" + name + "\"");
}

// Checks a JSON default against the attribute's type and converts it to the stored form. An
// integer default must be a JSON integer, and coerceValue must give a value for the declared
// width. A double takes any JSON number, so 3 becomes 3.0. A boolean also takes an integer, where
// 0 is false and 2 is true. A date is a number of seconds passed to Date::fromReferenceDate. A
// binary attribute never takes a default.
AttributeValue parseDefault(const json& value, AttributeType type, const std::string& where) {
  const auto wrong = [&] { return ModelError(where + ": the default does not fit the type"); };
  switch (type) {
    case AttributeType::kString:
      if (!value.is_string()) throw wrong();
      return value.get<std::string>();
    case AttributeType::kInteger16:
    case AttributeType::kInteger32:
    case AttributeType::kInteger64: {
      if (!value.is_number_integer()) throw wrong();
      auto fitting = coerceValue(value.get<std::int64_t>(), type);
      if (!fitting) throw wrong();
      return *fitting;
    }
    case AttributeType::kDouble:
      if (!value.is_number()) throw wrong();
      return value.get<double>();
    case AttributeType::kBoolean:
      if (value.is_boolean()) return value.get<bool>();
      if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
      throw wrong();
    case AttributeType::kDate:
      if (!value.is_number()) throw wrong();
      return platform::Date::fromReferenceDate(value.get<double>());
    case AttributeType::kBinary:
      throw wrong();
  }
  // Reached only for a type value outside the switch's cases.
  throw wrong();
}

// `index` is the attribute's position in its entity's list, supplied by fromJSON. An absent
// "optional" means optional. An absent or null "default" leaves defaultValue default-constructed.
AttributeDescription parseAttribute(const json& object, std::size_t index, const std::string& entityName) {
  std::string where = "entity " + entityName + ", attribute";
  AttributeDescription attribute;
  attribute.name = identifierMember(object, where);
  where += " " + attribute.name;
  attribute.index = index;
  attribute.type = parseType(stringMember(object, "type", where), where);
  attribute.optional = optionalMember<bool>(object, "optional", true, where);
  if (auto it = object.find("default"); it != object.end() && !it->is_null()) {
    attribute.defaultValue = parseDefault(*it, attribute.type, where);
  }
  return attribute;
}

// A relationship as written, before its destination and inverse are resolved.
struct RelationshipNames {
  // Names kept from the first pass. An empty inverse means none was written.
  std::string destination;
  std::string inverse;
};

}  // namespace

// Attributes and relationships are read by name all the time. An entity has a few dozen of them at most,
// and their names mostly differ in length already: comparing names costs less than hashing the one sought.
const AttributeDescription* EntityDescription::attribute(std::string_view name) const {
  for (const auto& attribute : attributes_) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const {
  for (const auto& relationship : relationships_) {
    if (relationship.name == name) return &relationship;
  }
  return nullptr;
}

const AttributeDescription& EntityDescription::requireAttribute(std::string_view name) const {
  if (auto found = attribute(name)) return *found;
  throw std::logic_error("entity " + name_ + " has no attribute \"" + std::string(name) + "\"");
}

const RelationshipDescription& EntityDescription::requireRelationship(std::string_view name) const {
  if (auto found = relationship(name)) return *found;
  throw std::logic_error("entity " + name_ + " has no relationship \"" + std::string(name) + "\"");
}

// Resolves the key on the entity, where an unknown key throws from requireAttribute, and converts
// the value with coerceValue. The error message names the attribute's type, the key, the entity
// and the kind of the rejected value.
AttributeValue requireFittingValue(const EntityDescription& entity, const std::string& key,
                                   const AttributeValue& value) {
  const auto& attribute = entity.requireAttribute(key);
  auto fitted = coerceValue(value, attribute.type);
  if (!fitted) {
    throw std::logic_error("the " + std::string(attributeTypeName(attribute.type)) + " attribute \"" + key +
                           "\" of " + entity.name() + " cannot hold a " + valueKindName(value) + " value");
  }
  return *std::move(fitted);
}

const EntityDescription* ObjectModel::entity(std::string_view name) const {
  for (const auto& entity : entities_) {
    if (entity.name() == name) return &entity;
  }
  return nullptr;
}

const EntityDescription& ObjectModel::requireEntity(std::string_view name) const {
  if (auto found = entity(name)) return *found;
  throw std::logic_error("the model " + name_ + " has no entity \"" + std::string(name) + "\"");
}

// The whole file is read as bytes. Only a file that cannot be opened, or a ModelError, gives
// nullptr; any other exception leaves the call.
std::shared_ptr<const ObjectModel> ObjectModel::load(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  try {
    return fromJSON(text);
  } catch (const ModelError&) {
    return nullptr;
  }
}

std::shared_ptr<const ObjectModel> ObjectModel::fromJSON(std::string_view text) {
  // Parsing with exceptions turned off yields a discarded value for malformed text. Syntax errors
  // and non-object documents therefore share one ModelError.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) throw ModelError("the model is not a JSON object");

  // Built with new because the constructor is private, which make_shared cannot reach.
  std::shared_ptr<ObjectModel> model(new ObjectModel());
  model->name_ = stringMember(document, "name", "the model");
  // A model without "version" is version 1.
  model->version_ = optionalMember<std::int64_t>(document, "version", 1, "the model");
  const json& entities = member(document, "entities", "the model");
  if (!entities.is_array()) throw ModelError("the model's \"entities\" is not an array");

  // Entities first, so that relationships can point at any of them; the vector is not resized after.
  std::vector<std::vector<RelationshipNames>> relationshipNames(entities.size());
  // Sizing entities_ once here keeps every EntityDescription at a fixed address, which the second
  // pass needs when it stores destination pointers. relationshipNames runs in parallel and is
  // indexed as [entity][relationship index].
  model->entities_.resize(entities.size());
  std::set<std::string> tableNames;
  for (std::size_t e = 0; e < entities.size(); ++e) {
    const json& source = entities[e];
    auto& entity = model->entities_[e];
    entity.name_ = identifierMember(source, "an entity");
    entity.index_ = e;
    // Entity names are compared upper-cased, so "Plot" and "PLOT" count as the same name and the
    // second is rejected.
    if (!tableNames.insert(layout::upperCase(entity.name_)).second) {
      throw ModelError("entity " + entity.name_ + " is declared twice");
    }
    const std::string where = "entity " + entity.name_;
    // Attributes and relationships of one entity share this set, so an attribute and a
    // relationship may not share a name, again ignoring case.
    std::set<std::string> columnNames;
    const auto claimName = [&](const std::string& name) {
      if (!columnNames.insert(layout::upperCase(name)).second)
        throw ModelError(where + ": \"" + name + "\" is declared twice");
    };
    // A missing "attributes" or "relationships" means none. Each attribute's index is the list's
    // size before it is added, so indexes run 0, 1, 2 in declaration order.
    for (const json& attribute : optionalMember<json>(source, "attributes", json::array(), where)) {
      entity.attributes_.push_back(parseAttribute(attribute, entity.attributes_.size(), entity.name_));
      claimName(entity.attributes_.back().name);
    }
    for (const json& written : optionalMember<json>(source, "relationships", json::array(), where)) {
      RelationshipDescription relationship;
      relationship.name = identifierMember(written, where + ", relationship");
      const std::string at = where + ", relationship " + relationship.name;
      claimName(relationship.name);
      // The second pass uses this index to find the relationship's written names in
      // relationshipNames.
      relationship.index = entity.relationships_.size();
      relationship.toMany = optionalMember<bool>(written, "toMany", false, at);
      relationship.deleteRule =
          parseDeleteRule(optionalMember<std::string>(written, "deleteRule", "nullify", at), at);
      // The destination is required and the inverse optional. Both stay names until every entity
      // exists.
      relationshipNames[e].push_back({stringMember(written, "destination", at),
                                      optionalMember<std::string>(written, "inverse", "", at)});
      entity.relationships_.push_back(std::move(relationship));
    }
  }

  // Second pass. Destinations are looked up among all entities, so a relationship may point at an
  // entity declared later, or at its own entity. An inverse is looked up among the destination's
  // relationships.
  for (std::size_t e = 0; e < model->entities_.size(); ++e) {
    auto& entity = model->entities_[e];
    for (auto& relationship : entity.relationships_) {
      const auto& names = relationshipNames[e][relationship.index];
      const std::string at = "entity " + entity.name_ + ", relationship " + relationship.name;
      relationship.destination = model->entity(names.destination);
      if (!relationship.destination)
        throw ModelError(at + ": unknown destination \"" + names.destination + "\"");
      if (!names.inverse.empty()) {
        relationship.inverse = relationship.destination->relationship(names.inverse);
        if (!relationship.inverse) throw ModelError(at + ": unknown inverse \"" + names.inverse + "\"");
      }
    }
  }
  // Third pass, after every pointer is set. Survey.plots (to-many, inverse Plot.survey) and
  // Plot.survey (to-one, inverse Survey.plots) pass both checks. If Plot.survey named no inverse,
  // Survey.plots would fail the first check, because its inverse does not point back. A to-many
  // whose inverse is also to-many fails the second check. A to-one with no inverse passes both.
  for (const auto& entity : model->entities_) {
    for (const auto& relationship : entity.relationships_) {
      const std::string at = "entity " + entity.name_ + ", relationship " + relationship.name;
      const auto* inverse = relationship.inverse;
      if (inverse && (inverse->inverse != &relationship))
        throw ModelError(at + ": the inverses do not name each other");
      if (relationship.toMany && (!inverse || inverse->toMany)) {
        throw ModelError(at + ": a to-many relationship needs a to-one inverse");
      }
    }
  }
  // Returned as shared_ptr<const ObjectModel>, so callers cannot modify the model.
  return model;
}

}  // namespace platform::store
