#include "editor/VeltraneAudioProcessorEditor.h"

#include "editor/VeltraneLayout.h"
#include "editor/VeltraneValueFormatters.h"
#include "lookandfeel/VeltraneDrawing.h"
#include "lookandfeel/VeltranePalette.h"
#include "lookandfeel/VeltraneStyleKeys.h"
#include "lookandfeel/VeltraneTextFit.h"
#include "presets/VeltraneParameters.h"
#include "processor/VeltraneAudioProcessor.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr int timerIntervalMs = 33;

/** The transfer display's curve settings, read from the raw parameter values whenever it paints;
    a parameter the tree does not know keeps its default. */
VeltraneTransferDisplay::CurveSource curveSettingsOf (juce::AudioProcessorValueTreeState& tree)
{
    const std::atomic<float>* threshold = tree.getRawParameterValue ("threshold");
    const std::atomic<float>* ratio = tree.getRawParameterValue ("ratio");
    const std::atomic<float>* knee = tree.getRawParameterValue ("knee");
    const std::atomic<float>* makeup = tree.getRawParameterValue ("makeup");
    const std::atomic<float>* shape = tree.getRawParameterValue ("shape");
    const std::atomic<float>* direction = tree.getRawParameterValue ("direction");

    return [=]
    {
        const auto loadOr = [] (const std::atomic<float>* value, float fallback)
        { return value != nullptr ? value->load() : fallback; };

        VeltraneTransferDisplay::CurveSettings settings;
        settings.threshold = loadOr (threshold, settings.threshold);
        settings.ratio = loadOr (ratio, settings.ratio);
        settings.knee = loadOr (knee, settings.knee);
        settings.makeup = loadOr (makeup, settings.makeup);
        settings.expand = loadOr (shape, 0.0f) > 0.5f;
        settings.up = loadOr (direction, 0.0f) > 0.5f;
        return settings;
    };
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
    , deltaButton ("DELTA")
    , updateButton ("Update available")
    , updateChecker (versionFileAddress)
{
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

    presetBar = std::make_unique<VeltranePresetBar> (p.presetManager);
    addAndMakeVisible (*presetBar);

    setUpDeltaButton();
    setUpUpdateButton();
    setUpMeters();
    setUpKnobs();
    setUpSwitches();

    // A child of the window, so that tips show inside it in a plug-in host as well.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);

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

    updateChecker.checkForUpdate (makeUpdateResultCallback());

    startTimer (timerIntervalMs);
}

VeltraneAudioProcessorEditor::~VeltraneAudioProcessorEditor()
{
    setLookAndFeel (nullptr);

    // The preset bar closes a name prompt or menu it still has open: first thing, while everything
    // they might reach still exists.
    presetBar = nullptr;
}

//==============================================================================
void VeltraneAudioProcessorEditor::setUpUpdateButton()
{
    // The update notice stays hidden until the update check reports a newer release.
    updateButton.setComponentID (VeltraneStyleKeys::presetRubber);
    updateButton.setVisible (false);
    updateButton.setTooltip ("Open the Veltrane download page");
    updateButton.onClick = []
    { juce::URL (UpdateChecker::downloadPageAddress()).launchInDefaultBrowser(); };
    addChildComponent (updateButton);
}

void VeltraneAudioProcessorEditor::setUpDeltaButton()
{
    // A rubber toggle beside the preset buttons, lit in amber while on.
    deltaButton.setComponentID (VeltraneStyleKeys::litRubber);
    deltaButton.setClickingTogglesState (true);
    deltaButton.setTooltip ("Hear only what the processing adds or removes");
    addAndMakeVisible (deltaButton);

    // The framework's attachment: a click writes the parameter as one gesture, and automation,
    // preset loads and restored states set the button's state.
    if (audioProcessor.parameterTree.getParameter ("delta") != nullptr)
        deltaAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (audioProcessor.parameterTree, "delta", deltaButton);
}

void VeltraneAudioProcessorEditor::setUpMeters()
{
    const auto& values = audioProcessor.getMeterValues();
    using Index = DualBandDynamics::MeterValues::Index;

    inputMeter = std::make_unique<VeltraneVuMeter> (values, Index::dry, VeltranePalette::amber, "DRY");
    lowMeter = std::make_unique<VeltraneVuMeter> (values, Index::low, VeltranePalette::amber, "LOW");
    highMeter = std::make_unique<VeltraneVuMeter> (values, Index::high, VeltranePalette::cyan, "HIGH");
    outputMeter = std::make_unique<VeltraneVuMeter> (values, Index::wet, VeltranePalette::cyan, "WET");
    for (auto* meter : { inputMeter.get(), lowMeter.get(), highMeter.get(), outputMeter.get() })
        meter->setPaintingIsUnclipped (true);

    gainMeter = std::make_unique<VeltraneGainMeter> (values);
    gainMeter->setPaintingIsUnclipped (true);
    transferDisplay = std::make_unique<VeltraneTransferDisplay> (values, curveSettingsOf (audioProcessor.parameterTree));
    transferDisplay->history = &gainHistory;
    // What the audio thread gathered while no window looked belongs to no moment the history shows.
    audioProcessor.gainChangeExtremes.take();

    // One glow per meter, in the order of updateMeterBloomBounds's targets.
    struct BloomSpec
    {
        juce::Colour colour;
        int kind;
        int index;
    };
    const BloomSpec blooms[] = {
        { VeltranePalette::amber, VeltraneMeterBloom::levelKind, Index::dry },
        { VeltranePalette::amber, VeltraneMeterBloom::levelKind, Index::low },
        { VeltranePalette::cyan, VeltraneMeterBloom::levelKind, Index::high },
        { VeltranePalette::cyan, VeltraneMeterBloom::gainKind, 0 },
        { VeltranePalette::cyan, VeltraneMeterBloom::levelKind, Index::wet },
    };
    for (const auto& spec : blooms)
    {
        auto bloom = std::make_unique<VeltraneMeterBloom> (values, spec.colour, spec.kind, spec.index);
        bloom->setInterceptsMouseClicks (false, false);
        bloom->setAlwaysOnTop (true);
        meterBlooms.push_back (std::move (bloom));
    }

    for (auto& bloom : meterBlooms)
        addAndMakeVisible (*bloom);
    for (auto* c : std::initializer_list<juce::Component*> { inputMeter.get(), lowMeter.get(), highMeter.get(), outputMeter.get(), gainMeter.get(), transferDisplay.get() })
        addAndMakeVisible (*c);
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
        { shapeSwitch.get(), "shape", VeltraneSwitchBinding::Kind::choice },
        { directionSwitch.get(), "direction", VeltraneSwitchBinding::Kind::choice },
        { modeSwitch.get(), "mode", VeltraneSwitchBinding::Kind::choice },
        { stereoLinkSwitch.get(), "stereoLink", VeltraneSwitchBinding::Kind::onOff },
        { softClipSwitch.get(), "clip", VeltraneSwitchBinding::Kind::onOff },
        { stereoModeSwitch.get(), "stereoMode", VeltraneSwitchBinding::Kind::choice },
        { externalKeySwitch.get(), "externalKey", VeltraneSwitchBinding::Kind::onOff },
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
    // A choice's switch shows the parameter's own entry labels.
    const auto choiceSwitch = [] (const char* caption, VeltraneParameters::Index index)
    {
        const auto& choices = VeltraneParameters::all[(size_t) index].choices;
        return std::make_unique<VeltraneTwoPositionSwitch> (caption, choices[0], choices[1]);
    };
    shapeSwitch = choiceSwitch ("SHAPE", VeltraneParameters::shape);
    directionSwitch = choiceSwitch ("DIRECTION", VeltraneParameters::direction);
    modeSwitch = choiceSwitch ("MODE", VeltraneParameters::mode);
    stereoLinkSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("STEREO LINK", "OFF", "ON");
    softClipSwitch = std::make_unique<VeltraneTwoPositionSwitch> ("SOFT CLIP", "OFF", "ON");
    stereoModeSwitch = choiceSwitch ("STEREO MODE", VeltraneParameters::stereoMode);
    externalKeySwitch = std::make_unique<VeltraneTwoPositionSwitch> ("EXTERNAL KEY", "INT", "EXT");

    for (auto* s : { shapeSwitch.get(), directionSwitch.get(), modeSwitch.get(), stereoLinkSwitch.get(), softClipSwitch.get(), stereoModeSwitch.get(), externalKeySwitch.get() })
        addAndMakeVisible (*s);

    // The standalone application has no key input: there the switch stays, but does nothing.
    stereoModeSwitch->setTooltip ("Process left and right, or mid and side");
    externalKeySwitch->setTooltip (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
                                       ? "Detect from a sidechain input; the standalone application has none, so this does nothing here"
                                       : "Detect from the sidechain input instead of the audio input");

    // A flipped switch writes a choice at once; an on/off parameter by a posted click, and only
    // when it does not already have the new state (see VeltraneSwitchBinding).
    auto& tree = audioProcessor.parameterTree;
    for (const auto& binding : switchBindings())
        if (auto* parameter = tree.getParameter (binding.parameterId))
            switchAttachments.push_back (std::make_unique<VeltraneSwitchBinding> (*binding.control, *parameter, binding.kind, tree.undoManager));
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
        { "stereo mode", stereoModeSwitch.get() },
        { "external key", externalKeySwitch.get() },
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

    if (presetBar != nullptr)
        presetBar->paintDisplayGlow (g);
}

std::vector<VeltraneAudioProcessorEditor::Caption> VeltraneAudioProcessorEditor::headerCaptions()
{
    return {
        { "VELTRANE", { 24, 16, 260, 30 }, VeltraneDrawing::font ("Bold", 24.0f), juce::Justification::left, juce::Colours::white.withAlpha (0.9f) },
        { "DUAL-BAND DYNAMICS", { 27, 47, 220, 15 }, VeltraneDrawing::font ("Bold", 11.0f), juce::Justification::left, VeltranePalette::cyan.withAlpha (0.72f) },
    };
}

std::vector<VeltraneAudioProcessorEditor::Caption> VeltraneAudioProcessorEditor::controlCaptions()
{
    std::vector<Caption> captions;

    // Knob captions: a band from 10 scaled units above each knob to 4 units into its top.
    const auto knobFont = VeltraneDrawing::font ("Bold", 11.0f * scale);
    for (const auto& knob : knobBindings())
    {
        const auto b = knob.slider->getBounds();
        const juce::Rectangle<int> area (b.getX(), b.getY() - juce::roundToInt (10.0f * scale), b.getWidth(), juce::roundToInt (14.0f * scale));
        captions.push_back ({ knob.caption, area, VeltraneTextFit::fitToWidth (knobFont, knob.caption, (float) area.getWidth()), juce::Justification::centred, juce::Colours::white.withAlpha (0.78f) });
    }

    // Switch captions: a band from 4 scaled units above each switch to 6 units into its top.
    const auto switchFont = VeltraneDrawing::font ("Bold", 10.0f * scale);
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

    if (presetBar != nullptr)
        presetBar->layOut (scale);
    const auto header = VeltraneLayout::makeHeader();
    deltaButton.setBounds (VeltraneLayout::scaled (header.at ("delta"), scale));
    updateButton.setBounds (VeltraneLayout::scaled (header.at ("update"), scale));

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
    syncSwitchesWithParameters();

    if (presetBar != nullptr)
        presetBar->update();

    if (meterBlooms.size() == 5)
        updateMeterBloomBounds();

    if (transferDisplay != nullptr)
        transferDisplay->repaint();

    advanceGainHistory();
    repaint();
}

void VeltraneAudioProcessorEditor::advanceGainHistory()
{
    // Also while the curve is shown, so that switching to the history shows the past.
    const auto& values = audioProcessor.getMeterValues();
    using Index = DualBandDynamics::MeterValues::Index;
    gainHistory.advance (transferDisplay != nullptr ? transferDisplay->currentTimeMs() : juce::Time::getMillisecondCounterHiRes(),
        values.meters[Index::dry].levelDb.load(),
        values.meters[Index::wet].levelDb.load(),
        audioProcessor.gainChangeExtremes.take());
}

void VeltraneAudioProcessorEditor::syncSwitchesWithParameters()
{
    // Automation, preset loads and restored states reach the bindings through their attachments;
    // the switches follow here, without calling their onToggle.
    for (auto& binding : switchAttachments)
        binding->syncSwitch();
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
