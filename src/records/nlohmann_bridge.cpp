/*
 * Converts a value already parsed by nlohmann::json into a JsonValue by a recursive walk over its
 * type. Booleans, the three number kinds and strings map one to one. Arrays and objects are
 * rebuilt element by element, with the vectors reserved to the source size. Null, binary and
 * discarded values all become a null JsonValue.
 */
#include "records/nlohmann_bridge.h"

namespace qw::records {

JsonValue json_value_from(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return JsonValue(value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return JsonValue(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      // nlohmann stores signed integers here. The int64 constructor keeps a non-negative value as
      // unsigned.
      return JsonValue(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return JsonValue(value.get<double>());
    case nlohmann::json::value_t::string:
      return JsonValue(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      JsonArray elements;
      elements.reserve(value.size());
      for (const nlohmann::json& element : value) elements.push_back(json_value_from(element));
      return JsonValue(std::move(elements));
    }
    case nlohmann::json::value_t::object: {
      JsonObject members;
      members.reserve(value.size());
      // Members are appended in the order value.items() yields them, and repeated keys are not
      // merged.
      for (const auto& [key, member] : value.items()) members.push_back({key, json_value_from(member)});
      return JsonValue(std::move(members));
    }
    default:  // null, binary, discarded
      return JsonValue();
  }
}

}  // namespace qw::records
