#pragma once

#include "EqAudioProcessor.h"
#include "EqAudioProcessorEditor.h"

#include <memory>

namespace EditorTestSupport
{
    /** Opens the processor's editor the way a plug-in wrapper does. */
    inline std::unique_ptr<EqAudioProcessorEditor> openEditor (EqAudioProcessor& processor)
    {
        return std::unique_ptr<EqAudioProcessorEditor> (dynamic_cast<EqAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }

    /** Closes it the way a plug-in wrapper does, telling the processor first. */
    inline void closeEditor (EqAudioProcessor& processor, std::unique_ptr<EqAudioProcessorEditor>& editor)
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}
