#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CustomRotarySlider.h"
#include "EngageButton.h"

namespace EditorTestSupport
{
    /** The central panel's children, found by the stacking order the panel keeps from its first
        layout on: the panel keeps its controls private, and a test reaches them as a user does. */
    struct CentralPanelChildren
    {
        juce::Label* outputValue = nullptr;
        juce::Label* inputValue = nullptr;
        CustomRotarySlider* boost = nullptr;
        CustomRotarySlider* input = nullptr;
        CustomRotarySlider* output = nullptr;
        EngageButton* engage = nullptr;
        juce::Label* title = nullptr;
        juce::Label* boostValue = nullptr;

        explicit CentralPanelChildren (juce::Component& panel)
        {
            EXPECT_EQ (panel.getNumChildComponents(), 8);
            if (panel.getNumChildComponents() != 8)
                return;
            outputValue = dynamic_cast<juce::Label*> (panel.getChildComponent (0));
            inputValue = dynamic_cast<juce::Label*> (panel.getChildComponent (1));
            boost = dynamic_cast<CustomRotarySlider*> (panel.getChildComponent (2));
            input = dynamic_cast<CustomRotarySlider*> (panel.getChildComponent (3));
            output = dynamic_cast<CustomRotarySlider*> (panel.getChildComponent (4));
            engage = dynamic_cast<EngageButton*> (panel.getChildComponent (5));
            title = dynamic_cast<juce::Label*> (panel.getChildComponent (6));
            boostValue = dynamic_cast<juce::Label*> (panel.getChildComponent (7));
        }

        bool complete() const
        {
            return outputValue && inputValue && boost && input && output && engage && title && boostValue;
        }
    };
}
