// Checks of untrusted sizes and JSON shapes, shared by the file loader and the configuration parsers.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

namespace nam
{
namespace detail
{
// Refuses a JSON text that nests deeper, holds longer strings or more values than the limits allow.
// One linear pass over the bytes, no recursion; runs before the text is parsed. Throws
// std::runtime_error naming what was exceeded.
void checkJsonText(const std::string& text);

// The same depth limit on a value that is already parsed (an in-memory record), walked with an
// explicit stack. `what` names the value in the message ("config", "metadata").
void checkJsonDepth(const nlohmann::json& value, const std::string& what);

// An integer field: an integral JSON number (3 or 3.0, not 2.5, "3" or true) within [lo, hi].
// Anything else is refused with a message naming `field`, never cast.
int intValue(const nlohmann::json& value, const std::string& field, int lo, int hi);
// The same for a member that must be present: throws the JSON library's out_of_range when it is not
// (the factory reports it with the architecture's name, as for any missing key).
int intMember(const nlohmann::json& object, const char* key, const std::string& field, int lo, int hi);

// The refusal of a value of the wrong type: "<field> must be <expected>, not <what it is>" (null, a
// string, an array, ...). The JSON library's own type errors name neither the key nor its place in the
// file. wrongType throws it; the file loader puts the file's name in front of the message first.
std::string wrongTypeMessage(const nlohmann::json& value, const std::string& field, const std::string& expected);
[[noreturn]] void wrongType(const nlohmann::json& value, const std::string& field, const std::string& expected);

// A string, a boolean or an object field, refused with wrongType when it is anything else.
std::string stringValue(const nlohmann::json& value, const std::string& field);
bool boolValue(const nlohmann::json& value, const std::string& field);
const nlohmann::json& objectValue(const nlohmann::json& value, const std::string& field);
// The same for a member that must be present (a missing one is reported as intMember's is).
std::string stringMember(const nlohmann::json& object, const char* key, const std::string& field);
bool boolMember(const nlohmann::json& object, const char* key, const std::string& field);

// A float parameter (activation slopes and bounds): a JSON number, not a boolean, within
// kMaxParameterMagnitude of zero. Anything else is refused with a message naming `field`.
float floatValue(const nlohmann::json& value, const std::string& field);

// Refuses a weight (or any parameter read from the weight list) beyond kMaxParameterMagnitude, or one
// that is not finite; `index` is its place in the list of `where`.
void requireWeightInRange(double value, size_t index, const std::string& where);

// The configuration's optional "in_channels" and "out_channels": the kit runs mono models only.
void requireMonoChannels(const nlohmann::json& config, const std::string& architecture);

// Refuses a model whose signals could grow beyond kMaxSignalMagnitude for an input within
// +-kMaxModelInputMagnitude; `bound` is the worst case computed from its weights, `where` names the
// place it was reached.
void requireSignalBound(double bound, const std::string& where);

// The refusal that replaces std::bad_alloc at the kit's public calls.
[[noreturn]] void outOfMemory(const std::string& during);

// Runs the allocations of a buffer resize. When memory runs out half-way, `unprepare` puts the model
// back in its unprepared state (it then outputs silence) and the kit's refusal is thrown instead.
template <class Allocate, class Unprepare>
void allocateBuffers(Allocate&& allocate, Unprepare&& unprepare)
{
  try
  {
    allocate();
  }
  catch (const std::bad_alloc&)
  {
    unprepare();
    outOfMemory("for the model's buffers");
  }
}

// Text of a number for messages (integral values without a fraction, whatever their size).
std::string numberText(double v);
} // namespace detail
} // namespace nam
