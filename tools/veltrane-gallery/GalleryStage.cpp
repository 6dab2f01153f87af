/*
 * Fills the backdrop, then paints the whole stage and its children into a software ARGB image of
 * the stage's size.
 */
#include "GalleryStage.h"

#include "lookandfeel/VeltranePalette.h"

GalleryStage::GalleryStage() = default;

GalleryStage::~GalleryStage()
{
    removeAllChildren();
    setLookAndFeel (nullptr);
}

void GalleryStage::paint (juce::Graphics& g)
{
    g.fillAll (VeltranePalette::background);
}

juce::Image GalleryStage::render()
{
    // jmax keeps a zero-sized stage from asking for an empty image; the image starts cleared, so
    // uncovered pixels stay transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paintEntireComponent (g, true);
    return image;
}
