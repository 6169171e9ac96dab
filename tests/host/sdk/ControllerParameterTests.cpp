/*
 * Tests what the edit controller offers a host. There must be five parameters: the four processor
 * parameters, in the order and with the IDs, titles, defaults, steps and flags of the identity
 * list, then the wrapper's bypass at index 4. An automated boost must be stored at its snapped
 * value and shown that way after the state is re-read. The controller must have one root unit
 * carrying a factory program list. Expected IDs come from vst3ParameterIdFor.
 */
#include "ChunkText.h"
#include "KelvaroSdkHost.h"
#include "ParameterChanges.h"
#include "Utf16.h"

#include "../common/KelvaroIdentity.h"
#include "../common/Vst3ParameterIdRule.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <iostream>

using namespace Steinberg;

namespace
{
// Each code point is cut down to a char. The result reads correctly only for ASCII IDs like the
// ones used here.
std::string idText (std::u32string_view id)
{
    return std::string (id.begin(), id.end());
}

Vst::ParamID boostId()
{
    return vst3ParameterIdFor (U"boost");
}
} // namespace

TEST (VstController, OffersTheFourParametersThenTheWrappersBypass)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    auto& controller = instance->controller();

    // Four processor parameters plus the bypass.
    ASSERT_EQ (controller.getParameterCount(), 5);

    for (size_t i = 0; i < KelvaroIdentity::processorParameters.size(); ++i)
    {
        const auto& expected = KelvaroIdentity::processorParameters[i];
        SCOPED_TRACE (idText (expected.id));

        Vst::ParameterInfo info {};
        // The index i is the controller's list position, so the controller must list the
        // parameters in identity-list order.
        ASSERT_EQ (controller.getParameterInfo (static_cast<int32> (i), info), kResultOk);
        std::cout << idText (expected.id) << ": VST3 ID " << info.id << "\n";

        // "output gain" and "engaged" hash above 2^31, so this also checks that
        // the wrapper clears the top bit rather than handing out the full hash.
        EXPECT_EQ (info.id, vst3ParameterIdFor (expected.id));
        EXPECT_EQ (toUtf8 (info.title), expected.title);
        EXPECT_DOUBLE_EQ (info.defaultNormalizedValue, expected.defaultNormalised);
        EXPECT_EQ (info.stepCount, expected.stepCount);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_TRUE (info.flags & Vst::ParameterInfo::kCanAutomate);
        // A processor parameter must not claim any role the host treats specially.
        EXPECT_FALSE (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange
                                    | Vst::ParameterInfo::kIsReadOnly));
        // On a fresh instance, the current value must equal the advertised default.
        EXPECT_DOUBLE_EQ (controller.getParamNormalized (info.id), expected.defaultNormalised);
    }

    Vst::ParameterInfo bypass {};
    ASSERT_EQ (controller.getParameterInfo (4, bypass), kResultOk);
    EXPECT_EQ (bypass.id, wrapperBypassParameterId);
    EXPECT_EQ (bypass.id, 1652125811u);
    EXPECT_EQ (toUtf8 (bypass.title), KelvaroIdentity::bypassTitle);
    EXPECT_TRUE (bypass.flags & Vst::ParameterInfo::kIsBypass);
    EXPECT_FALSE (bypass.flags & Vst::ParameterInfo::kIsProgramChange);
    // A step count of 1 makes bypass a two-state switch.
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_DOUBLE_EQ (bypass.defaultNormalizedValue, 0.0);
}

TEST (VstController, AutomatedBoostSnapsToTheParameterStep)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->startProcessing (48000.0, 512));

    ChannelBuffers input (2, std::vector<float> (512, 0.0f)), output = input;
    auto changes = owned (new ParameterChanges());
    // At a linear 0..100 scale (where 0.8 is 80 in the state tests) this would be 33.33. The saved
    // value must instead be 33.3.
    changes->add (boostId(), 0, 0.3333);
    ASSERT_EQ (instance->process (input, output, 512, changes), kResultOk);
    instance->stopProcessing();

    const auto chunk = findProcessorChunk (instance->saveState());
    ASSERT_TRUE (chunk.valid) << chunk.problem;
    const auto values = parameterValuesIn (chunk.xml);
    ASSERT_EQ (values.count ("boost"), 1u) << chunk.xml;
    EXPECT_NEAR (values.at ("boost"), 33.3, 1.0e-4);

    // A host that re-reads the component state shows the snapped value.
    ASSERT_TRUE (instance->restoreState (instance->saveState()));
    Vst::String128 text {};
    // Converts the controller's current normalised value back into text, so this checks the value
    // it took from the re-read state.
    ASSERT_EQ (instance->controller().getParamStringByValue (boostId(), instance->controller().getParamNormalized (boostId()), text),
               kResultOk);
    EXPECT_EQ (toUtf8 (text), "33.3");
}

TEST (VstUnits, OneRootUnitWithTheFactoryPresetList)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    // FUnknownPtr queries IUnitInfo from the controller and is null if the controller lacks it.
    FUnknownPtr<Vst::IUnitInfo> units (&instance->controller());
    ASSERT_TRUE (units);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toUtf8 (unit.name), "Root Unit");

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    // The root unit must point at the one program list.
    EXPECT_EQ (unit.programListId, list.id);

    Vst::String128 programName {};
    // A non-empty start means a call that leaves the buffer untouched cannot pass as an empty
    // name.
    programName[0] = u'?';
    ASSERT_EQ (units->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_EQ (toUtf8 (programName), "");

    // Although a program list exists, no parameter may be flagged as program change.
    for (int32 i = 0; i < instance->controller().getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (instance->controller().getParameterInfo (i, info), kResultOk);
        EXPECT_FALSE (info.flags & Vst::ParameterInfo::kIsProgramChange) << "parameter " << info.id;
    }
}
