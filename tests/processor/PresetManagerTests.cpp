#include "EqAudioProcessor.h"
#include "PresetManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
    // Points HOME somewhere else for as long as it lives; JUCE reads it afresh for
    // every lookup of the user's folders.
    class ScopedHome
    {
    public:
        explicit ScopedHome (const juce::File& home)
        {
            if (const char* previous = std::getenv ("HOME"))
                saved = previous;
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            if (saved)
                setenv ("HOME", saved->c_str(), 1);
            else
                unsetenv ("HOME");
        }

    private:
        std::optional<std::string> saved;
    };
}

TEST (PresetManager, FolderIsNamedAfterTheMakerAndTheProduct)
{
    const auto folder = Service::PresetManager::defaultDirectory;
    EXPECT_EQ (folder.getFileName(), "Kelvaro Presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Orvalen");
    EXPECT_EQ (Service::PresetManager::extension, "preset");
    EXPECT_EQ (Service::PresetManager::presetNameProperty, "presetName");
}

#if JUCE_LINUX
// Linux has no documents folder shared by all users (JUCE would answer /opt, which a
// user cannot write to), so the folder goes into the user's own documents, wherever
// the user's folder settings put them.
TEST (PresetManager, OnLinuxTheFolderSitsInTheUsersOwnDocuments)
{
    struct Case
    {
        const char* name;
        const char* userDirsLine;   // the documents line of ~/.config/user-dirs.dirs, or none
        const char* createFolder;   // a folder made in the home before the lookup, or none
        const char* expectedBase;   // relative to the home
    };
    const Case cases[] = {
        { "no folder settings", nullptr, nullptr, "Documents" },
        { "documents renamed", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", "Dokumente", "Dokumente" },
        { "renamed folder missing", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"", nullptr, "Documents" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::TemporaryFile temporaryHome;
        const auto home = temporaryHome.getFile();
        ASSERT_TRUE (home.createDirectory());
        if (c.userDirsLine != nullptr)
        {
            const auto settings = home.getChildFile (".config/user-dirs.dirs");
            ASSERT_TRUE (settings.getParentDirectory().createDirectory());
            ASSERT_TRUE (settings.replaceWithText (juce::String (c.userDirsLine) + "\n"));
        }
        if (c.createFolder != nullptr)
        {
            ASSERT_TRUE (home.getChildFile (c.createFolder).createDirectory());
        }

        juce::File resolved;
        {
            const ScopedHome scopedHome (home);
            resolved = Service::PresetManager::resolveDefaultDirectory();
        }

        EXPECT_EQ (resolved.getFullPathName(),
                   home.getChildFile (c.expectedBase).getChildFile ("Orvalen/Kelvaro Presets").getFullPathName());
        EXPECT_FALSE (resolved.isAChildOf (juce::File ("/opt")));
        home.deleteRecursively();
    }

    // The constant was placed the same way when the module was loaded.
    EXPECT_EQ (Service::PresetManager::defaultDirectory, Service::PresetManager::resolveDefaultDirectory());
    EXPECT_TRUE (Service::PresetManager::defaultDirectory.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}
#endif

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
