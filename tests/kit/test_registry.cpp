/*
 * Tests for the architecture registry and the factory that reads it. Built-in parsers are looked
 * up by exact, case-sensitive name. Registering a name twice throws. A new name can reuse an
 * existing parser and then be used by createDSP. Concurrent lookups all agree, and unknown
 * architectures or empty records are refused with runtime_error.
 */
#include <gtest/gtest.h>

#include <thread>

#include <nam/ArchitectureRegistry.h>
#include <nam/ModelFactory.h>

namespace
{
TEST(Registry, BuiltinsPresent)
{
  for (const char* n : {"WaveNet", "SlimmableContainer", "ConvNet", "LSTM", "Linear"})
  {
    EXPECT_TRUE(nam::hasConfigParser(n)) << n;
    EXPECT_TRUE((bool)nam::builtinConfigParser(n)) << n;
  }
  EXPECT_FALSE(nam::hasConfigParser("wavenet")); // case-sensitive
  EXPECT_THROW(nam::builtinConfigParser("Transformer"), std::runtime_error);
}

TEST(Registry, DuplicateRegistrationThrows)
{
  try
  {
    // WaveNet is already built in, so this registration must throw; FAIL is reached only if it
    // returns.
    nam::registerConfigParser("WaveNet", nam::builtinConfigParser("WaveNet"));
    FAIL() << "no exception";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ(e.what(), "Config parser already registered for: WaveNet");
  }
}

TEST(Registry, RegisterNewNameAndUseIt)
{
  ASSERT_FALSE(nam::hasConfigParser("KitTestAlias"));
  // The alias reuses the Linear parser, so the record below is built as a Linear config.
  nam::registerConfigParser("KitTestAlias", nam::builtinConfigParser("Linear"));
  EXPECT_TRUE(nam::hasConfigParser("KitTestAlias"));
  nam::ModelData d;
  d.version = "0.5.4";
  d.architecture = "KitTestAlias";
  d.config = {{"receptive_field", 2}, {"bias", false}};
  d.weights = {0.5f, 0.25f};
  auto m = nam::createDSP(d);
  ASSERT_NE(m, nullptr);
  // The alias now counts as registered, so registering it again throws like a built-in name.
  EXPECT_THROW(nam::registerConfigParser("KitTestAlias", nam::builtinConfigParser("Linear")), std::runtime_error);
}

TEST(Registry, ConcurrentQueries)
{
  std::vector<std::thread> ts;
  // Eight threads each query 1000 times, and every query must find WaveNet, giving exactly 8000.
  std::atomic<int> found{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 1000; ++k)
        found += nam::hasConfigParser("WaveNet") ? 1 : 0;
    });
  for (auto& t : ts)
    t.join();
  EXPECT_EQ(found.load(), 8000);
}

TEST(Registry, UnknownArchitecture)
{
  nam::ModelData d;
  d.version = "0.5.4";
  d.architecture = "Nope";
  try
  {
    nam::createDSP(d);
    FAIL();
  }
  catch (const std::runtime_error& e)
  {
    // The record has no config or weights, yet this message shows the unknown architecture is what
    // gets reported.
    EXPECT_STREQ(e.what(), "No config parser registered for architecture: Nope");
  }
}

TEST(ModelData, FreshRecord)
{
  nam::ModelData d;
  EXPECT_TRUE(d.version.empty());
  EXPECT_TRUE(d.config.is_null());
  EXPECT_TRUE(d.metadata.is_null());
  EXPECT_TRUE(d.weights.empty());
  EXPECT_EQ(d.expected_sample_rate, -1.0);
  // an empty record is refused with an exception, not undefined behaviour
  EXPECT_THROW(nam::createDSP(d), std::runtime_error);
}
} // namespace
