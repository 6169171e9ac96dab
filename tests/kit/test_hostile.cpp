// Hostile and careless model files: each is refused with the kit's own error, naming what was wrong,
// instead of overflowing a buffer, exhausting memory, hanging or crashing on the stack.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nam/Limits.h>
#include <nam/ModelFactory.h>

#include "../common/SyntheticModels.h"
#include "KitTestUtil.h"

using json = nlohmann::json;
using namespace kittest;

namespace
{
namespace fs = std::filesystem;

// What a load did: the refusal's message, or a marker for anything that is not a clean refusal.
std::string outcome(const std::function<void()>& load)
{
  try
  {
    load();
  }
  catch (const std::runtime_error& e)
  {
    return e.what();
  }
  catch (const std::bad_alloc&)
  {
    return "<escaped std::bad_alloc>";
  }
  catch (const std::exception& e)
  {
    return std::string("<escaped foreign exception: ") + e.what() + ">";
  }
  return "<loaded>";
}

std::string loadText(const std::string& name, const std::string& text)
{
  const ScratchFile file(name, text);
  return outcome([&] { nam::loadModelFile(file.path()); });
}

json edited(json j, const std::function<void(json&)>& edit)
{
  edit(j);
  return j;
}

json wavenet() { return json::parse(std::ifstream(fixture("models/wavenet.nam"))); }
json wavenetWith(const std::function<void(json&)>& edit) { return edited(wavenet(), edit); }

json convnet(const json& channels, const json& dilations)
{
  return {{"version", "0.5.4"},
          {"architecture", "ConvNet"},
          {"config", {{"channels", channels}, {"dilations", dilations}, {"batchnorm", false}, {"activation", "Tanh"}}},
          {"weights", json::array()},
          {"sample_rate", 48000}};
}

json lstm(const json& sampleRate)
{
  json j = json::parse(std::ifstream(fixture("models/lstm.nam")));
  j["sample_rate"] = sampleRate;
  return j;
}

json containerOf(json model, double rate = 48000.0)
{
  return {{"version", "0.7.0"},
          {"architecture", "SlimmableContainer"},
          {"config", {{"submodels", json::array({{{"max_value", 1.0}, {"model", std::move(model)}}})}}},
          {"weights", json::array()},
          {"sample_rate", rate}};
}

json withLayer0(const char* key, json value)
{
  return wavenetWith([&](json& j) { j["config"]["layers"][0][key] = std::move(value); });
}

json withWeight0(double value)
{
  return wavenetWith([&](json& j) { j["weights"][0] = value; });
}

json wavenetAtRate(const json& rate)
{
  return wavenetWith([&](json& j) { j["sample_rate"] = rate; });
}

// Two submodels at 44.1 and 96 kHz in a container whose own rate is `rate` (null: none given).
json mixedRateContainer(const json& rate)
{
  json c = synth::container({wavenetAtRate(44100), wavenetAtRate(96000)});
  if (rate.is_null())
    c.erase("sample_rate");
  else
    c["sample_rate"] = rate;
  return c;
}

// ConvNet with one channel, one block and batchnorm: conv (2), mean, var, gamma, beta, eps, output (2).
json batchnormConvNet(float var, float eps, const std::string& activation = "Tanh", float gamma = 1.0f)
{
  return synth::record("ConvNet", {{"channels", 1}, {"dilations", {1}}, {"batchnorm", true}, {"activation", activation}},
                       {0.5, 0.5, 0.0, var, gamma, 0.0, eps, 1.0, 0.0});
}

// Text of `levels` containers around a small WaveNet, built as text so that no recursive JSON copy
// is needed to make it.
std::string nestedContainersText(int levels)
{
  std::string open, close;
  for (int i = 0; i < levels; ++i)
  {
    open += R"({"version":"0.7.0","architecture":"SlimmableContainer","weights":[],"config":{"submodels":[{"max_value":1.0,"model":)";
    close += "}]}}";
  }
  return open + wavenet().dump() + close;
}

std::string nestedArrays(int depth) { return std::string((size_t)depth, '[') + std::string((size_t)depth, ']'); }

std::string withRaw(const std::string& key, const std::string& rawValue)
{
  // the fixture's text with one top-level value replaced by raw JSON text
  json j = wavenet();
  j[key] = "@@RAW@@";
  std::string t = j.dump();
  t.replace(t.find("\"@@RAW@@\""), 9, rawValue);
  return t;
}

struct Row
{
  const char* name;
  std::function<std::string()> text;
  std::vector<std::string> expected; // substrings of the refusal
};

TEST(HostileModelFiles, EachIsRefusedCleanlyWithTheFieldAndTheLimit)
{
  const std::string INT_MAX_S = std::to_string(INT_MAX);
  const std::vector<Row> rows = {
    // buffer sizing overflowed an int, then processing wrote past the buffer
    {"convnet_channels_1048577", [] { return convnet(1048577, {1}).dump(); }, {"ConvNet: channels (1048577)", "limit of 1024"}},
    // 2 GB and a minute of processing for 4800 samples
    {"convnet_channels_1e6", [] { return convnet(1000000, {1}).dump(); }, {"ConvNet: channels (1000000)", "limit of 1024"}},
    // allocations sized straight from the file
    {"wavenet_dilation_1e8", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"][0] = 100000000; }).dump(); },
     {"Layer array 0: dilation (100000000)", "limit of 262143"}},
    {"wavenet_head_dilation_int_max",
     [&] {
       return wavenetWith([](json& j) {
                auto& a = j["config"]["layers"][0];
                a.erase("head_size");
                a.erase("head_bias");
                a["head"] = {{"out_channels", 2}, {"kernel_size", 2}, {"bias", false}, {"head_dilation", INT_MAX}};
              })
         .dump();
     },
     {"Layer array 0: head.head_dilation (" + INT_MAX_S + ")", "limit of 262143"}},
    {"wavenet_dilation_int_max", [] { return wavenetWith([](json& j) { j["config"]["layers"][1]["dilations"][0] = INT_MAX; }).dump(); },
     {"Layer array 1: dilation (" + INT_MAX_S + ")", "limit of 262143"}},
    {"convnet_dilation_int_max", [] { return convnet(2, {1, INT_MAX}).dump(); }, {"ConvNet: dilation (" + INT_MAX_S + ")"}},
    {"convnet_dilation_1e8", [] { return convnet(2, {1, 100000000}).dump(); }, {"ConvNet: dilation (100000000)"}},
    {"convnet_dilations_sum", [] { return convnet(2, {200000, 200000}).dump(); }, {"ConvNet: the receptive field", "400000"}},
    // prewarm length follows the LSTM's sample rate: a hang, then an undefined conversion
    {"lstm_sample_rate_1e12", [] { return lstm(1e12).dump(); }, {"LSTM: sample_rate 1000000000000", "limit of 262144 samples"}},
    {"lstm_sample_rate_1e20", [] { return lstm(1e20).dump(); }, {"LSTM: sample_rate 1e+20"}},
    // stack overflows
    {"version_50000_digits", [] { return wavenetWith([](json& j) { j["version"] = std::string(50000, '7'); }).dump(); },
     {"Model config is an unsupported version 7777"}},
    {"config_nested_100000", [] { return withRaw("config", nestedArrays(100000)); }, {"Could not parse .nam file [", "nesting depth exceeds the limit of 128"}},
    {"metadata_nested_100000", [] { return withRaw("metadata", nestedArrays(100000)); }, {"Could not parse .nam file [", "nesting depth"}},
    {"containers_nested_50000", [] { return nestedContainersText(50000); }, {"Could not parse .nam file [", "nesting depth"}},
    // memory grew with the square of the container depth
    {"containers_nested_2000", [] { return nestedContainersText(2000); }, {"nesting depth"}},
    // within the depth limit, still more models inside models than any real file has
    {"containers_nested_9", [] { return nestedContainersText(9); }, {"Models nested inside containers exceed the limit of 8 levels"}},
    // undefined conversions
    {"dilation_8e108", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"][0] = 8e108; }).dump(); },
     {"Layer array 0: dilation (8e+108)", "limit of 262143"}},
    {"container_submodel_rate_1e19",
     [] { return containerOf(wavenetWith([](json& j) { j["sample_rate"] = 1e19; })).dump(); },
     {"ContainerModel: submodel sample rate mismatch (expected 48000, got 1e+19)"}},
    // quiet misreads
    {"dilation_4294967297", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"][0] = 4294967297LL; }).dump(); },
     {"Layer array 0: dilation (4294967297)"}},
    {"sample_rate_1e400", [] { return withRaw("sample_rate", "1e400"); }, {"Could not parse .nam file [", "1e400"}},
    // integer fields take integral numbers only
    {"dilation_fraction", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"][0] = 2.5; }).dump(); },
     {"Layer array 0: dilation must be an integer, not 2.5"}},
    {"channels_text", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["channels"] = "3"; }).dump(); },
     {"Layer array 0: channels must be an integer, not a string"}},
    {"kernel_size_bool", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["kernel_size"] = true; }).dump(); },
     {"Layer array 0: kernel_size must be an integer, not a boolean"}},
    {"dilation_negative", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"][0] = -3; }).dump(); },
     {"Layer array 0: dilation must be >= 1"}},
    // the other sizes that reach a loop or an allocation
    {"wavenet_channels_1025", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["channels"] = 1025; }).dump(); },
     {"Layer array 0: channels (1025)", "limit of 1024"}},
    {"wavenet_kernel_5000", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["kernel_size"] = 5000; }).dump(); },
     {"Layer array 0: kernel_size (5000)", "limit of 4096"}},
    {"wavenet_layers_1025", [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"] = std::vector<int>(1025, 1); }).dump(); },
     {"Layer array 0: 1025 layers exceed the limit of 1024"}},
    {"wavenet_layer_arrays_65",
     [] {
       return wavenetWith([](json& j) {
                auto arrays = json::array();
                for (int i = 0; i < 65; ++i)
                  arrays.push_back(j["config"]["layers"][0]);
                j["config"]["layers"] = arrays;
              })
         .dump();
     },
     {"WaveNet: 65 layer arrays exceed the limit of 64"}},
    {"wavenet_receptive_field_sum",
     [] { return wavenetWith([](json& j) { j["config"]["layers"][0]["dilations"] = {200000, 200000}; }).dump(); },
     {"WaveNet: the receptive field", "exceeds the limit of 262143"}},
    {"lstm_hidden_size_1e9",
     [] {
       json j = lstm(48000);
       j["config"]["hidden_size"] = 1e9;
       return j.dump();
     },
     {"LSTM: hidden_size (1000000000)", "limit of 1024"}},
    {"linear_receptive_field_huge",
     [] {
       return json{{"version", "0.5.4"}, {"architecture", "Linear"}, {"config", {{"receptive_field", 1 << 30}, {"bias", false}}}, {"weights", {0.5}}}
         .dump();
     },
     {"Linear: receptive_field (1073741824)", "limit of 262143"}},
    {"container_65_submodels",
     [] {
       json c = containerOf(wavenet());
       auto& subs = c["config"]["submodels"];
       for (int i = 1; i < 65; ++i)
         subs.push_back({{"max_value", 1.0 + i}, {"model", wavenet()}});
       return c.dump();
     },
     {"SlimmableContainer: 65 submodels exceed the limit of 64"}},
    {"string_100kB", [] { return wavenetWith([](json& j) { j["metadata"]["name"] = std::string(100000, 'x'); }).dump(); },
     {"Could not parse .nam file [", "a string of 100000 bytes exceeds the limit of 65536 bytes"}},
    {"containers_70000",
     [] {
       std::string many = "[{}";
       for (int i = 1; i < 70000; ++i)
         many += ",{}";
       return withRaw("notes", many + "]");
     },
     {"Could not parse .nam file [", "the number of objects and arrays exceeds the limit of 65536"}},
    // numbers beyond the float range became infinity without a word
    {"weight_1e39", [] { return withWeight0(1e39).dump(); }, {"\"weights\": weight 0 (1e+39) exceeds the limit of 1000000 in magnitude"}},
    {"weight_minus_3.5e38", [] { return withWeight0(-3.5e38).dump(); }, {"weight 0 (-3.5e+38) exceeds the limit"}},
    {"wavenet_weight_1e19", [] { return withWeight0(1e19).dump(); }, {"weight 0 (1e+19)"}},
    {"leaky_hardtanh_1e38",
     [] { return withLayer0("activation", {{"type", "LeakyHardtanh"}, {"min_val", -1e38}, {"max_val", 1e38}}).dump(); },
     {"LeakyHardtanh: min_val (-1e+38) exceeds the limit of 1000000 in magnitude"}},
    // a scale of infinity or NaN
    {"batchnorm_negative_variance", [] { return batchnormConvNet(-1.0f, 1e-3f).dump(); },
     {"ConvNet: block 0, channel 0: the batchnorm variance (-1) plus eps (0.001) must be positive"}},
    {"batchnorm_zero_variance_zero_eps", [] { return batchnormConvNet(0.0f, 0.0f).dump(); },
     {"the batchnorm variance (0) plus eps (0) must be positive"}},
    // every weight within range, but 40 LeakyReLU layers of them multiply past the float range
    {"deep_leaky_relu_overflow",
     [] { return synth::waveNet({8, std::vector<int>(40, 1), 3, 1, "LeakyReLU"}, 1.0f).dump(); },
     {"WaveNet: layer array 0, layer ", "the signal could reach", "beyond the limit of 1e+37"}},
    // silent misreads
    {"negative_slope_true", [] { return withLayer0("activation", {{"type", "LeakyReLU"}, {"negative_slope", true}}).dump(); },
     {"LeakyReLU: negative_slope must be a number, not a boolean"}},
    {"convnet_dilations_number", [] { return convnet(2, 3).dump(); }, {"ConvNet: dilations must be a non-empty array of integers"}},
    {"convnet_dilations_object", [] { return convnet(2, {{"x", 3}}).dump(); }, {"ConvNet: dilations must be a non-empty array"}},
    {"container_without_rate_mixed_rates", [] { return mixedRateContainer(nullptr).dump(); },
     {"ContainerModel: submodel sample rate mismatch (expected 44100, got 96000)"}},
    {"container_rate_zero_mixed_rates", [] { return mixedRateContainer(0).dump(); }, {"sample rate mismatch (expected 44100, got 96000)"}},
    {"container_rate_negative_mixed_rates", [] { return mixedRateContainer(-1).dump(); }, {"sample rate mismatch (expected 44100"}},
    {"prelu_slopes_not_a_list", [] { return withLayer0("activation", {{"type", "PReLU"}, {"negative_slopes", 0.2}}).dump(); },
     {"PReLU: negative_slopes must be a non-empty array of numbers"}},
    {"max_value_true",
     [] {
       json c = synth::container({wavenet()});
       c["config"]["submodels"][0]["max_value"] = true;
       return c.dump();
     },
     {"SlimmableContainer: max_value must be a number, not a boolean"}},
    {"sample_rate_true", [] { return wavenetAtRate(true).dump(); }, {"\"sample_rate\" must be a number, not a boolean"}},
  };
  for (const auto& row : rows)
  {
    const std::string r = loadText(std::string(row.name) + ".nam", row.text());
    for (const auto& part : row.expected)
      EXPECT_NE(r.find(part), std::string::npos) << row.name << ": " << r;
  }
}

// A layer array of the A2 form: the extended keys' objects are present, each with its default.
json withA2Layer0(const std::function<void(json&)>& edit)
{
  return wavenetWith([&](json& j) {
    json& a = j["config"]["layers"][0];
    a.erase("gated");
    a["gating_mode"] = {"none", "none"};
    a["layer1x1"] = {{"active", true}, {"groups", 1}};
    a["head1x1"] = {{"active", false}, {"out_channels", 1}, {"groups", 1}};
    a["conv_pre_film"] = {{"active", false}, {"shift", true}, {"groups", 1}};
    edit(a);
  });
}

json withHeadObject(const json& bias)
{
  return withA2Layer0([&](json& a) {
    a.erase("head_size");
    a.erase("head_bias");
    a["head"] = {{"out_channels", 2}, {"kernel_size", 1}, {"bias", bias}};
  });
}

// A file and a part of the message it is refused with.
struct FileRow
{
  const char* name;
  json file;
  std::string expected;
};

std::string refusalOf(const FileRow& row) { return loadText(std::string(row.name) + ".nam", row.file.dump()); }

// The JSON library's own type error ("type must be string, but is number") names neither the key nor
// the file's place: each wrong type is refused with the key, what it must be and what it is.
TEST(HostileModelFiles, AWrongTypeIsRefusedWithTheKeyAndTheExpectedType)
{
  const json convNet = synth::convNet(1, {1}), linear = synth::linear(4), lstm = synth::lstm(1, 3, 48000.0);
  const json container = synth::container({wavenet()});
  const FileRow rows[] = {
    // the record
    {"version_number", wavenetWith([](json& j) { j["version"] = 5; }), "version must be a string, not a number"},
    {"architecture_number", wavenetWith([](json& j) { j["architecture"] = 1; }), "architecture must be a string, not a number"},
    {"weights_object", wavenetWith([](json& j) { j["weights"] = {{"a", 1}}; }), "\"weights\" must be an array of numbers"},
    {"loudness_text", wavenetWith([](json& j) { j["metadata"]["loudness"] = "loud"; }),
     "Model metadata \"loudness\" must be a number or null, not a string"},
    // a config that is not an object
    {"wavenet_config_array", wavenetWith([](json& j) { j["config"] = json::array(); }), "WaveNet: config must be an object, not an array"},
    {"convnet_config_array", edited(convNet, [](json& j) { j["config"] = json::array(); }), "ConvNet: config must be an object, not an array"},
    {"lstm_config_text", edited(lstm, [](json& j) { j["config"] = "LSTM"; }), "LSTM: config must be an object, not a string"},
    {"linear_config_number", edited(linear, [](json& j) { j["config"] = 4; }), "Linear: config must be an object, not a number"},
    {"container_config_array", edited(container, [](json& j) { j["config"] = json::array(); }),
     "SlimmableContainer: config must be an object, not an array"},
    {"layer_array_number", wavenetWith([](json& j) { j["config"]["layers"][1] = 3; }), "WaveNet: layers[1] must be an object, not a number"},
    // booleans
    {"gated_text", withLayer0("gated", "yes"), "Layer array 0: gated must be a boolean, not a string"},
    {"gated_number", withLayer0("gated", 1), "Layer array 0: gated must be a boolean, not a number"},
    {"head_bias_text", withLayer0("head_bias", "false"), "Layer array 0: head_bias must be a boolean, not a string"},
    {"head_bias_number", wavenetWith([](json& j) { j["config"]["layers"][1]["head_bias"] = 1; }),
     "Layer array 1: head_bias must be a boolean, not a number"},
    {"head_object_bias_text", withHeadObject("true"), "Layer array 0: head.bias must be a boolean, not a string"},
    {"head_object_bias_number", withHeadObject(0), "Layer array 0: head.bias must be a boolean, not a number"},
    {"layer1x1_active_text", withA2Layer0([](json& a) { a["layer1x1"]["active"] = "true"; }),
     "Layer array 0: layer1x1.active must be a boolean, not a string"},
    {"layer1x1_active_number", withA2Layer0([](json& a) { a["layer1x1"]["active"] = 1; }),
     "Layer array 0: layer1x1.active must be a boolean, not a number"},
    {"layer1x1_boolean", withA2Layer0([](json& a) { a["layer1x1"] = true; }), "Layer array 0: layer1x1 must be an object, not a boolean"},
    {"head1x1_active_text", withA2Layer0([](json& a) { a["head1x1"]["active"] = "false"; }),
     "Layer array 0: head1x1.active must be a boolean, not a string"},
    {"head1x1_active_number", withA2Layer0([](json& a) { a["head1x1"]["active"] = 0; }),
     "Layer array 0: head1x1.active must be a boolean, not a number"},
    {"head1x1_text", withA2Layer0([](json& a) { a["head1x1"] = "off"; }), "Layer array 0: head1x1 must be an object, not a string"},
    {"film_active_text", withA2Layer0([](json& a) { a["conv_pre_film"]["active"] = "false"; }),
     "Layer array 0: conv_pre_film.active must be a boolean, not a string"},
    {"film_active_number", withA2Layer0([](json& a) { a["conv_pre_film"]["active"] = 0; }),
     "Layer array 0: conv_pre_film.active must be a boolean, not a number"},
    {"film_null", withA2Layer0([](json& a) { a["conv_pre_film"] = nullptr; }),
     "Layer array 0: conv_pre_film must be false or an object, not null"},
    {"batchnorm_text", edited(convNet, [](json& j) { j["config"]["batchnorm"] = "false"; }),
     "ConvNet: batchnorm must be a boolean, not a string"},
    {"batchnorm_number", edited(convNet, [](json& j) { j["config"]["batchnorm"] = 0; }),
     "ConvNet: batchnorm must be a boolean, not a number"},
    {"linear_bias_number", edited(linear, [](json& j) { j["config"]["bias"] = 1; }), "Linear: bias must be a boolean, not a number"},
    {"linear_bias_text", edited(linear, [](json& j) { j["config"]["bias"] = "true"; }), "Linear: bias must be a boolean, not a string"},
    // strings
    {"gating_mode_number", withA2Layer0([](json& a) { a["gating_mode"] = 0; }), "Layer array 0: gating_mode must be a string, not a number"},
    {"gating_mode_list_number", withA2Layer0([](json& a) { a["gating_mode"] = {"none", 1}; }),
     "Layer array 0: gating_mode must be a string, not a number"},
    {"implementation_number", edited(linear, [](json& j) { j["config"]["implementation"] = 2; }),
     "Linear: implementation must be a string, not a number"},
    {"activation_type_number", withLayer0("activation", {{"type", 3}}), "activation type must be a string, not a number"},
    {"convnet_activation_type_array", edited(convNet, [](json& j) { j["config"]["activation"] = {{"type", {"Tanh"}}}; }),
     "activation type must be a string, not an array"},
    {"activation_number", withLayer0("activation", 3), "Invalid activation config: expected string or object"},
    // arrays
    {"kernel_sizes_number", withA2Layer0([](json& a) {
       a.erase("kernel_size");
       a["kernel_sizes"] = 3;
     }),
     "Layer array 0: kernel_sizes must be an array, not a number"},
  };
  for (const auto& row : rows)
  {
    const std::string r = refusalOf(row);
    EXPECT_NE(r.find(row.expected), std::string::npos) << row.name << ": " << r;
    EXPECT_EQ(r.find("json.exception"), std::string::npos) << row.name << ": " << r;
  }
}

// A required key that is missing is named too (the JSON library's message names it, once every object
// it is looked up in has been checked to be one).
TEST(HostileModelFiles, AMissingKeyIsNamed)
{
  const FileRow rows[] = {
    {"no_head_scale", wavenetWith([](json& j) { j["config"].erase("head_scale"); }), "'head_scale'"},
    {"no_batchnorm", edited(synth::convNet(1, {1}), [](json& j) { j["config"].erase("batchnorm"); }), "'batchnorm'"},
    {"no_linear_bias", edited(synth::linear(4), [](json& j) { j["config"].erase("bias"); }), "'bias'"},
    {"no_layer1x1_active", withA2Layer0([](json& a) { a["layer1x1"].erase("active"); }), "'active'"},
    {"no_activation_type", withLayer0("activation", {{"negative_slope", 0.1}}), "'type'"},
    {"no_submodel_model", edited(synth::container({wavenet()}), [](json& j) { j["config"]["submodels"][0].erase("model"); }),
     "'model'"},
  };
  for (const auto& row : rows)
  {
    const std::string r = refusalOf(row);
    EXPECT_NE(r.find(row.expected), std::string::npos) << row.name << ": " << r;
  }
}

// A signal within +-1: a sine at full scale, then both rails held.
std::vector<double> fullScale()
{
  std::vector<double> x(3000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = i < 1000 ? std::sin(0.05 * (double)i) : (i < 2000 ? 1.0 : -1.0);
  return x;
}

bool allFinite(const std::vector<double>& y)
{
  return std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); });
}

// Hostile files the kit accepts: each runs to finite output for any input within +-1.
TEST(HostileModelFiles, AcceptedOnesGiveFiniteOutput)
{
  const struct
  {
    const char* name;
    json file;
  } rows[] = {
    // pre-activations of about 1e12 into the fast tanh, which returned NaN from about 4e9 on
    {"wavenet_fasttanh_1e12",
     wavenetWith([](json& j) {
       j["config"]["layers"] = {{{"input_size", 1}, {"condition_size", 1}, {"channels", 1}, {"kernel_size", 1}, {"dilations", {1}},
                                 {"activation", "Fasttanh"}, {"head_size", 1}, {"head_bias", true}}};
       j["weights"] = std::vector<double>(9, 1e6);
     })},
    // a batchnorm scale of 1e9 in front of the same tanh
    {"convnet_fasttanh_batchnorm_1e9", batchnormConvNet(1e-6f, 0.0f, "Fasttanh", 1e6f)},
    // every weight and parameter at the magnitude limit, through bounded activations
    {"wavenet_weights_at_the_limit", wavenetWith([](json& j) {
       for (auto& w : j["weights"])
         w = w.get<double>() < 0 ? -1e6 : 1e6;
     })},
  };
  for (const auto& row : rows)
  {
    const ScratchFile file(std::string(row.name) + ".nam", row.file.dump());
    std::unique_ptr<nam::DSP> m;
    const std::string loaded = outcome([&] { m = nam::loadModelFile(file.path()); });
    ASSERT_EQ(loaded, "<loaded>") << row.name;
    m->Reset(48000.0, 64);
    EXPECT_TRUE(allFinite(run(*m, fullScale(), {64}))) << row.name;
  }
}

TEST(HostileModelFiles, WeightAndValueCountsAreBounded)
{
  // one weight more than the limit: refused before a float is stored
  std::string weights;
  weights.reserve((size_t)nam::limits::kMaxWeights * 2 + 2);
  for (std::int64_t i = 0; i <= nam::limits::kMaxWeights; ++i)
    weights += i ? ",0" : "0";
  std::string r = loadText("too_many_weights.nam", withRaw("weights", "[" + weights + "]"));
  EXPECT_NE(r.find("\"weights\" holds 2097153 values, above the limit of 2097152"), std::string::npos) << r;
  // more values than the document limit, anywhere in the file
  weights.clear();
  for (std::int64_t i = 0; i <= nam::limits::kMaxJsonValues; ++i)
    weights += i ? ",0" : "0";
  r = loadText("too_many_values.nam", withRaw("notes", "[" + weights + "]"));
  EXPECT_NE(r.find("the number of values exceeds the limit of 4194304"), std::string::npos) << r;
}

TEST(HostileModelFiles, OversizedFileIsRefusedBeforeItIsRead)
{
  const ScratchFile file("huge.nam", "{");
  fs::resize_file(file.path(), (std::uintmax_t)nam::limits::kMaxFileBytes + 1); // sparse: costs no disk
  const std::string r = outcome([&] { nam::loadModelFile(file.path()); });
  EXPECT_NE(r.find("Could not validate .nam file [" + file.path() + "]: the file is larger than the limit of 67108864 bytes."),
            std::string::npos)
    << r;
  // a device that never ends is read only up to the limit
  EXPECT_NE(outcome([] { nam::loadModelFile("/dev/zero"); }).find("larger than the limit"), std::string::npos);
}

// Records built in memory reach the same checks as files.
TEST(HostileModelFiles, InMemoryRecordsAreCheckedToo)
{
  nam::ModelData deep;
  deep.version = "0.5.4";
  deep.architecture = "WaveNet";
  deep.config = json::parse(nestedArrays(1000)); // the library's parser does not recurse
  EXPECT_NE(outcome([&] { nam::createDSP(deep); }).find("config: nesting depth exceeds the limit of 128"), std::string::npos);

  // a long history over many channels: refused at load, before any buffer exists
  nam::ModelData history;
  history.version = "0.6.0";
  history.architecture = "WaveNet";
  const int C = 512;
  history.config = {{"head_scale", 1.0},
                    {"layers",
                     {{{"input_size", 1}, {"condition_size", 1}, {"channels", C}, {"kernel_size", 2}, {"dilations", {262143}},
                       {"activation", "Tanh"}, {"head_size", 1}, {"head_bias", false}}}}};
  history.weights.assign((size_t)(C + (C * C * 2 + C + C) + (C * C + C) + C + 1), 0.0f);
  EXPECT_NE(outcome([&] { nam::createDSP(history); }).find("WaveNet: the buffers would take"), std::string::npos);
}

// A model's buffers hold a bounded chunk, so no block size a host names can push a reset past the
// memory budget: huge blocks are accepted, finish quickly (the prewarm is not rounded up to a block of
// millions of zeros) and process as a moderate block does.
TEST(HostileModelFiles, HugeBlocksResetWithinTheBudgetAndProcessAsUsual)
{
  const auto x = readF64(fixture("input.f64"));
  std::vector<double> part(x.begin(), x.begin() + 4096);
  auto reference = nam::loadModelFile(fixture("models/A2.nam"));
  reference->Reset(48000.0, 512);
  const auto expected = run(*reference, part, {512});
  for (int n : {1 << 24, 1 << 28, INT_MAX})
  {
    auto m = nam::loadModelFile(fixture("models/A2.nam"));
    EXPECT_EQ(outcome([&] { m->Reset(48000.0, n); }), "<loaded>") << n;
    EXPECT_LE(m->GetChunkFrames(), nam::DSP::kMaxChunkFrames) << n;
    EXPECT_EQ(run(*m, part, {512}), expected) << n;
  }
}


// Integral numbers written as floats load as before; every fixture and limit-free file loads unchanged.
TEST(HostileModelFiles, IntegralFloatsStillLoad)
{
  json j = wavenet();
  j["config"]["layers"][0]["dilations"] = {1.0, 2e0};
  j["config"]["layers"][0]["channels"] = 3.0;
  const ScratchFile file("integral_floats.nam", j.dump());
  auto a = nam::loadModelFile(file.path());
  auto b = nam::loadModelFile(fixture("models/wavenet.nam"));
  a->Reset(48000.0, 256);
  b->Reset(48000.0, 256);
  const auto x = readF64(fixture("input.f64"));
  EXPECT_EQ(maxAbsDiff(run(*a, x, {256}), run(*b, x, {256})), 0.0);
}
} // namespace
