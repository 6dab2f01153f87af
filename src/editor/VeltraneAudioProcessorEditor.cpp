#include "editor/VeltraneAudioProcessorEditor.h"

#include "editor/VeltraneLayout.h"
#include "editor/VeltraneValueFormatters.h"
#include "lookandfeel/VeltranePalette.h"
#include "lookandfeel/VeltraneStyleKeys.h"
#include "lookandfeel/VeltraneTextFit.h"
#include "processor/VeltraneAudioProcessor.h"

#include <cmath>
#include <iterator>

namespace
{
const juce::String defaultPresetName ("Default");
const juce::String factoryPrefix ("Factory/");

constexpr int timerIntervalMs = 33;

// The name scrolling's rhythm: rest at the start, one character per step, rest at the end.
constexpr double scrollRestMs = 1500.0;
constexpr double scrollStepMs = 225.0;

/** Fixed header positions, in design units. */
const juce::Rectangle<int> previousButtonArea { 307, 20, 42, 30 };
const juce::Rectangle<int> presetDisplayArea { 354, 20, 220, 30 };
const juce::Rectangle<int> nextButtonArea { 579, 20, 42, 30 };
const juce::Rectangle<int> saveButtonArea { 629, 20, 62, 30 };
const juce::Rectangle<int> initButtonArea { 699, 20, 54, 30 };
const juce::Rectangle<int> actionsButtonArea { 761, 20, 44, 30 };
const juce::Rectangle<int> updateButtonArea { 858, 20, 142, 25 };

juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height).withStyle ("Bold"));
}
} // namespace

//==============================================================================
VeltraneAudioProcessorEditor::VeltraneAudioProcessorEditor (VeltraneAudioProcessor& p)
    : VeltraneAudioProcessorEditor (p, UpdateChecker::versionFileAddress())
{
}

VeltraneAudioProcessorEditor::VeltraneAudioProcessorEditor (VeltraneAudioProcessor& p, const juce::String& versionFileAddress)
    : juce::AudioProcessorEditor (p)
    , audioProcessor (p)
    , productLookAndFeel (std::make_unique<VeltraneLookAndFeel>())
    , stereoLinkButton ("STEREO LINK")
    , softClipButton ("SOFT CLIP")
    , previousPresetButton ("<")
    , nextPresetButton (">")
    , savePresetButton ("SAVE")
    , initPresetButton ("INIT")
    , presetActionsButton ("...")
    , updateButton ("Update available")
    , updateChecker (versionFileAddress)
    , presetLister (p.presetManager)
{
    stereoLinkButton.setClickingTogglesState (true);
    softClipButton.setClickingTogglesState (true);

    setLookAndFeel (productLookAndFeel.get());

    // paint() covers the whole editor with the background, so nothing behind it needs painting.
    setOpaque (true);

    setResizable (true, true);

    // In the standalone application the window manager may give the window any shape; the editor
    // then fills the window below its bars and the layout shows the whole design at the smaller
    // ratio, instead of being forced to the design's proportions past the window's bottom edge.
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        setConstrainer (&windowConstrainer);

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) VeltraneLayout::designWidth / (double) VeltraneLayout::designHeight);
        limits->setSizeLimits (VeltraneLayout::designWidth, VeltraneLayout::designHeight, 2 * VeltraneLayout::designWidth, 2 * VeltraneLayout::designHeight);
    }

    canvas.setInterceptsMouseClicks (false, false);
    addChildComponent (canvas);

    panelSurface = std::make_unique<VeltranePanelSurface>();
    panelSurface->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*panelSurface);

    presetDisplay = std::make_unique<VeltranePresetLcd>();
    presetDisplay->onClick = [this]
    { showPresetMenu(); };
    addAndMakeVisible (*presetDisplay);

    // The preset buttons.
    for (auto* button : { &previousPresetButton, &nextPresetButton, &savePresetButton, &initPresetButton, &presetActionsButton })
    {
        button->setComponentID (VeltraneStyleKeys::presetRubber);
        addAndMakeVisible (*button);
    }

    previousPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    savePresetButton.setTooltip ("Save preset");
    initPresetButton.setTooltip ("Restore Default");
    presetActionsButton.setTooltip ("Preset actions");

    previousPresetButton.onClick = [this]
    { loadPreviousPreset(); };
    nextPresetButton.onClick = [this]
    { loadNextPreset(); };
    savePresetButton.onClick = [this]
    { saveCurrentPreset(); };
    initPresetButton.onClick = [this]
    { initialisePreset(); };
    presetActionsButton.onClick = [this]
    { showPresetActions(); };

    // The update notice stays hidden until the update check reports a newer release.
    updateButton.setComponentID (VeltraneStyleKeys::presetRubber);
    updateButton.setVisible (false);
    updateButton.setTooltip ("Open the Veltrane download page");
    updateButton.onClick = []
    { juce::URL (UpdateChecker::downloadPageAddress()).launchInDefaultBrowser(); };
    addChildComponent (updateButton);

    // Meters, glows and the transfer display.
    inputMeter = std::make_unique<VeltraneVuMeter> (p, 0, VeltranePalette::amber, "DRY");
    lowMeter = std::make_unique<VeltraneVuMeter> (p, 1, VeltranePalette::amber, "LOW");
    highMeter = std::make_unique<VeltraneVuMeter> (p, 2, VeltranePalette::cyan, "HIGH");
    outputMeter = std::make_unique<VeltraneVuMeter> (p, 3, VeltranePalette::cyan, "WET");
    for (auto* meter : { inputMeter.get(), lowMeter.get(), highMeter.get(), outputMeter.get() })
        meter->setPaintingIsUnclipped (true);

    gainMeter = std::make_unique<VeltraneGainMeter> (p);
    gainMeter->setPaintingIsUnclipped (true);
    transferDisplay = std::make_unique<VeltraneTransferDisplay> (p);

    struct BloomSpec
    {
        juce::Colour colour;
        int kind;
        int index;
    };
    const BloomSpec blooms[] = {
        { VeltranePalette::amber, VeltraneMeterBloom::levelKind, 0 },
        { VeltranePalette::amber, VeltraneMeterBloom::levelKind, 1 },
        { VeltranePalette::cyan, VeltraneMeterBloom::levelKind, 2 },
        { VeltranePalette::cyan, VeltraneMeterBloom::gainKind, 0 },
        { VeltranePalette::cyan, VeltraneMeterBloom::levelKind, 3 },
    };
    for (const auto& spec : blooms)
    {
        auto bloom = std::make_unique<VeltraneMeterBloom> (p, spec.colour, spec.kind, spec.index);
        bloom->setInterceptsMouseClicks (false, false);
        bloom->setAlwaysOnTop (true);
        meterBlooms.push_back (std::move (bloom));
    }

    for (auto& bloom : meterBlooms)
        addAndMakeVisible (*bloom);
    for (auto* c : std::initializer_list<juce::Component*> { inputMeter.get(), lowMeter.get(), highMeter.get(), outputMeter.get(), gainMeter.get(), transferDisplay.get() })
        addAndMakeVisible (*c);

    setUpKnobs();
    setUpSwitches();

    fillComponentsByName();
    layout = VeltraneLayout::makeDefault();

    setSize (VeltraneLayout::designWidth, VeltraneLayout::designHeight);

    for (auto& entry : componentsByName)
    {
        if (entry.second != nullptr)
        {
            entry.second->setInterceptsMouseClicks (true, true);
            entry.second->repaint();
        }
    }
    // A usual presets folder is searched in milliseconds: its presets show from the start. A huge
    // one shows the built-in presets until the background search is done.
    presetLister.waitForFirstList (200);
    refreshPresetBrowser();

    updateChecker.checkForUpdate (makeUpdateResultCallback());

    startTimer (timerIntervalMs);
}

VeltraneAudioProcessorEditor::~VeltraneAudioProcessorEditor()
{
    setLookAndFeel (nullptr);

    // A name prompt or menu still open must not outlive the editor its result would go to (their
    // handlers hold only safe pointers, but the menus also draw with the editor's look-and-feel).
    if (auto* prompt = namePrompt.getComponent())
        delete prompt;
    if (openMenus > 0)
        juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
std::vector<VeltraneAudioProcessorEditor::KnobBinding> VeltraneAudioProcessorEditor::knobBindings()
{
    return {
        { &bandFocusSlider, "bandFocus", "LOW / HIGH" },
        { &crossoverSlider, "crossover", "CUTOFF" },
        { &thresholdSlider, "threshold", "THRESH" },
        { &ratioSlider, "ratio", "RATIO" },
        { &kneeSlider, "knee", "KNEE" },
        { &makeupSlider, "makeup", "MAKEUP" },
        { &attackSlider, "attack", "ATTACK" },
        { &releaseSlider, "release", "RELEASE" },
        { &lookaheadSlider, "lookahead", "AHEAD" },
        { &wetSlider, "wet", "DRY / WET" },
    };
}

std::vector<VeltraneAudioProcessorEditor::SwitchBinding> VeltraneAudioProcessorEditor::switchBindings()
{
    return {
        { shapeSwitch.get(), &shapeBox, nullptr },
        { directionSwitch.get(), &directionBox, nullptr },
        { modeSwitch.get(), &modeBox, nullptr },
        { stereoLinkSwitch.get(), nullptr, &stereoLinkButton },
        { softClipSwitch.get(), nullptr, &softClipButton },
    };
}

void VeltraneAudioProcessorEditor::setUpKnobs()
{
    const auto knobs = knobBindings();

    for (const auto& knob : knobs)
    {
        auto& slider = *knob.slider;
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 88, 19);
        slider.setTextValueSuffix ({});
        slider.setColour (juce::Slider::rotarySliderFillColourId, VeltranePalette::cyan);
        slider.setColour (juce::Slider::thumbColourId, VeltranePalette::cyan);
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha (0.94f));
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (slider);
    }

    bandFocusSlider.setComponentID (VeltraneStyleKeys::bipolarRotary);

    // The attachment sets range, step, default (double click) and the parameter's own text
    // conversions; a parameter the tree does not know leaves its knob unattached.
    for (const auto& knob : knobs)
        if (audioProcessor.parameterTree.getParameter (knob.parameterId) != nullptr)
            sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameterTree, knob.parameterId, *knob.slider));

    // Only after the attachments, which would otherwise put the parameters' own texts back.
    for (const auto& knob : knobs)
        knob.slider->textFromValueFunction = VeltraneValueFormatters::forParameter (knob.parameterId);

    // Typed text still goes through the parameter's own conversion, but a unit that the knob shows
    // and the parameter does not read ("50%" on the wet knob, "1.50 kHz" on the crossover) is
    // converted first; otherwise typing back a shown text would give the wrong value. Text that
    // the framework reads as not-a-number ("nan"), which no range clamps, leaves the knob where it
    // is, so that it never reaches the parameter (and the state the host stores).
    for (const auto& knob : knobs)
    {
        if (auto parameterConversion = knob.slider->valueFromTextFunction)
        {
            const juce::String parameterId (knob.parameterId);
            auto* slider = knob.slider;
            slider->valueFromTextFunction = [parameterConversion, parameterId, slider] (const juce::String& text)
            {
                const double value = parameterConversion (VeltraneValueFormatters::toParameterText (parameterId, text));
                return std::isfinite (value) ? value : slider->getValue();
            };
        }
    }

    for (const auto& knob : knobs)
        knob.slider->updateText();
}

void VeltraneAudioProcessorEditor::setUpSwitches()
{
    for (auto* box : { &shapeBox, &directionBox, &modeBox })
    {
        box->setJustificationType (juce::Justification::centred);
        box->setComponentID (VeltraneStyleKeys::noArrow);
        addChildComponent (*box);
    }

    shapeBox.addItem ("COMPRESS", 1);
    shapeBox.addItem ("EXPAND", 2);
    directionBox.addItem ("DOWN", 1);
    directionBox.addItem ("UP", 2);
    modeBox.addItem ("NORMAL", 1);
    modeBox.addItem ("FISHY", 2);

    auto& tree = audioProcessor.parameterTree;
    const std::pair<juce::ComboBox*, const char*> boxes[] = { { &shapeBox, "shape" }, { &directionBox, "direction" }, { &modeBox, "mode" } };
    for (const auto& [box, parameterId] : boxes)
        if (tree.getParameter (parameterId) != nullptr)
            boxAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, *box));

    addChildComponent (stereoLinkButton);
    if (tree.getParameter ("stereoLink") != nullptr)
        stereoLinkAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "stereoLink", stereoLinkButton);

    addChildComponent (softClipButton);
    if (tree.getParameter ("clip") != nullptr)
        softClipAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "clip", softClipButton);

    shapeSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("SHAPE", "COMPRESS", "EXPAND");
    directionSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("DIRECTION", "DOWN", "UP");
    modeSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("MODE", "NORMAL", "FISHY");
    stereoLinkSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("STEREO LINK", "OFF", "ON");
    softClipSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("SOFT CLIP", "OFF", "ON");

    for (auto* s : { shapeSwitch.get(), directionSwitch.get(), modeSwitch.get(), stereoLinkSwitch.get(), softClipSwitch.get() })
        addAndMakeVisible (*s);

    // A flipped switch selects the box item at once (its attachment writes the parameter); the
    // on/off switches click their hidden button, whose attachment writes the parameter, but only
    // when the button does not already have the new state.
    for (const auto& binding : switchBindings())
    {
        if (auto* box = binding.box)
        {
            binding.control->onToggle = [box] (bool on)
            { box->setSelectedId (on ? 2 : 1, juce::sendNotificationSync); };
        }
        else if (auto* button = binding.button)
        {
            binding.control->onToggle = [button] (bool on)
            {
                if (button->getToggleState() != on)
                    button->triggerClick();
            };
        }
    }
}

void VeltraneAudioProcessorEditor::fillComponentsByName()
{
    componentsByName = {
        { "canvas", &canvas },
        { "dynamics panel", panelSurface.get() },
        { "low meter", lowMeter.get() },
        { "high meter", highMeter.get() },
        { "low/high", &bandFocusSlider },
        { "threshold", &thresholdSlider },
        { "ratio", &ratioSlider },
        { "knee", &kneeSlider },
        { "makeup", &makeupSlider },
        { "transfer", transferDisplay.get() },
        { "gain meter", gainMeter.get() },
        { "input meter", inputMeter.get() },
        { "output meter", outputMeter.get() },
        { "crossover", &crossoverSlider },
        { "attack", &attackSlider },
        { "release", &releaseSlider },
        { "look ahead", &lookaheadSlider },
        { "wet/dry", &wetSlider },
        { "shape", shapeSwitch.get() },
        { "direction", directionSwitch.get() },
        { "mode", modeSwitch.get() },
        { "stereo link", stereoLinkSwitch.get() },
        { "soft clip", softClipSwitch.get() },
    };
}

//==============================================================================
void VeltraneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (VeltranePalette::background);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (scale));

        for (const auto& caption : headerCaptions())
        {
            g.setColour (caption.colour);
            g.setFont (caption.font);
            g.drawText (caption.text, caption.area, caption.justification, true);
        }
    }

    // The glow around the preset display, in window pixels: the same margins at every size.
    if (presetDisplay != nullptr)
    {
        const auto b = presetDisplay->getBounds().toFloat();
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

        g.setColour (juce::Colour (0xffffbd45).withAlpha (0.01f));
        g.fillRoundedRectangle (x - 10.0f, y - 8.0f, juce::jmax (0.0f, w + 20.0f), juce::jmax (0.0f, h + 16.0f), 9.0f);
        g.setColour (juce::Colour (0xffffbd45).withAlpha (0.022f));
        g.fillRoundedRectangle (x - 6.0f, y - 5.0f, juce::jmax (0.0f, w + 12.0f), juce::jmax (0.0f, h + 10.0f), 7.0f);
        g.setColour (juce::Colour (0xffffc65a).withAlpha (0.052f));
        g.fillRoundedRectangle (x - 3.0f, y - 2.5f, juce::jmax (0.0f, w + 6.0f), juce::jmax (0.0f, h + 5.0f), 5.8f);
    }
}

std::vector<VeltraneAudioProcessorEditor::Caption> VeltraneAudioProcessorEditor::headerCaptions()
{
    return {
        { "VELTRANE", { 24, 16, 260, 30 }, boldFont (24.0f), juce::Justification::left, juce::Colours::white.withAlpha (0.9f) },
        { "DUAL-BAND DYNAMICS", { 27, 47, 220, 15 }, boldFont (11.0f), juce::Justification::left, VeltranePalette::cyan.withAlpha (0.72f) },
    };
}

std::vector<VeltraneAudioProcessorEditor::Caption> VeltraneAudioProcessorEditor::controlCaptions()
{
    std::vector<Caption> captions;

    // Knob captions: a band from 10 scaled units above each knob to 4 units into its top.
    const auto knobFont = boldFont (11.0f * scale);
    for (const auto& knob : knobBindings())
    {
        const auto b = knob.slider->getBounds();
        const juce::Rectangle<int> area (b.getX(), b.getY() - juce::roundToInt (10.0f * scale), b.getWidth(), juce::roundToInt (14.0f * scale));
        captions.push_back ({ knob.caption, area, VeltraneTextFit::fitToWidth (knobFont, knob.caption, (float) area.getWidth()), juce::Justification::centred, juce::Colours::white.withAlpha (0.78f) });
    }

    // Switch captions: a band from 4 scaled units above each switch to 6 units into its top.
    const auto switchFont = boldFont (10.0f * scale);
    for (const auto& binding : switchBindings())
    {
        if (auto* control = binding.control)
        {
            const auto b = control->getBounds();
            const juce::Rectangle<int> area (b.getX(), b.getY() - juce::roundToInt (4.0f * scale), b.getWidth(), juce::roundToInt (10.0f * scale));
            captions.push_back ({ control->caption, area, VeltraneTextFit::fitToWidth (switchFont, control->caption, (float) area.getWidth()), juce::Justification::centred, juce::Colours::white.withAlpha (0.84f) });
        }
    }

    return captions;
}

void VeltraneAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    for (const auto& caption : controlCaptions())
    {
        g.setColour (caption.colour);
        g.setFont (caption.font);
        g.drawText (caption.text, caption.area, caption.justification, true);
    }
}

void VeltraneAudioProcessorEditor::resized()
{
    scale = VeltraneLayout::scaleForSize (getWidth(), getHeight());

    layout["canvas"] = { 0, 0, VeltraneLayout::designWidth, VeltraneLayout::designHeight };
    canvas.setBounds (getLocalBounds());

    previousPresetButton.setBounds (VeltraneLayout::scaled (previousButtonArea, scale));
    if (presetDisplay != nullptr)
        presetDisplay->setBounds (VeltraneLayout::scaled (presetDisplayArea, scale));
    nextPresetButton.setBounds (VeltraneLayout::scaled (nextButtonArea, scale));
    savePresetButton.setBounds (VeltraneLayout::scaled (saveButtonArea, scale));
    initPresetButton.setBounds (VeltraneLayout::scaled (initButtonArea, scale));
    presetActionsButton.setBounds (VeltraneLayout::scaled (actionsButtonArea, scale));
    updateButton.setBounds (VeltraneLayout::scaled (updateButtonArea, scale));

    for (const auto& [name, component] : componentsByName)
    {
        if (component == nullptr || name == "canvas")
            continue;

        const auto entry = layout.find (name);
        if (entry != layout.end())
            component->setBounds (VeltraneLayout::scaled (entry->second, scale));
    }

    if (meterBlooms.size() == 5)
        updateMeterBloomBounds();

    // Scaling is done by bounds alone: no child keeps a transform from elsewhere.
    for (auto* child : getChildren())
        child->setTransform ({});
}

void VeltraneAudioProcessorEditor::updateMeterBloomBounds()
{
    const juce::Component* targets[] = { inputMeter.get(), lowMeter.get(), highMeter.get(), gainMeter.get(), outputMeter.get() };
    const int m = juce::roundToInt (24.0f * scale);

    for (size_t i = 0; i < meterBlooms.size() && i < std::size (targets); ++i)
    {
        if (targets[i] == nullptr || meterBlooms[i] == nullptr)
            continue;

        const auto b = targets[i]->getBounds();
        meterBlooms[i]->setBounds (b.getX() - m, b.getY() - m, juce::jmax (0, b.getWidth() + 2 * m), juce::jmax (0, b.getHeight() + 2 * m));
    }
}

//==============================================================================
void VeltraneAudioProcessorEditor::timerCallback()
{
    syncSwitchesWithHiddenControls();
    refreshPresetBrowser();

    if (presetDisplay != nullptr)
        advancePresetNameScroll();

    if (meterBlooms.size() == 5)
        updateMeterBloomBounds();

    if (transferDisplay != nullptr)
        transferDisplay->repaint();

    repaint();
}

void VeltraneAudioProcessorEditor::syncSwitchesWithHiddenControls()
{
    // Automation, preset loads and restored states reach the hidden controls through their
    // attachments; the switches follow here, without calling their onToggle.
    for (const auto& binding : switchBindings())
    {
        if (binding.control == nullptr)
            continue;

        const bool on = binding.box != nullptr ? binding.box->getSelectedId() == 2
                                               : binding.button->getToggleState();
        if (binding.control->isOn != on)
        {
            binding.control->isOn = on;
            binding.control->repaint();
        }
    }
}

void VeltraneAudioProcessorEditor::advancePresetNameScroll()
{
    if (presetDisplay == nullptr)
        return;

    auto& display = *presetDisplay;
    const float width = (float) display.getWidth();
    const float height = (float) display.getHeight();

    const float right = 2.5f + juce::jmax (0.0f, width - 5.0f);
    const float c = juce::jlimit (1.0f, 2.0f, height / 30.0f);
    const int u = juce::roundToInt (2.0f * c);
    const float advance = 6.0f * (float) u;
    const float glyphWidth = 5.0f * (float) u;
    const float leftPad = 10.0f * c;
    const float rightReserve = 15.0f * c + 2.5f + 4.0f * advance;
    const float available = right - leftPad - rightReserve;

    const int characters = display.displayText.length() + (display.modified ? 2 : 0);
    const float textWidth = characters >= 1 ? (float) (characters - 1) * advance + glyphWidth : 0.0f;
    const float overflow = textWidth - available;

    if (! (overflow > 0.0f))
    {
        display.scrollOffset = 0.0f;
        return;
    }

    const int steps = juce::jmax (1, (int) std::ceil (overflow / advance));
    const double now = currentTimeMs();
    const double elapsed = now - display.scrollStartMs;
    float offset = 0.0f;

    if (elapsed >= (double) steps * scrollStepMs + scrollRestMs + scrollRestMs)
    {
        display.scrollStartMs = now;
        offset = 0.0f;
    }
    else if (elapsed > scrollRestMs)
    {
        const int k = juce::jlimit (0, steps, (int) std::floor ((elapsed - scrollRestMs) / scrollStepMs));
        offset = juce::jmin ((float) k * advance, overflow);
    }

    display.scrollOffset = offset;
    display.repaint();
}

//==============================================================================
std::function<void (bool, juce::String)> VeltraneAudioProcessorEditor::makeUpdateResultCallback()
{
    juce::Component::SafePointer<VeltraneAudioProcessorEditor> editor (this);
    return [editor] (bool available, juce::String version)
    {
        if (! available)
            return;
        if (auto* e = editor.getComponent())
            e->showUpdateAvailable (version);
    };
}

bool VeltraneAudioProcessorEditor::isShowableVersionText (const juce::String& version)
{
    if (version.isEmpty() || version.length() > 32)
        return false;

    for (auto character : version)
        if (character < 0x20 || character > 0x7e)
            return false;

    return true;
}

void VeltraneAudioProcessorEditor::showUpdateAvailable (const juce::String& version)
{
    // The server's text goes onto the button: anything that is not a short printable version
    // text counts as no update.
    if (! isShowableVersionText (version))
        return;

    updateButton.setButtonText ("Update to v" + version);
    updateButton.setVisible (true);
    resized();
}

//==============================================================================
// The preset browser.

void VeltraneAudioProcessorEditor::refreshPresetBrowser()
{
    if (presetDisplay == nullptr)
        return;

    auto& presets = audioProcessor.presetManager;
    juce::String name;
    bool modified = false;
    {
        // Name and modified mark from one moment: a host may restore a state on its own thread.
        const juce::ScopedLock sl (presets.presetLock);
        name = presets.currentPresetName;
        modified = presets.isDirty();
    }
    const auto& list = availablePresets();
    const int index = list.indexOf (name, false);
    const auto text = presets.getPresetDisplayName (name).toUpperCase();
    const int number = index + 1 > 0 ? index + 1 : 1;

    auto& display = *presetDisplay;
    if (number != display.presetNumber || text != display.displayText)
    {
        display.presetNumber = number;
        display.displayText = text;
        display.scrollStartMs = currentTimeMs();
        display.scrollOffset = 0.0f;
    }

    display.modified = modified;
    display.repaint();

    previousPresetButton.setEnabled (index > 0);
    nextPresetButton.setEnabled (index >= 0 && index + 1 < list.size());
}

const juce::StringArray& VeltraneAudioProcessorEditor::availablePresets()
{
    const auto number = presetLister.getListNumber();

    if (! presetListCopied || number != presetListNumber)
    {
        // The number first: a list published meanwhile is copied again on the next call.
        presetListNumber = number;
        presetList = presetLister.getPresets();
        presetListCopied = true;
    }

    return presetList;
}

void VeltraneAudioProcessorEditor::listSavedPreset (const juce::String& enteredName)
{
    const auto name = enteredName.trim();
    const auto file = audioProcessor.presetManager.fileFor (name);

    if (file != juce::File() && file.existsAsFile())
        presetLister.presetAdded (name);
}

void VeltraneAudioProcessorEditor::loadPreviousPreset()
{
    auto& presets = audioProcessor.presetManager;
    const auto list = availablePresets();
    const int index = list.indexOf (presets.getCurrentPresetName(), false);

    if (index > 0)
    {
        presets.loadPreset (list[index - 1]);
        refreshPresetBrowser();
    }
}

void VeltraneAudioProcessorEditor::loadNextPreset()
{
    auto& presets = audioProcessor.presetManager;
    const auto list = availablePresets();
    const int index = list.indexOf (presets.getCurrentPresetName(), false);

    if (index >= 0 && index + 1 < list.size())
    {
        presets.loadPreset (list[index + 1]);
        refreshPresetBrowser();
    }
}

void VeltraneAudioProcessorEditor::saveCurrentPreset()
{
    auto& presets = audioProcessor.presetManager;
    const auto name = presets.getCurrentPresetName();

    if ((name != defaultPresetName && presets.fileFor (name).existsAsFile()) || presets.isFactoryPreset (name))
    {
        // In place: a user file is overwritten, a built-in name writes (or rewrites) its override;
        // the manager refuses "Default", so that only refreshes.
        presets.savePreset (name);
        listSavedPreset (name);
        refreshPresetBrowser();
        return;
    }

    const auto initialText = name.startsWith (factoryPrefix) ? name.fromFirstOccurrenceOf (factoryPrefix, false, false) : juce::String();
    juce::Component::SafePointer<VeltraneAudioProcessorEditor> editor (this);
    promptForPresetName ("Save Preset", initialText, [editor] (juce::String entered)
        {
            if (auto* e = editor.getComponent())
            {
                e->audioProcessor.presetManager.savePreset (entered);
                e->listSavedPreset (entered);
                e->refreshPresetBrowser();
            } });
}

void VeltraneAudioProcessorEditor::initialisePreset()
{
    audioProcessor.presetManager.initialise();
    refreshPresetBrowser();
}

int VeltraneAudioProcessorEditor::presetMenuWidthFor (const juce::StringArray& labels)
{
    const juce::Font font (juce::FontOptions (13.0f).withStyle ("Regular"));
    float widest = 0.0f;
    for (const auto& label : labels)
        widest = juce::jmax (widest, juce::GlyphArrangement::getStringWidth (font, label));

    return juce::jlimit (240, 400, juce::roundToInt (widest) + 42);
}

juce::PopupMenu VeltraneAudioProcessorEditor::createPresetMenu (int& minimumWidth)
{
    presetMenuItems.clear();
    int nextItemId = 1;

    auto& presets = audioProcessor.presetManager;
    const auto current = presets.getCurrentPresetName();
    const auto list = availablePresets();

    juce::PopupMenu menu;
    juce::StringArray labels;

    const auto addEntry = [&] (const juce::String& entry, const juce::String& label)
    {
        const int itemId = nextItemId++;
        presetMenuItems[itemId] = entry;
        labels.add (label);

        // The look-and-feel draws the item coloured exactly cyan as the current one.
        if (entry == current)
            menu.addColouredItem (itemId, label, VeltranePalette::cyan);
        else
            menu.addItem (itemId, label);
    };

    const auto isFactoryEntry = [&] (const juce::String& entry)
    { return entry == defaultPresetName || presets.isFactoryPreset (entry); };

    // "Default" and the built-in presets, numbered by their position among them.
    menu.addSectionHeader ("Factory");
    int position = 0;
    for (const auto& entry : list)
        if (isFactoryEntry (entry))
            addEntry (entry, juce::String (++position).paddedLeft ('0', 2) + "  " + presets.getPresetDisplayName (entry));

    bool userSectionStarted = false;
    for (const auto& entry : list)
    {
        if (isFactoryEntry (entry))
            continue;

        if (! userSectionStarted)
        {
            menu.addSeparator();
            menu.addSectionHeader ("User");
            userSectionStarted = true;
        }

        addEntry (entry, presets.getPresetDisplayName (entry));
    }

    minimumWidth = presetMenuWidthFor (labels);
    menu.setLookAndFeel (productLookAndFeel.get());
    return menu;
}

void VeltraneAudioProcessorEditor::showPresetMenu()
{
    int menuWidth = 0;
    auto menu = createPresetMenu (menuWidth);

    // Just below the display, left-aligned with it.
    const auto displayOnScreen = presetDisplay != nullptr ? presetDisplay->getScreenBounds() : getScreenBounds();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (presetDisplay.get())
                             .withTargetScreenArea ({ displayOnScreen.getX(), displayOnScreen.getBottom(), menuWidth, 1 })
                             .withMinimumWidth (menuWidth)
                             .withMaximumNumColumns (1);

    ++openMenus;
    juce::Component::SafePointer<VeltraneAudioProcessorEditor> editor (this);
    menu.showMenuAsync (options, [editor] (int result)
        {
            auto* e = editor.getComponent();
            if (e == nullptr)
                return;

            --e->openMenus;
            const auto chosen = e->presetMenuItems.find (result);
            if (result != 0 && chosen != e->presetMenuItems.end())
            {
                e->audioProcessor.presetManager.loadPreset (chosen->second);
                e->refreshPresetBrowser();
            } });
}

juce::PopupMenu VeltraneAudioProcessorEditor::createPresetActionsMenu (const juce::String& presetName)
{
    auto& presets = audioProcessor.presetManager;
    const bool userFile = presetName != defaultPresetName && presets.fileFor (presetName).existsAsFile();

    juce::PopupMenu menu;
    menu.addItem (1, "Save As...");
    menu.addItem (2, "Rename...", userFile);
    menu.addItem (3, "Delete", userFile);
    menu.addSeparator();
    menu.addItem (4, "Initialize");
    menu.setLookAndFeel (productLookAndFeel.get());
    return menu;
}

void VeltraneAudioProcessorEditor::showPresetActions()
{
    // The actions apply to the preset that is current now, whatever happens while the menu is open.
    const auto current = audioProcessor.presetManager.getCurrentPresetName();
    auto menu = createPresetActionsMenu (current);

    ++openMenus;
    juce::Component::SafePointer<VeltraneAudioProcessorEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetActionsButton), [editor, current] (int result)
        {
            if (auto* e = editor.getComponent())
            {
                --e->openMenus;
                e->handlePresetAction (result, current);
            } });
}

void VeltraneAudioProcessorEditor::handlePresetAction (int itemId, const juce::String& presetName)
{
    juce::Component::SafePointer<VeltraneAudioProcessorEditor> editor (this);

    switch (itemId)
    {
        case 1:
            promptForPresetName ("Save Preset", {}, [editor] (juce::String entered)
                {
                    if (auto* e = editor.getComponent())
                    {
                        e->audioProcessor.presetManager.savePreset (entered);
                        e->listSavedPreset (entered);
                        e->refreshPresetBrowser();
                    } });
            break;

        case 2:
            promptForPresetName ("Rename Preset", presetName, [editor, presetName] (juce::String entered)
                {
                    if (auto* e = editor.getComponent())
                        e->renamePreset (presetName, entered); });
            break;

        case 3:
            deletePreset (presetName);
            break;

        case 4:
            initialisePreset();
            break;

        default:
            break;
    }
}

void VeltraneAudioProcessorEditor::promptForPresetName (const juce::String& title, const juce::String& initialText, std::function<void (juce::String)> onName)
{
    auto* prompt = new juce::AlertWindow (title, "Preset name:", juce::MessageBoxIconType::NoIcon, nullptr);
    prompt->addTextEditor ("name", initialText, {});
    prompt->addButton ("Save", 1, juce::KeyPress(), juce::KeyPress());
    prompt->addButton ("Cancel", 0, juce::KeyPress(), juce::KeyPress());

    namePrompt = prompt;

    // The prompt is deleted when it closes; its handler runs just before that, and does nothing
    // once the editor is gone (the editor closes an open prompt when it is destroyed).
    juce::Component::SafePointer<juce::AlertWindow> safePrompt (prompt);
    prompt->enterModalState (true, juce::ModalCallbackFunction::create ([safePrompt, onName = std::move (onName)] (int result)
                                       {
                                           if (result != 1 || safePrompt == nullptr || onName == nullptr)
                                               return;
                                           onName (safePrompt->getTextEditorContents ("name").trim()); }),
        true);
}

void VeltraneAudioProcessorEditor::renamePreset (const juce::String& oldName, const juce::String& enteredName)
{
    auto& presets = audioProcessor.presetManager;
    const auto newName = enteredName.trim();

    // The same name rules as saving: besides empty and "Default", a name that would leave the
    // presets folder (or that the file system cannot hold) does nothing.
    const bool usable = oldName != defaultPresetName
                        && presets.isUsablePresetName (oldName)
                        && presets.fileFor (oldName).existsAsFile()
                        && newName.isNotEmpty()
                        && newName != defaultPresetName
                        && presets.isUsablePresetName (newName);

    if (usable)
    {
        const auto target = presets.fileFor (newName);
        if (! target.exists())
        {
            target.getParentDirectory().createDirectory();
            if (presets.fileFor (oldName).moveFileTo (target))
            {
                presetLister.presetRemoved (oldName);
                presetLister.presetAdded (newName);
                const juce::ScopedLock sl (presets.presetLock);
                if (presets.currentPresetName == oldName)
                    presets.currentPresetName = newName;
                presets.captureReference();
            }
        }
    }

    refreshPresetBrowser();
}

void VeltraneAudioProcessorEditor::deletePreset (const juce::String& name)
{
    auto& presets = audioProcessor.presetManager;

    if (name != defaultPresetName && presets.isUsablePresetName (name))
    {
        const auto file = presets.fileFor (name);
        if (file.existsAsFile() && file.deleteFile())
        {
            presetLister.presetRemoved (name);
            const juce::ScopedLock sl (presets.presetLock);
            if (presets.currentPresetName == name)
                presets.initialise();
        }
    }

    refreshPresetBrowser();
}
