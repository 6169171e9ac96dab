/*
 * Keeps one process-wide map from architecture name to config parser, filled with the five
 * built-in parsers on first use. Lookups take the lock shared, so readers run together, while
 * registration takes it exclusively. A name can be registered only once, built-in names included,
 * so a registered parser is never replaced.
 */
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "nam/ArchitectureRegistry.h"
#include "nam/DSP.h"

namespace nam
{
ModelConfig::~ModelConfig() = default;

namespace
{
struct Registry
{
  std::shared_mutex lock;
  std::map<std::string, ConfigParser> parsers;
  Registry()
  {
    for (const char* name : {"WaveNet", "SlimmableContainer", "ConvNet", "LSTM", "Linear"})
      parsers.emplace(name, builtinConfigParser(name));
  }
};

Registry& registry()
{
  static Registry r; // thread-safe initialisation; one per process
  return r;
}
} // namespace

bool hasConfigParser(const std::string& architecture)
{
  Registry& r = registry();
  std::shared_lock<std::shared_mutex> g(r.lock);
  return r.parsers.count(architecture) != 0;
}

void registerConfigParser(const std::string& architecture, ConfigParser parser)
{
  Registry& r = registry();
  std::unique_lock<std::shared_mutex> g(r.lock);
  // Refusing a duplicate keeps a later registration from silently replacing a parser already in
  // use.
  if (r.parsers.count(architecture) != 0)
    throw std::runtime_error("Config parser already registered for: " + architecture);
  r.parsers.emplace(architecture, std::move(parser));
}

ConfigParser getConfigParser(const std::string& architecture)
{
  Registry& r = registry();
  std::shared_lock<std::shared_mutex> g(r.lock);
  auto it = r.parsers.find(architecture);
  if (it == r.parsers.end())
    throw std::runtime_error("No config parser registered for architecture: " + architecture);
  // The parser is returned by value, so the caller can run it after the shared lock is released.
  return it->second;
}
} // namespace nam
