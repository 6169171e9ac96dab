/*
 * Checks untrusted JSON before and after parsing and turns a malformed or out-of-range field into
 * a std::runtime_error whose message names the field. checkJsonText scans the raw bytes once,
 * counting nesting, containers, commas and colons outside strings, while checkJsonDepth walks an
 * already parsed value with an explicit stack. The typed readers test the JSON type first and
 * refuse through wrongType, so a caller gets either a checked value or an exception. numberText
 * formats the numbers in every message, and the weight and signal checks compare against the
 * limits of nam/Limits.h.
 */
#include "Checks.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "nam/Limits.h"

namespace nam
{
namespace detail
{
namespace
{
// Every refusal in this file goes through here, so each check throws std::runtime_error carrying a
// plain message.
[[noreturn]] void refuse(const std::string& msg) { throw std::runtime_error(msg); }

std::string limitText(const std::string& what, std::int64_t limit)
{
  return what + " exceeds the limit of " + std::to_string(limit);
}
} // namespace

void checkJsonText(const std::string& text)
{
  // Every element of an array or object but the first follows a comma, so the values of a document
  // number at most commas + containers + 1: an upper bound that needs no tokenizer.
  std::int64_t depth = 0, containers = 0, commas = 0, members = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i)
  {
    const char c = text[i];
    // A string is skipped whole, so braces, commas and colons inside it are not counted; a
    // backslash skips the byte after it, so an escaped quote does not end the string. For "a\"b"
    // the scan stops at the last quote and measures 4 bytes.
    if (c == '"')
    {
      const size_t start = i + 1;
      size_t j = start;
      while (j < n && text[j] != '"')
        j += text[j] == '\\' ? 2 : 1;
      // j can reach n + 1 when a backslash is the last byte, so the length is clamped to the end
      // of the text.
      if ((std::int64_t)(std::min(j, n) - start) > limits::kMaxJsonStringBytes)
        refuse(limitText("a string of " + std::to_string(std::min(j, n) - start) + " bytes", limits::kMaxJsonStringBytes)
               + " bytes");
      i = j; // the closing quote (or the end: the parser reports the open string)
    }
    else if (c == '{' || c == '[')
    {
      // depth counts the containers open right now and containers counts every one opened so far;
      // both are checked at each opener.
      if (++depth > limits::kMaxJsonDepth)
        refuse(limitText("nesting depth", limits::kMaxJsonDepth));
      if (++containers > limits::kMaxJsonContainers)
        refuse(limitText("the number of objects and arrays", limits::kMaxJsonContainers));
    }
    else if (c == '}' || c == ']')
      --depth;
    else if (c == ',' && ++commas + containers + 1 > limits::kMaxJsonValues)
      refuse(limitText("the number of values", limits::kMaxJsonValues));
    else if (c == ':' && ++members > limits::kMaxJsonMembers) // a colon outside strings ends each member's key
      refuse(limitText("the number of object members", limits::kMaxJsonMembers));
  }
}

void checkJsonDepth(const nlohmann::json& value, const std::string& what)
{
  // The root starts at depth 1 and each child is pushed one deeper. Only arrays and objects are
  // tested, so a scalar one level past kMaxJsonDepth passes while a container there is refused.
  std::vector<std::pair<const nlohmann::json*, int>> stack{{&value, 1}};
  while (!stack.empty())
  {
    const auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured())
      continue;
    if (depth > limits::kMaxJsonDepth)
      refuse(what + ": " + limitText("nesting depth", limits::kMaxJsonDepth));
    for (const auto& child : *v)
      stack.emplace_back(&child, depth + 1);
  }
}

std::string numberText(double v)
{
  std::ostringstream s;
  // Integral values below 9e15 in magnitude stay within long long and print without a fraction
  // (3.0 gives "3"); fractions, larger values, NaN and infinities use the stream's default format.
  if (std::fabs(v) < 9.0e15 && v == std::floor(v))
    s << (long long)v;
  else
    s << v;
  return s.str();
}

std::string wrongTypeMessage(const nlohmann::json& value, const std::string& field, const std::string& expected)
{
  // Arrays and objects take "an", null takes no article, and the other types take "a", as in "a
  // string" or "a number".
  std::string is = value.is_null() ? "null" : std::string("a ") + value.type_name();
  if (value.is_array() || value.is_object())
    is = std::string("an ") + value.type_name();
  return field + " must be " + expected + ", not " + is;
}

void wrongType(const nlohmann::json& value, const std::string& field, const std::string& expected)
{
  refuse(wrongTypeMessage(value, field, expected));
}

std::string stringValue(const nlohmann::json& value, const std::string& field)
{
  if (!value.is_string())
    wrongType(value, field, "a string");
  return value.get<std::string>();
}

bool boolValue(const nlohmann::json& value, const std::string& field)
{
  if (!value.is_boolean())
    wrongType(value, field, "a boolean");
  return value.get<bool>();
}

const nlohmann::json& objectValue(const nlohmann::json& value, const std::string& field)
{
  if (!value.is_object())
    wrongType(value, field, "an object");
  return value;
}

std::string stringMember(const nlohmann::json& object, const char* key, const std::string& field)
{
  return stringValue(object.at(key), field);
}

bool boolMember(const nlohmann::json& object, const char* key, const std::string& field)
{
  return boolValue(object.at(key), field);
}

int intValue(const nlohmann::json& value, const std::string& field, int lo, int hi)
{
  double v = 0.0;
  std::string text;
  // Each integer form is clamped into [lo - 1, hi + 1] as a double, so values far outside int
  // still reach the range checks below while the message keeps the original text: with hi 64,
  // 1000000000000 becomes 65 and is reported as "(1000000000000) exceeds the limit of 64".
  if (value.is_number_unsigned())
  {
    const auto u = value.get<std::uint64_t>();
    text = std::to_string(u);
    v = u > (std::uint64_t)hi ? (double)hi + 1.0 : (double)u;
  }
  else if (value.is_number_integer())
  {
    const auto i = value.get<std::int64_t>();
    text = std::to_string(i);
    v = i > (std::int64_t)hi ? (double)hi + 1.0 : (i < (std::int64_t)lo ? (double)lo - 1.0 : (double)i);
  }
  else if (value.is_number_float())
  {
    v = value.get<double>();
    text = numberText(v);
    // NaN also fails this test, since floor of NaN is NaN and compares unequal; an infinity passes
    // here and is refused by the upper bound.
    if (v != std::floor(v))
      refuse(field + " must be an integer, not " + text);
  }
  else
    wrongType(value, field, "an integer");
  if (v < (double)lo)
    refuse(field + " must be >= " + std::to_string(lo));
  if (v > (double)hi)
    refuse(field + " (" + text + ") exceeds the limit of " + std::to_string(hi));
  // The cast only happens once v is known to be an integral value within [lo, hi].
  return (int)v;
}

int intMember(const nlohmann::json& object, const char* key, const std::string& field, int lo, int hi)
{
  return intValue(object.at(key), field, lo, hi);
}

float floatValue(const nlohmann::json& value, const std::string& field)
{
  if (!value.is_number())
    wrongType(value, field, "a number");
  const double v = value.get<double>();
  // Written as a negated <= so that NaN fails the comparison and is refused too; JSON booleans are
  // not numbers, so is_number refuses them above.
  if (!(std::fabs(v) <= limits::kMaxParameterMagnitude))
    refuse(field + " (" + numberText(v) + ") exceeds the limit of " + numberText(limits::kMaxParameterMagnitude)
           + " in magnitude");
  return (float)v;
}

void requireWeightInRange(double value, size_t index, const std::string& where)
{
  // The negated comparison refuses NaN and both infinities along with values beyond the limit.
  if (!(std::fabs(value) <= limits::kMaxParameterMagnitude))
    refuse(where + ": weight " + std::to_string(index) + " (" + numberText(value) + ") exceeds the limit of "
           + numberText(limits::kMaxParameterMagnitude) + " in magnitude");
}

void requireMonoChannels(const nlohmann::json& config, const std::string& architecture)
{
  for (const char* key : {"in_channels", "out_channels"})
  {
    auto it = config.find(key);
    // An absent or null key is accepted; a present one must first be an integer in [1,
    // kMaxChannels], so 2 is refused as unsupported and a string is refused by wrongType.
    if (it != config.end() && !it->is_null() && intValue(*it, architecture + ": " + key, 1, limits::kMaxChannels) != 1)
      refuse(architecture + ": " + key + " other than 1 is not supported by this kit");
  }
}

void requireSignalBound(double bound, const std::string& where)
{
  // NaN fails this comparison as well, so a bound computed from non-finite values is refused.
  if (!(bound <= limits::kMaxSignalMagnitude))
    refuse(where + ": the signal could reach " + numberText(bound) + " for an input within +-"
           + numberText(limits::kMaxModelInputMagnitude) + ", beyond the limit of "
           + numberText(limits::kMaxSignalMagnitude) + " (the weights are too large for the float range)");
}

void outOfMemory(const std::string& during)
{
  refuse("Not enough memory " + during);
}
} // namespace detail
} // namespace nam
