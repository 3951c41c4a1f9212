// The JSON value type of the whole program: nlohmann's ordered_json, which
// keeps an object's members in the order they were added, so answers list
// their keys as they were written. One alias for every room, so no two
// files mean different types by `json`.
//
// Thread rule: a type only. A json value is like any standard container:
// one thread writes it, or any number read it.
#pragma once

#include <nlohmann/json.hpp>

namespace orvan {

using json = nlohmann::ordered_json;

}  // namespace orvan
