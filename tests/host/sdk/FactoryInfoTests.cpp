/*
 * Tests the plug-in factory as a host scanner reads it. This covers the vendor info and its
 * Unicode flag, the three classes (component, controller and JUCE's compatibility class) with
 * their categories, IDs, name and cardinality, and the agreement of narrow and wide extended info.
 * It also checks that each created class offers exactly the interfaces its role needs. Class IDs
 * are compared as FUID text produced by classIdText.
 */
#include "KelvaroSdkHost.h"
#include "Utf16.h"

#include "../common/KelvaroIdentity.h"

#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <iostream>

using namespace Steinberg;

namespace
{
// FUID text is 32 hex characters plus the terminating zero, which fills the 33-character buffer.
std::string classIdText (const TUID cid)
{
    char8 text[33] = {};
    FUID::fromTUID (cid).toString (text);
    return text;
}

// The category and FUID text a listed class must have.
struct ExpectedClass
{
    const char* category;
    std::string_view classId;
};

// JUCE 8's VST3 wrapper always lists a third class after these two, its
// migration helper for hosts, with no sub-category.
const ExpectedClass juceCompatibilityClass { kPluginCompatibilityClass, "ABCDEF01C0DEF00D4F72766C446E6D72" };

// On Linux the class IDs are laid out in plain byte order, so they are
// compared as FUID text rather than as the COM-ordered bytes Windows hosts see.
const ExpectedClass expectedClasses[] {
    { kVstAudioEffectClass, KelvaroIdentity::componentClassId },
    { kVstComponentControllerClass, KelvaroIdentity::controllerClassId },
};

// JUCE 8.0.6 builds against the VST3 SDK it bundles; the version text a host
// reads comes from there.
constexpr std::string_view bundledSdkVersion = "VST 3.7.12";
} // namespace

TEST (VstFactory, DescribesTheVendorInUnicode)
{
    PFactoryInfo info {};
    ASSERT_EQ (KelvaroSdkHost::factory().getFactoryInfo (&info), kResultOk);

    EXPECT_EQ (std::string (info.vendor), KelvaroIdentity::vendor);
    EXPECT_EQ (std::string (info.url), "");
    EXPECT_EQ (std::string (info.email), "");
    // The raw value is checked as well as the named flag, so the number a host reads is pinned
    // down too.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST (VstFactory, ListsTheComponentAndItsControllerFirst)
{
    auto& factory = KelvaroSdkHost::factory();
    // Three classes: the component, the controller and the compatibility class.
    ASSERT_EQ (factory.countClasses(), 3);

    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        ASSERT_EQ (factory.getClassInfo (i, &info), kResultOk);
        // Indices 0 and 1 take their expectations from expectedClasses; index 2 is the
        // compatibility class.
        const auto& expected = i < 2 ? expectedClasses[i] : juceCompatibilityClass;

        SCOPED_TRACE (expected.category);
        EXPECT_EQ (std::string (info.category), expected.category);
        EXPECT_EQ (classIdText (info.cid), expected.classId);
        // All three classes carry the plug-in's name.
        EXPECT_EQ (std::string (info.name), KelvaroIdentity::name);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    }
}

TEST (VstFactory, ExtendedClassInfoAgreesInNarrowAndWideText)
{
    // Both extended factory interfaces are queried from the same factory object. Each pointer is
    // null if that interface is missing.
    FUnknownPtr<IPluginFactory2> factory2 (&KelvaroSdkHost::factory());
    FUnknownPtr<IPluginFactory3> factory3 (&KelvaroSdkHost::factory());
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    // Only the first two classes are checked; the compatibility class is left out here.
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 info {};
        PClassInfoW wide {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);

        SCOPED_TRACE (info.category);
        std::cout << info.category << ": class ID " << classIdText (info.cid) << ", SDK version \""
                  << info.sdkVersion << "\"\n";

        // The narrow and wide queries for the same index must describe the same class.
        EXPECT_EQ (classIdText (wide.cid), classIdText (info.cid));
        EXPECT_EQ (std::string (info.category), wide.category);
        // No class flags are set, in narrow or wide info.
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (wide.cardinality, PClassInfo::kManyInstances);

        EXPECT_EQ (std::string (info.name), KelvaroIdentity::name);
        EXPECT_EQ (toUtf8 (wide.name), KelvaroIdentity::name);
        EXPECT_EQ (std::string (info.subCategories), KelvaroIdentity::subCategories);
        EXPECT_EQ (std::string (wide.subCategories), KelvaroIdentity::subCategories);
        EXPECT_EQ (std::string (info.vendor), KelvaroIdentity::vendor);
        EXPECT_EQ (toUtf8 (wide.vendor), KelvaroIdentity::vendor);
        EXPECT_EQ (std::string (info.version), KelvaroIdentity::version);
        EXPECT_EQ (toUtf8 (wide.version), KelvaroIdentity::version);
        // Both text forms must carry the version of the bundled SDK.
        EXPECT_EQ (std::string (info.sdkVersion), bundledSdkVersion);
        EXPECT_EQ (toUtf8 (wide.sdkVersion), bundledSdkVersion);
    }
}

TEST (VstFactory, CreatesTheInterfacesEachClassPromises)
{
    auto& factory = KelvaroSdkHost::factory();
    TUID componentId {}, controllerId {};
    // The class IDs are found by category instead of being hard-coded, so the two lookups below
    // test the factory's own listing.
    ASSERT_TRUE (findClassId (factory, kVstAudioEffectClass, componentId));
    ASSERT_TRUE (findClassId (factory, kVstComponentControllerClass, controllerId));

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (factory.createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_NE (component, nullptr);
    // owned takes over the reference that createInstance returned, so the component is released at
    // scope end.
    auto componentPtr = owned (component);
    // The component class must also be the audio processor.
    EXPECT_TRUE (FUnknownPtr<Vst::IAudioProcessor> (componentPtr));

    TUID namedController {};
    ASSERT_EQ (componentPtr->getControllerClassId (namedController), kResultOk);
    // The controller class the component names must be the one the factory lists.
    EXPECT_EQ (classIdText (namedController), classIdText (controllerId));

    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory.createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
    ASSERT_NE (controller, nullptr);
    auto controllerPtr = owned (controller);
    // The controller must not expose audio processing.
    EXPECT_FALSE (FUnknownPtr<Vst::IAudioProcessor> (controllerPtr));
}
