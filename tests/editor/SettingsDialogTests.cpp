/*
 * Tests a settings dialog's look-and-feel, the settings panel's layout, and the standalone helpers
 * for the first run, the title bar and the settings dialog, all without sound hardware.
 * FakeDeviceType offers one FakeDevice, so each FakeAudioSetup's device manager starts that device
 * at a 512-sample buffer. The first-run tests build the processor's saved state through
 * restoreWithMarks, call StandaloneSupport::applyFirstRunSettings, then check the mute value, both
 * the requested and the live buffer size, and the marks saved back. The drawing tests paint
 * controls over a Backdrop of known colour and compare mean pixel colours from EditorTestSupport's
 * render.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CustomLookAndFeel1.h"
#include "EditorTestSupport.h"
#include "EqAudioProcessor.h"
#include "SettingsPanel.h"
#include "StandaloneSupport.h"
#include "../common/SavedState.h"

using EditorTestSupport::meanColour;
using EditorTestSupport::pumpMessages;
using EditorTestSupport::render;

namespace
{
    /** Restores a state whose first-run marks, where given, carry the saved text given. */
    void restoreWithMarks (EqAudioProcessor& processor, const char* muteMark, const char* bufferMark)
    {
        // Starts from the tree savedStateTree gives for the processor, so everything but the two
        // marks stays as the processor would save it.
        auto state = savedStateTree (processor);
        // A null mark leaves the property out, which is how a state from before the first run
        // looks.
        if (muteMark != nullptr)
            state.setProperty ("muteInputInitialized", muteMark, nullptr);
        if (bufferMark != nullptr)
            state.setProperty ("bufferSizeInitialized", bufferMark, nullptr);

        // Packs the tree as a JUCE binary XML chunk and hands it to setStateInformation, so the
        // marks reach the processor through its ordinary restore path.
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), chunk);
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }

    /** An audio device that opens with whatever buffer size it is asked for among its own. */
    class FakeDevice final : public juce::AudioIODevice
    {
    public:
        // The device name matches the only name FakeDeviceType lists, so the manager can open it
        // by that name.
        FakeDevice() : juce::AudioIODevice ("Fake Device", "Fake") {}

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512 }; }
        int getDefaultBufferSize() override { return 512; }

        // Opening never fails: an empty string means no error. The rate and size asked for are
        // stored, so later reads return them.
        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
        {
            activeInputs = inputs;
            activeOutputs = outputs;
            // A non-positive rate falls back to 48000.
            sampleRate = rate > 0.0 ? rate : 48000.0;
            // A non-positive size becomes the 512 default. Any positive size is taken as given,
            // whether or not it is in the list above: a request for 128 gives 128, and 0 gives
            // 512.
            currentBufferSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
            opened = true;
            return {};
        }

        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        // The callback is never stored, so no audio is ever processed. Only the running flag
        // changes.
        void start (juce::AudioIODeviceCallback*) override { playing = true; }
        void stop() override { playing = false; }
        bool isPlaying() override { return playing; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return currentBufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        juce::BigInteger activeInputs, activeOutputs;
        double sampleRate = 48000.0;
        int currentBufferSize = 512;
        bool opened = false, playing = false;
    };

    class FakeDeviceType final : public juce::AudioIODeviceType
    {
    public:
        FakeDeviceType() : juce::AudioIODeviceType ("Fake") {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { "Fake Device" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        // With a single device, any real device is at index 0.
        int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return false; }

        // Each call makes a new device, which the device manager then owns.
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new FakeDevice(); }
    };

    /** A device manager running the fake device at its default 512-sample buffer. */
    struct FakeAudioSetup
    {
        FakeAudioSetup()
        {
            // Added before initialising, so the manager never looks for the machine's own devices.
            deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType>());
            // Two input and two output channels with no saved setup, so the manager opens the fake
            // device at its 512 default. The first-run test asserts that starting value.
            deviceManager.initialise (2, 2, nullptr, false);
        }

        // Closes the device while the manager and its device type still exist.
        ~FakeAudioSetup() { deviceManager.closeAudioDevice(); }

        // This is the setup the manager holds. The first-run test also reads the live device's own
        // size, so a mismatch between the two shows up.
        int bufferSize() const { return deviceManager.getAudioDeviceSetup().bufferSize; }

        juce::AudioDeviceManager deviceManager;
    };

    /** The smallest processor that can carry a wrapper type. */
    class StubProcessor final : public juce::AudioProcessor
    {
    public:
        const juce::String getName() const override { return "Stub"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    // setTypeOfNextNewPlugin sets a static that the AudioProcessor constructor reads into
    // wrapperType. Resetting it to Undefined keeps later processors in other tests from inheriting
    // the type.
    std::unique_ptr<StubProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<StubProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    /** Paints a known colour behind a control, to see through its transparent fills. */
    struct Backdrop final : public juce::Component
    {
        // An opaque fill, so any pixel a control leaves untouched reads back exactly this colour.
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour { 0xff204080 };
    };

    template <typename ComponentType>
    ComponentType* findFirstChildOfType (juce::Component& parent)
    {
        // Depth first: each child is checked before its descendants, and the first match in child
        // order wins.
        for (auto* child : parent.getChildren())
        {
            if (auto* match = dynamic_cast<ComponentType*> (child))
                return match;
            if (auto* deeper = findFirstChildOfType<ComponentType> (*child))
                return deeper;
        }
        return nullptr;
    }

    juce::DialogWindow* findDialog()
    {
        // Returns the first top-level DialogWindow, or null when none is open.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return dialog;
        return nullptr;
    }
}

// The expected sizes are fixed fractions of the control height: combo 0.7, menu 0.6, button 0.55.
// At 24 px that gives 16.8, 14.4 and 13.2.
TEST (SettingsLookAndFeel, FontsFollowTheControlsHeights)
{
    CustomLookAndFeel1 lookAndFeel;

    struct Case { int height; float comboFont; float popupFont; float buttonFont; };
    const Case cases[] = {
        { 24, 16.8f, 14.4f, 13.2f },
        { 30, 21.0f, 18.0f, 16.5f },
        { 20, 14.0f, 12.0f, 11.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        juce::ComboBox box;
        box.setSize (200, c.height);
        juce::TextButton button;
        button.setSize (80, c.height);

        const auto comboFont = lookAndFeel.getComboBoxFont (box);
        EXPECT_NEAR (comboFont.getHeight(), c.comboFont, 1.0e-4f);
        EXPECT_TRUE (comboFont.isBold());
        EXPECT_EQ (comboFont.getTypefaceName(), "Arial");

        // The menu follows the box that asked for its font last.
        const auto popupFont = lookAndFeel.getPopupMenuFont();
        // Since getComboBoxFont was just asked for this box, the menu is 0.6 of its height: 18.0
        // at 30 px.
        EXPECT_NEAR (popupFont.getHeight(), c.popupFont, 1.0e-4f);
        EXPECT_TRUE (popupFont.isBold());

        // The button's height is also passed explicitly. At 20 px, 0.55 gives 11.0.
        const auto buttonFont = lookAndFeel.getTextButtonFont (button, c.height);
        EXPECT_NEAR (buttonFont.getHeight(), c.buttonFont, 1.0e-4f);
        EXPECT_TRUE (buttonFont.isBold());
        EXPECT_EQ (buttonFont.getTypefaceName(), "Arial");
    }

    juce::Label label;
    const auto labelFont = lookAndFeel.getLabelFont (label);
    // Labels do not scale: 16 px, plain, whatever their size.
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 16.0f);
    EXPECT_FALSE (labelFont.isBold());
    EXPECT_FALSE (labelFont.isItalic());
    EXPECT_EQ (labelFont.getTypefaceName(), "Arial");

    // A menu opened before any combo box was laid out still gets a readable font.
    CustomLookAndFeel1 fresh;
    // 14.4 is what a 24 px combo box would give.
    EXPECT_NEAR (fresh.getPopupMenuFont().getHeight(), 14.4f, 1.0e-4f);
}

// Combo and button fills are fully transparent (alpha 0). Menus and lists use the same near-black
// that the dialog test expects as the dialog background.
TEST (SettingsLookAndFeel, RegistersTransparentControlsOnDialogBlack)
{
    CustomLookAndFeel1 lookAndFeel;
    struct Case { int colourId; juce::uint32 argb; };
    const Case cases[] = {
        { juce::ComboBox::backgroundColourId, 0x00000000 },
        { juce::TextButton::buttonColourId,   0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0xff050505 },
        { juce::ListBox::backgroundColourId,   0xff050505 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;

    // Everything else is the V4 default.
    juce::LookAndFeel_V4 defaults;
    // One unregistered id is compared against a plain LookAndFeel_V4.
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), defaults.findColour (juce::Label::textColourId));
}

TEST (SettingsLookAndFeel, ButtonsAndComboBoxesAreWhiteOutlinesOverWhateverLiesBehind)
{
    CustomLookAndFeel1 lookAndFeel;
    Backdrop backdrop;
    backdrop.setSize (240, 120);

    juce::TextButton button;   // no text: only the background is drawn
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (10, 10, 100, 30);
    backdrop.addAndMakeVisible (button);

    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (10, 60, 200, 40);
    backdrop.addAndMakeVisible (box);

    // Changes the button's state and only then renders. That is why it is the second element
    // below.
    const auto pressedAndHovered = [&]
    {
        button.setState (juce::Button::buttonDown);
        return render (backdrop);
    };

    // A braced list is evaluated left to right, so the first image is taken in the normal state
    // and the second after the lambda's state change.
    for (const auto& image : { render (backdrop), pressedAndHovered() })
    {
        // Inside the button the backdrop shows through in every button state.
        EXPECT_EQ (meanColour (image, { 40, 20, 40, 10 }), backdrop.colour);
        // The outline runs along the straight part of each edge.
        EXPECT_GT (meanColour (image, { 50, 10, 20, 1 }).getBrightness(), 0.8f);
        // A one-pixel column down the button's left edge at x 10, y 20 to 30.
        EXPECT_GT (meanColour (image, { 10, 20, 1, 10 }).getBrightness(), 0.8f);
        // A one-pixel row along the combo box's top edge at y 60.
        EXPECT_GT (meanColour (image, { 50, 60, 20, 1 }).getBrightness(), 0.8f);
    }

    // The arrow sits in the middle of the combo box's arrow area and points down: wider on top.
    const auto image = render (backdrop);
    // Counts bright pixels across the combo box's full 200-pixel width in one image row.
    auto whiteWidthOfRow = [&] (int y)
    {
        int count = 0;
        for (int x = 10; x < 210; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                ++count;
        return count;
    };
    // Rows 17 and 22 pixels below the box's top lie just above and just below the middle of its
    // 40-pixel height.
    const auto top = whiteWidthOfRow (60 + 17);
    const auto bottom = whiteWidthOfRow (60 + 22);
    EXPECT_GT (top, 2 + 2);      // beyond the two outline pixels on either side
    EXPECT_GT (top, bottom);

    button.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
}

// For the default 500 by 400 panel, the toggle runs from x 100 to 490, a 10-pixel right margin.
// The selector starts at y 48, which is 10 margin plus 30 toggle plus an 8-pixel gap. 342 is 400
// minus 48 minus the 10-pixel bottom margin.
TEST (SettingsPanel, LaysOutTheSwitchAboveTheSelectorAndSharesTheMuteValue)
{
    FakeAudioSetup audio;
    CustomLookAndFeel1 lookAndFeel;
    juce::Value muteInput (false);

    SettingsPanel panel (audio.deviceManager, muteInput, lookAndFeel);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    ASSERT_EQ (panel.getNumChildComponents(), 2);

    auto* toggle = dynamic_cast<juce::ToggleButton*> (panel.getChildComponent (0));
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (panel.getChildComponent (1));
    ASSERT_NE (toggle, nullptr);
    ASSERT_NE (selector, nullptr);

    EXPECT_EQ (toggle->getButtonText(), "Mute audio input to avoid feedback");
    EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> (100, 10, 390, 30));
    // JUCE's selector then fits its own height to the controls it shows, which here take less.
    EXPECT_EQ (selector->getBounds().withHeight (342), juce::Rectangle<int> (10, 48, 480, 342));
    EXPECT_LE (selector->getHeight(), 342);
    EXPECT_TRUE (toggle->isVisible());
    EXPECT_TRUE (selector->isVisible());

    // The switch shows the current setting and changes it at once.
    EXPECT_FALSE (toggle->getToggleState());
    muteInput = true;
    pumpMessages (50);   // value listeners hear of the change asynchronously
    EXPECT_TRUE (toggle->getToggleState());
    // The switch writes through synchronously, so the value can be read without pumping messages.
    toggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (static_cast<bool> (muteInput.getValue()));

    // The selector's own controls take the dialog's look.
    EXPECT_EQ (&toggle->getLookAndFeel(), &lookAndFeel);
    // Any combo box nested inside the selector shows whether the look reached controls the panel
    // did not create itself.
    auto* deviceCombo = findFirstChildOfType<juce::ComboBox> (*selector);
    ASSERT_NE (deviceCombo, nullptr);
    EXPECT_EQ (&deviceCombo->getLookAndFeel(), &lookAndFeel);
}

// At 300 by 60 the toggle is 300 - 100 - 10 = 190 wide and the selector 300 - 20 = 280. At 50 by
// 30 the toggle width would be negative and is held at 0, and its height shrinks to 10, what
// remains after two 10-pixel margins. The selector then starts directly below it at y 20, 30 wide.
TEST (SettingsPanel, SmallerPanelsKeepTheMarginsWithoutNegativeSizes)
{
    FakeAudioSetup audio;
    CustomLookAndFeel1 lookAndFeel;
    SettingsPanel panel (audio.deviceManager, juce::Value (false), lookAndFeel);

    // The selector's height is its own business (it fits itself to its controls), so only its
    // place and width are the panel's.
    struct Case { int w, h; juce::Rectangle<int> toggle; juce::Point<int> selectorPosition; int selectorWidth; };
    const Case cases[] = {
        { 500, 400, { 100, 10, 390, 30 }, { 10, 48 }, 480 },
        { 300, 60,  { 100, 10, 190, 30 }, { 10, 48 }, 280 },
        { 50,  30,  { 100, 10, 0, 10 },   { 10, 20 }, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.getChildComponent (0)->getBounds(), c.toggle);
        EXPECT_EQ (panel.getChildComponent (1)->getPosition(), c.selectorPosition);
        EXPECT_EQ (panel.getChildComponent (1)->getWidth(), c.selectorWidth);
    }
}

// A missing mark means the step runs: the mute step sets the input muted, and the buffer step
// moves the device from 512 to 128.
TEST (StandaloneFirstRun, MutesAndAsksForSmallBuffersOncePerState)
{
    struct Case
    {
        const char* name;
        bool hasMuteFlag, hasBufferFlag;
        bool expectMuted;
        int expectBufferSize;
    };
    const Case cases[] = {
        { "new state: both steps",                 false, false, true,  128 },
        { "mute already done: only the buffer",    true,  false, false, 128 },
        { "buffer already done: only the mute",    false, true,  true,  512 },
        { "both done: nothing",                    true,  true,  false, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new setup for each case, so every case starts from the 512 default.
        FakeAudioSetup audio;
        ASSERT_EQ (audio.bufferSize(), 512);

        // A mark counts by its presence: a saved "0" must not be read as "not yet done".
        EqAudioProcessor processor;
        // "0" stands for a present mark, null for an absent one.
        restoreWithMarks (processor, c.hasMuteFlag ? "0" : nullptr, c.hasBufferFlag ? "0" : nullptr);

        juce::Value muteInput (false);
        StandaloneSupport::applyFirstRunSettings (processor.firstRunMarks, muteInput, audio.deviceManager);

        EXPECT_EQ (static_cast<bool> (muteInput.getValue()), c.expectMuted);
        EXPECT_EQ (audio.bufferSize(), c.expectBufferSize);
        // Both the manager's setup and the live device must hold the new size.
        EXPECT_EQ (audio.deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.expectBufferSize);

        // A mark that was there is saved as it was; a missing one is now saved as set.
        const auto saved = savedStateTree (processor);
        // A missing mark comes back as "1"; a present one keeps its "0".
        EXPECT_EQ (saved["muteInputInitialized"].toString(), c.hasMuteFlag ? "0" : "1");
        EXPECT_EQ (saved["bufferSizeInitialized"].toString(), c.hasBufferFlag ? "0" : "1");

        // The user's later choices survive the next editor built for the same state.
        muteInput = false;
        juce::AudioDeviceManager::AudioDeviceSetup setup = audio.deviceManager.getAudioDeviceSetup();
        setup.bufferSize = 256;
        audio.deviceManager.setAudioDeviceSetup (setup, true);

        StandaloneSupport::applyFirstRunSettings (processor.firstRunMarks, muteInput, audio.deviceManager);
        EXPECT_FALSE (static_cast<bool> (muteInput.getValue()));
        EXPECT_EQ (audio.bufferSize(), 256);
    }
}

// The marks set by a first run are written into the saved state, and a second processor picks them
// up on restore.
TEST (StandaloneFirstRun, MarksTravelWithTheSavedState)
{
    FakeAudioSetup audio;
    EqAudioProcessor first;
    juce::Value muteInput (false);
    StandaloneSupport::applyFirstRunSettings (first.firstRunMarks, muteInput, audio.deviceManager);

    juce::MemoryBlock chunk;
    first.getStateInformation (chunk);
    EqAudioProcessor second;
    second.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_TRUE (second.firstRunMarks.muteInputInitialized.load());
    EXPECT_TRUE (second.firstRunMarks.bufferSizeInitialized.load());

    // A state saved before the first run brings the step back.
    EqAudioProcessor fresh;
    fresh.getStateInformation (chunk);
    // second had both marks set. Restoring the fresh state clears them, so a restore replaces the
    // marks rather than only setting them.
    second.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_FALSE (second.firstRunMarks.muteInputInitialized.load());
    EXPECT_FALSE (second.firstRunMarks.bufferSizeInitialized.load());
}

// With no standalone holder, the first-run step leaves both marks unset and the dialog request
// opens no window.
TEST (StandaloneSupport, OutsideAStandaloneApplicationNothingHappens)
{
    // This test program is no standalone application and has no plug-in holder, like a plug-in host.
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    EXPECT_EQ (StandaloneSupport::standaloneHolder(), nullptr);

    FirstRunMarks marks;
    StandaloneSupport::runFirstRunStep (marks);
    EXPECT_FALSE (marks.muteInputInitialized.load());
    EXPECT_FALSE (marks.bufferSizeInitialized.load());

    // An unchanged count of top-level windows after pumping shows that no dialog was opened, even
    // asynchronously.
    const auto windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    CustomLookAndFeel1 lookAndFeel;
    StandaloneSupport::openSettingsDialog (lookAndFeel);
    pumpMessages (50);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
}

// The title bar turns native only for a standalone wrapper with exactly one top-level window. So
// the test needs no windows to exist beforehand.
TEST (StandaloneSupport, TitleBarTurnsNativeOnlyForTheStandaloneWrappersOnlyWindow)
{
    ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);

    struct Case { const char* name; juce::AudioProcessor::WrapperType type; int windows; bool expectNative; };
    const Case cases[] = {
        { "standalone, one window",  juce::AudioProcessor::wrapperType_Standalone, 1, true },
        { "standalone, two windows", juce::AudioProcessor::wrapperType_Standalone, 2, false },
        { "VST3, one window",        juce::AudioProcessor::wrapperType_VST3,       1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The windows are built without being added to the desktop, yet still count as top-level
        // windows. They are destroyed at the end of each case, so the next one starts from zero.
        std::vector<std::unique_ptr<juce::DocumentWindow>> windows;
        for (int i = 0; i < c.windows; ++i)
            windows.push_back (std::make_unique<juce::DocumentWindow> ("Window", juce::Colours::black,
                                                                       juce::DocumentWindow::allButtons, false));

        // The stub exists only to carry the wrapper type that applyTitleBarStep inspects.
        auto processor = makeProcessor (c.type);
        StandaloneSupport::applyTitleBarStep (*processor);

        for (auto& window : windows)
            EXPECT_EQ (window->isUsingNativeTitleBar(), c.expectNative);
    }
}

TEST (StandaloneSupport, SettingsDialogIsAFixedSizeSettingsWindowThatEscapeCloses)
{
    FakeAudioSetup audio;
    CustomLookAndFeel1 lookAndFeel;
    juce::Value muteInput (true);

    ASSERT_EQ (findDialog(), nullptr);
    StandaloneSupport::launchSettingsDialog (audio.deviceManager, muteInput, lookAndFeel);
    // Messages are pumped before looking, so any asynchronous part of the launch has run.
    pumpMessages (100);

    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Settings");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff050505));

    auto* panel = dynamic_cast<SettingsPanel*> (dialog->getContentComponent());
    ASSERT_NE (panel, nullptr);
    // Its size is not checked here: on a display without a window manager the native frame is
    // guessed, and the dialog fits the content to whatever window it ends up with.

    // The panel has no background of its own: the dialog's near-black shows between the controls.
    const auto image = render (*dialog);
    // The panel's top 8-pixel strip, above the toggle at y 10, mapped into the dialog's
    // coordinates so it can be sampled in the dialog's image.
    const auto gapAboveSwitch = dialog->getLocalArea (panel, juce::Rectangle<int> (0, 0, 500, 8));
    EXPECT_EQ (meanColour (image, gapAboveSwitch), juce::Colour (0xff050505));

    // Calling through the Component base reaches the dialog's own keyPressed override virtually.
    // true means the escape key was handled.
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Closing completes as messages are pumped, after which no dialog remains among the top-level
    // windows.
    pumpMessages (200);
    EXPECT_EQ (findDialog(), nullptr);
}
