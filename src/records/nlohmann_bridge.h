#pragma once
// For callers that already hold a value parsed by nlohmann::json (the command channel): the same
// value as a JsonValue, so the record readers can read it. Numbers keep their kind (unsigned,
// negative, float); an object's members keep their order; binary values, which JSON text never
// produces, become null.

#include <nlohmann/json.hpp>

#include "records/json_value.h"

namespace qw::records {

JsonValue json_value_from(const nlohmann::json& value);

}  // namespace qw::records
