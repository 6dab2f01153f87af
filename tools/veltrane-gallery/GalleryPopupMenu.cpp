/*
 * Draws a PopupMenu's items as a still picture inside an ordinary component, with no menu window.
 * layOut sizes every item through the look and feel and stacks them in one column. getIdealBounds
 * and paint both call it, so the size and the drawing use the same layout. The one item whose ID
 * equals highlightedId is drawn as highlighted. The menu copy and the highlighted ID are fixed in
 * the constructor.
 */
#include "GalleryPopupMenu.h"

GalleryPopupMenu::GalleryPopupMenu (const juce::PopupMenu& menuToShow, int highlightedItemId)
    : menu (menuToShow)
    , highlightedId (highlightedItemId)
{
}

GalleryPopupMenu::~GalleryPopupMenu() = default;

// Items are stacked from y = border at their ideal heights; e.g. with border 2 and heights 16 and
// 22, they start at 2 and 18, and height becomes 42.
std::vector<GalleryPopupMenu::Placed> GalleryPopupMenu::layOut (int& width, int& height)
{
    auto& theme = getLookAndFeel();
    const int border = theme.getPopupMenuBorderSizeWithOptions (options);

    std::vector<Placed> placed;
    int columnWidth = 0;
    int y = border;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int itemWidth = 80, itemHeight = 16;
        if (item.isSectionHeader)
            theme.getIdealPopupMenuSectionHeaderSizeWithOptions (item.text, -1, itemWidth, itemHeight, options);
        else
            theme.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, options.getStandardItemHeight(), itemWidth, itemHeight, options);

        // Keeps each height between 1 and 600 pixels, whatever the look and feel returns.
        itemHeight = juce::jlimit (1, 600, itemHeight);
        // The stored pointer refers into the member menu, so it stays valid as long as menu is
        // unchanged.
        placed.push_back ({ &item, { border, y, itemWidth, itemHeight } });
        columnWidth = juce::jmax (columnWidth, itemWidth);
        y += itemHeight;
    }

    // Every row is widened to the widest item, so all highlights and separators span one column.
    for (auto& p : placed)
        p.area.setWidth (columnWidth);

    width = columnWidth + 2 * border;
    height = y + border;
    return placed;
}

juce::Rectangle<int> GalleryPopupMenu::getIdealBounds()
{
    int width = 0, height = 0;
    layOut (width, height);
    return { width, height };
}

// Paint lays the items out again instead of caching, so it always matches getIdealBounds for the
// same look and feel.
void GalleryPopupMenu::paint (juce::Graphics& g)
{
    auto& theme = getLookAndFeel();
    int width = 0, height = 0;
    const auto placed = layOut (width, height);
    const int border = theme.getPopupMenuBorderSizeWithOptions (options);

    theme.drawPopupMenuBackgroundWithOptions (g, getWidth(), getHeight(), options);

    for (const auto& p : placed)
    {
        juce::Graphics::ScopedSaveState state (g);
        // Each item is clipped to its own rect, and the saved state restores clip and origin
        // before the next item.
        g.reduceClipRegion (p.area);

        if (p.item->isSectionHeader)
        {
            // Section headers are inset by the border on both sides before drawing.
            const auto headerArea = p.area.reduced (border, 0);
            g.setOrigin (headerArea.getPosition());
            theme.drawPopupMenuSectionHeaderWithOptions (g, headerArea.withZeroOrigin(), p.item->text, options);
        }
        else
        {
            g.setOrigin (p.area.getPosition());
            // Separators and headers have item ID 0, so the itemID != 0 check keeps them
            // unhighlighted even when highlightedId is 0.
            theme.drawPopupMenuItemWithOptions (g, p.area.withZeroOrigin(), p.item->itemID != 0 && p.item->itemID == highlightedId, *p.item, options);
        }
    }
}
