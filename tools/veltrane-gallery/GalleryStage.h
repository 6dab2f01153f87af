#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/**
    A backdrop in the product's background colour on which the gallery lays out components, and
    which renders itself with all its children into an image with the software renderer, the way
    the editor's window would paint them.

    Used by the gallery program only, on its main thread.
*/
class GalleryStage : public juce::Component
{
public:
    GalleryStage();
    ~GalleryStage() override;

    void paint (juce::Graphics& g) override;

    /** Adds a component the stage owns at the given bounds (in pixels) and returns it. */
    template <typename ComponentType>
    ComponentType& place (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds)
    {
        auto& added = *component;
        added.setBounds (bounds);
        addAndMakeVisible (added);
        owned.push_back (std::move (component));
        return added;
    }

    /** Renders the stage and its children into a new ARGB image of the stage's size. */
    juce::Image render();

private:
    std::vector<std::unique_ptr<juce::Component>> owned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GalleryStage)
};
