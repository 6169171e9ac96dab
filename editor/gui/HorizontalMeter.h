#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** A level bar that rises from the bottom edge: -60 dB is empty, +6 dB is full. */
    class HorizontalMeter : public juce::Component
    {
    public:
        HorizontalMeter() = default;

        void paint (juce::Graphics& g) override;

        /** Level in dB; the editor's timer writes it directly before repainting. */
        float level = -60.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalMeter)
    };
}
