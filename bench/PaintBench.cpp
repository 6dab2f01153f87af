// The cost of painting each visual component into an image with the software renderer, at the
// design size (argument 1) and at twice that size (argument 2). The editor repaints the whole window
// 30 times a second, so the sum over all components is what matters (PaintAllComponents).

#include "components/VeltraneGainMeter.h"
#include "components/VeltraneMeterBloom.h"
#include "components/VeltranePresetLcd.h"
#include "components/VeltraneTransferDisplay.h"

#include <cmath>
#include "components/VeltraneTwoPositionSwitch.h"
#include "components/VeltraneVuMeter.h"
#include "lookandfeel/VeltranePalette.h"

#include <benchmark/benchmark.h>

namespace
{
/** Typical running values: levels around -12 dB with peaks above, a few dB of gain reduction. */
void setRunningValues (DualBandDynamics::MeterValues& values)
{
    const float levels[] = { -10.0f, -14.0f, -18.0f, -9.0f };
    const float peaks[] = { -3.0f, -8.0f, -12.0f, -1.0f };
    for (size_t i = 0; i < 4; ++i)
    {
        values.meters[i].levelDb = levels[i];
        values.meters[i].peakDb = peaks[i];
    }
    values.gainChangeDb = -5.4f;
}

/** The curve settings as the window reads them while painting: the parameters' defaults. */
VeltraneTransferDisplay::CurveSource defaultCurve()
{
    return []
    { return VeltraneTransferDisplay::CurveSettings {}; };
}

/** Paints one component of the given design size at the benchmark's scale, once per iteration. */
void paintLoop (benchmark::State& state, juce::Component& component, int designWidth, int designHeight)
{
    const int scale = (int) state.range (0);
    component.setBounds (0, 0, designWidth * scale, designHeight * scale);
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paint (g);
        benchmark::ClobberMemory();
    }
}

void PaintVuMeter (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DualBandDynamics::MeterValues values;
    setRunningValues (values);
    VeltraneVuMeter meter (values, 0, VeltranePalette::amber, "DRY");
    paintLoop (state, meter, 52, 248);
}

void PaintGainMeter (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DualBandDynamics::MeterValues values;
    setRunningValues (values);
    VeltraneGainMeter meter (values);
    paintLoop (state, meter, 104, 248);
}

void PaintMeterBloom (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DualBandDynamics::MeterValues values;
    setRunningValues (values);
    VeltraneMeterBloom bloom (values, VeltranePalette::amber, VeltraneMeterBloom::levelKind, 0);
    paintLoop (state, bloom, 100, 296);
}

void PaintTransferDisplay (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DualBandDynamics::MeterValues values;
    setRunningValues (values);
    VeltraneTransferDisplay display (values, defaultCurve());
    paintLoop (state, display, 240, 248);
}

/** The history view with all six seconds filled: cuts and boosts in every column. */
void PaintTransferDisplayHistory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DualBandDynamics::MeterValues values;
    setRunningValues (values);
    VeltraneGainHistory history;
    for (int i = 0; i < VeltraneGainHistory::numColumns; ++i)
    {
        const float wave = (float) std::sin (i * 0.3);
        history.advance (i * VeltraneGainHistory::columnMs, -18.0f + 10.0f * wave, -14.0f + 6.0f * wave, { -9.0f + 6.0f * wave, 2.0f + wave, true });
    }
    VeltraneTransferDisplay display (values, defaultCurve());
    display.history = &history;
    display.setShowsHistory (true);
    display.currentTimeMs = [] { return 179.5 * VeltraneGainHistory::columnMs; };
    paintLoop (state, display, 240, 248);
}

void PaintPresetDisplay (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VeltranePresetLcd lcd;
    lcd.presetNumber = 7;
    lcd.displayText = "FACTORY/WIDE OPEN MASTER BUS";
    lcd.modified = true;
    paintLoop (state, lcd, 220, 30);
}

void PaintTwoPositionSwitch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VeltraneTwoPositionSwitch toggle ("SHAPE", "COMPRESS", "EXPAND");
    toggle.isOn = true;
    paintLoop (state, toggle, 136, 40);
}

/** Every component of this folder as the window has them: 4 level meters, the gain meter, 5 glows, the transfer display, the preset display and 7 switches (2 of them narrower). */
void PaintAllComponents (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DualBandDynamics::MeterValues values;
    setRunningValues (values);
    const int scale = (int) state.range (0);

    struct Item
    {
        std::unique_ptr<juce::Component> component;
        juce::Image image;
    };
    std::vector<Item> items;
    const auto add = [&] (std::unique_ptr<juce::Component> component, int w, int h)
    {
        component->setBounds (0, 0, w * scale, h * scale);
        juce::Image image (juce::Image::ARGB, w * scale, h * scale, true, juce::SoftwareImageType());
        items.push_back ({ std::move (component), image });
    };

    for (int i = 0; i < 4; ++i)
        add (std::make_unique<VeltraneVuMeter> (values, i, i < 2 ? VeltranePalette::amber : VeltranePalette::cyan, "METER"), 52, 248);
    add (std::make_unique<VeltraneGainMeter> (values), 104, 248);
    for (int i = 0; i < 5; ++i)
        add (std::make_unique<VeltraneMeterBloom> (values, VeltranePalette::cyan, i == 3 ? 1 : 0, i == 3 ? 0 : juce::jmin (i, 3)), i == 3 ? 152 : 100, 296);
    add (std::make_unique<VeltraneTransferDisplay> (values, defaultCurve()), 240, 248);
    auto lcd = std::make_unique<VeltranePresetLcd>();
    lcd->displayText = "FACTORY/WIDE OPEN MASTER BUS";
    add (std::move (lcd), 220, 30);
    for (int i = 0; i < 7; ++i)
        add (std::make_unique<VeltraneTwoPositionSwitch> ("STEREO LINK", "OFF", "ON"), i < 5 ? 136 : 108, 40);

    for (auto _ : state)
    {
        for (auto& item : items)
        {
            juce::Graphics g (item.image);
            item.component->paint (g);
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (PaintVuMeter)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintGainMeter)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintMeterBloom)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintTransferDisplay)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintTransferDisplayHistory)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintPresetDisplay)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintTwoPositionSwitch)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintAllComponents)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
