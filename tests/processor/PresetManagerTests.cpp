#include "EqAudioProcessor.h"
#include "PresetManager.h"

#include <gtest/gtest.h>

TEST (PresetManager, FolderSitsUnderTheMakerInPublicDocuments)
{
    const auto folder = Service::PresetManager::defaultDirectory;
    EXPECT_EQ (folder.getFileName(), "Kelvaro Presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Orvalen");
    EXPECT_EQ (Service::PresetManager::extension, "preset");
    EXPECT_EQ (Service::PresetManager::presetNameProperty, "presetName");
}

TEST (PresetManager, ConstructionCreatesTheFolderWhenItCan)
{
    const auto folder = Service::PresetManager::defaultDirectory;
    if (! folder.getParentDirectory().getParentDirectory().hasWriteAccess())
        GTEST_SKIP() << "no write access to " << folder.getParentDirectory().getParentDirectory().getFullPathName();

    EqAudioProcessor first;
    EXPECT_TRUE (folder.isDirectory());

    const auto modified = folder.getLastModificationTime();
    EqAudioProcessor second;
    EXPECT_EQ (folder.getLastModificationTime(), modified);
}

TEST (PresetManager, PresetNameFollowsARestoredState)
{
    EqAudioProcessor processor;
    auto& state = processor.parameters;

    auto restoreWith = [&] (const juce::String& attributes)
    {
        juce::ValueTree tree ("Dunmere");
        if (attributes.isNotEmpty())
            tree.setProperty ("presetName", attributes, nullptr);
        state.replaceState (tree);
    };

    Service::PresetManager manager (state);
    EXPECT_EQ (manager.getPresetName().toString(), "Default");

    restoreWith ("Crunch");
    EXPECT_EQ (manager.getPresetName().toString(), "Crunch");

    restoreWith ({});
    EXPECT_TRUE (manager.getPresetName().isVoid());
}
