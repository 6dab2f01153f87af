#pragma once

#include "editor/VeltraneAudioProcessorEditor.h"
#include "processor/VeltraneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    Shared set-up of the editor tests: a processor with its editor, whose update check asks a local
    address where nothing listens (so no test reaches the network), a clean presets folder, and
    ways to run the message loop for a while and to paint the whole window into an image.
*/
namespace EditorTestSupport
{
/** A version file address on 127.0.0.1 that refuses connections at once. */
juce::String unreachableVersionAddress();

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int maxMilliseconds = 10000);

/** Runs the message loop for this long. */
void runMessageLoopFor (int milliseconds);

/** True when there is an X display for windows, menus and dialogs. */
bool hasDisplay();

/** Empties the presets folder (it is under the test run's temporary HOME). */
void clearPresetsFolder();

/** Writes a preset file for a user name with the processor's current values. */
void writePresetFile (VeltraneAudioProcessor& processor, const juce::String& name);

/** Paints the editor with all its children into an image of its size. */
juce::Image renderWindow (juce::Component& editor);

/** Sets a parameter to a plain value, notifying the host and the attachments. */
void setParameter (VeltraneAudioProcessor& processor, const juce::String& id, float plainValue);

/** A parameter's plain value. */
float parameterValue (VeltraneAudioProcessor& processor, const juce::String& id);

/** A processor and its editor, with a clean presets folder; the editor is deleted first. */
struct EditorFixture
{
    EditorFixture();
    ~EditorFixture();

    /** Deletes the editor and builds a new one (for example after files changed). */
    void rebuildEditor();

    std::unique_ptr<VeltraneAudioProcessor> processor;
    std::unique_ptr<VeltraneAudioProcessorEditor> editor;
};
} // namespace EditorTestSupport
