#pragma once

#include "HorizontalMeter.h"

namespace Gui
{
    /** A clip light: red from a reading at or above 0 dB until 5 s after the last such reading,
        or until clicked. */
    class clipIndicator : public HorizontalMeter
    {
    public:
        clipIndicator() = default;

        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

        /** Lights the light for a reading at or above 0 dB; lower readings leave it as it is. */
        void setClip (float levelDb);

        bool isClipping() const noexcept { return clipping; }
        bool isLit() const noexcept { return clipped; }

        static constexpr int clipHoldMilliseconds = 5000;

    private:
        bool clipping = false;
        bool clipped = false;
        juce::uint64 oversSeen = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (clipIndicator)
    };
}
