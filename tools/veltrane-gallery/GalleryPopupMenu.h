#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A picture of an open popup menu: lays out the menu's items as the framework's menu window does
    (one column, ideal item sizes, the look-and-feel's border) and draws background, items and
    section headers with the look-and-feel's popup methods, so a menu can be rendered without a
    window or a display.

    Used by the gallery program only, on its main thread.
*/
class GalleryPopupMenu : public juce::Component
{
public:
    /** The menu to show and the ID of the item drawn as highlighted (under the mouse), 0 for none. */
    GalleryPopupMenu (const juce::PopupMenu& menuToShow, int highlightedItemId);
    ~GalleryPopupMenu() override;

    /** The size the menu window would have with the current look-and-feel. */
    juce::Rectangle<int> getIdealBounds();

    void paint (juce::Graphics& g) override;

private:
    struct Placed
    {
        const juce::PopupMenu::Item* item;
        juce::Rectangle<int> area;
    };

    std::vector<Placed> layOut (int& width, int& height);

    juce::PopupMenu menu;
    int highlightedId = 0;
    juce::PopupMenu::Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GalleryPopupMenu)
};
