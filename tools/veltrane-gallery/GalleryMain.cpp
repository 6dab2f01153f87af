// veltrane-gallery: renders every visual component in its characteristic states, at 1x and 2x, into
// PNG files, so that a person can look at them without starting the application.
//
//   VeltraneGallery <output folder>      (make gallery writes to build/gallery)

#include "GalleryStage.h"

#include "components/VeltraneGainMeter.h"
#include "components/VeltraneMeterBloom.h"
#include "components/VeltranePresetLcd.h"
#include "components/VeltraneTransferDisplay.h"
#include "components/VeltraneTwoPositionSwitch.h"
#include "components/VeltraneVuMeter.h"
#include "lookandfeel/VeltranePalette.h"
#include "processor/VeltraneAudioProcessor.h"

#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
constexpr int margin = 24;

/** One picture: a design size and a function that sets the processor's values and places the components. */
struct Scene
{
    const char* name;
    int width, height; // design units, margins included
    std::function<void (GalleryStage&, VeltraneAudioProcessor&, float scale)> build;
};

juce::Rectangle<int> scaled (int x, int y, int w, int h, float scale)
{
    return { juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale), juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale) };
}

void setParameter (VeltraneAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.parameterTree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void resetParameters (VeltraneAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void setMeters (VeltraneAudioProcessor& processor, std::array<float, 4> levels, std::array<float, 4> peaks, float gainDb)
{
    for (size_t i = 0; i < 4; ++i)
    {
        processor.meters[i].levelDb = levels[i];
        processor.meters[i].peakDb = peaks[i];
    }
    processor.gainChangeDb = gainDb;
}

/** The four level meters side by side, each with its glow, as the editor creates them. */
void placeLevelMeters (GalleryStage& stage, VeltraneAudioProcessor& processor, float scale)
{
    const struct
    {
        const char* label;
        juce::Colour colour;
    } meters[] = { { "DRY", VeltranePalette::amber }, { "LOW", VeltranePalette::amber }, { "HIGH", VeltranePalette::cyan }, { "WET", VeltranePalette::cyan } };

    const int bloomMargin = juce::roundToInt (24.0f * scale);
    for (int i = 0; i < 4; ++i)
    {
        const auto bounds = scaled (margin + 56 * i, margin, 52, 248, scale);
        auto& meter = stage.place (std::make_unique<VeltraneVuMeter> (processor, i, meters[i].colour, meters[i].label), bounds);
        meter.setPaintingIsUnclipped (true);
        stage.place (std::make_unique<VeltraneMeterBloom> (processor, meters[i].colour, VeltraneMeterBloom::levelKind, i), bounds.expanded (bloomMargin));
    }
}

void placeGainMeter (GalleryStage& stage, VeltraneAudioProcessor& processor, float scale)
{
    const auto bounds = scaled (margin, margin, 104, 248, scale);
    auto& meter = stage.place (std::make_unique<VeltraneGainMeter> (processor), bounds);
    meter.setPaintingIsUnclipped (true);
    stage.place (std::make_unique<VeltraneMeterBloom> (processor, VeltranePalette::cyan, VeltraneMeterBloom::gainKind, 0), bounds.expanded (juce::roundToInt (24.0f * scale)));
}

Scene gainMeterScene (const char* name, float gainDb)
{
    return { name, 104 + 2 * margin, 248 + 2 * margin, [gainDb] (GalleryStage& stage, VeltraneAudioProcessor& processor, float scale)
        {
            setMeters (processor, { -100.0f, -100.0f, -100.0f, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }, gainDb);
            placeGainMeter (stage, processor, scale);
        } };
}

Scene levelMeterScene (const char* name, std::array<float, 4> levels, std::array<float, 4> peaks)
{
    return { name, 4 * 56 - 4 + 2 * margin, 248 + 2 * margin, [levels, peaks] (GalleryStage& stage, VeltraneAudioProcessor& processor, float scale)
        {
            setMeters (processor, levels, peaks, 0.0f);
            placeLevelMeters (stage, processor, scale);
        } };
}

/**
        A transfer display whose peak markers were captured at the first levels, shown `ageMs` later
        with the band dots at the second levels.
    */
Scene transferScene (const char* name, std::function<void (VeltraneAudioProcessor&)> settings, float lowPeak, float highPeak, float lowNow, float highNow, double ageMs)
{
    return { name, 240 + 2 * margin, 248 + 2 * margin, [=] (GalleryStage& stage, VeltraneAudioProcessor& processor, float scale)
        {
            resetParameters (processor);
            settings (processor);
            auto& display = stage.place (std::make_unique<VeltraneTransferDisplay> (processor), scaled (margin, margin, 240, 248, scale));

            auto clock = std::make_shared<double> (100000.0);
            display.currentTimeMs = [clock]
            { return *clock; };

            setMeters (processor, { -100.0f, lowPeak, highPeak, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }, 0.0f);
            juce::Image scratch (juce::Image::ARGB, display.getWidth(), display.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (scratch);
            display.paint (g);

            *clock += ageMs;
            setMeters (processor, { -100.0f, lowNow, highNow, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }, 0.0f);
        } };
}

std::vector<Scene> makeScenes()
{
    std::vector<Scene> scenes;

    scenes.push_back (levelMeterScene ("meters-silence", { -100.0f, -100.0f, -100.0f, -100.0f }, { -100.0f, -100.0f, -100.0f, -100.0f }));
    scenes.push_back (levelMeterScene ("meters-minus12-peak-hold", { -12.0f, -12.0f, -12.0f, -12.0f }, { -3.0f, -3.0f, -3.0f, -3.0f }));
    scenes.push_back (levelMeterScene ("meters-0db-peak-hold", { 0.0f, 0.0f, 0.0f, 0.0f }, { 3.0f, 3.0f, 3.0f, 3.0f }));
    scenes.push_back (levelMeterScene ("meters-mixed", { -40.0f, -12.0f, -11.9f, 6.0f }, { -30.0f, -6.0f, -4.0f, 6.0f }));

    scenes.push_back (gainMeterScene ("gain-meter-minus3", -3.0f));
    scenes.push_back (gainMeterScene ("gain-meter-0", 0.0f));
    scenes.push_back (gainMeterScene ("gain-meter-plus12", 12.0f));
    scenes.push_back (gainMeterScene ("gain-meter-minus24", -24.0f));

    scenes.push_back ({ "switches", 3 * 148 + 2 * margin, 2 * 56 - 16 + 2 * margin, [] (GalleryStage& stage, VeltraneAudioProcessor&, float scale)
        {
            const struct
            {
                const char *caption, *first, *second;
                bool on;
                int width;
            } switches[] = {
                { "SHAPE", "COMPRESS", "EXPAND", false, 136 },
                { "SHAPE", "COMPRESS", "EXPAND", true, 136 },
                { "DIRECTION", "DOWN", "UP", false, 136 },
                { "MODE", "NORMAL", "FISHY", true, 136 },
                { "STEREO LINK", "OFF", "ON", true, 136 },
                { "SOFT CLIP", "OFF", "ON", false, 148 },
            };
            for (int i = 0; i < 6; ++i)
            {
                auto& toggle = stage.place (std::make_unique<VeltraneTwoPositionSwitch> (switches[i].caption, switches[i].first, switches[i].second),
                    scaled (margin + 148 * (i % 3), margin + 56 * (i / 3), switches[i].width, 40, scale));
                toggle.isOn = switches[i].on;
            }
        } });

    scenes.push_back ({ "preset-display", 220 + 2 * margin, 4 * 42 - 12 + 2 * margin, [] (GalleryStage& stage, VeltraneAudioProcessor&, float scale)
        {
            const struct
            {
                int number;
                const char* text;
                bool modified;
                float scrollOffset;
            } states[] = {
                { 1, "DEFAULT", false, 0.0f },
                { 7, "FACTORY/WIDE OPEN MASTER BUS", false, 0.0f },
                { 7, "FACTORY/WIDE OPEN MASTER BUS", false, 96.0f },
                { 12, "PUNCHY DRUMS", true, 0.0f },
            };
            for (int i = 0; i < 4; ++i)
            {
                auto& lcd = stage.place (std::make_unique<VeltranePresetLcd>(), scaled (margin, margin + 42 * i, 220, 30, scale));
                lcd.presetNumber = states[i].number;
                lcd.displayText = states[i].text;
                lcd.modified = states[i].modified;
                lcd.scrollOffset = states[i].scrollOffset * (float) VeltranePresetLcdPaint::dotSizeForHeight (lcd.getHeight()) / 2.0f;
            }
        } });

    scenes.push_back (transferScene (
        "transfer-defaults",
        [] (VeltraneAudioProcessor&) {},
        -8.0f,
        -20.0f,
        -26.0f,
        -38.0f,
        400.0));
    scenes.push_back (transferScene (
        "transfer-markers-fading",
        [] (VeltraneAudioProcessor&) {},
        -4.0f,
        -14.0f,
        -100.0f,
        -100.0f,
        1125.0));
    scenes.push_back (transferScene (
        "transfer-upward-expand-hard-knee",
        [] (VeltraneAudioProcessor& processor)
        {
                setParameter (processor, "shape", 1.0f);
                setParameter (processor, "direction", 1.0f);
                setParameter (processor, "threshold", -30.0f);
                setParameter (processor, "ratio", 1.5f);
                setParameter (processor, "knee", 0.0f);
                setParameter (processor, "makeup", 0.0f); },
        -20.0f,
        -34.0f,
        -27.0f,
        -45.0f,
        200.0));
    scenes.push_back (transferScene (
        "transfer-unity",
        [] (VeltraneAudioProcessor& processor)
        {
                setParameter (processor, "ratio", 1.0f);
                setParameter (processor, "makeup", 0.0f); },
        -10.0f,
        -30.0f,
        -18.0f,
        -42.0f,
        0.0));

    return scenes;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String outputPath = argc > 1 ? juce::String (argv[1]) : juce::String ("gallery");

    // The processor's preset manager works below the user's configuration folder: point it at a
    // scratch folder so that the gallery never touches the real one.
    char pattern[] = "/tmp/veltrane-gallery-XXXXXX";
    const char* scratchHome = ::mkdtemp (pattern);
    if (scratchHome == nullptr)
    {
        std::cerr << "veltrane-gallery: cannot create a scratch folder\n";
        return 1;
    }
    ::setenv ("HOME", scratchHome, 1);
    ::setenv ("XDG_CONFIG_HOME", (juce::String (scratchHome) + "/.config").toRawUTF8(), 1);

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
        if (! outputFolder.createDirectory())
        {
            std::cerr << "veltrane-gallery: cannot create " << outputFolder.getFullPathName() << "\n";
            return 1;
        }

        VeltraneAudioProcessor processor;

        for (const auto& scene : makeScenes())
        {
            for (const int scale : { 1, 2 })
            {
                GalleryStage stage;
                stage.setSize (scene.width * scale, scene.height * scale);
                scene.build (stage, processor, (float) scale);

                const auto file = outputFolder.getChildFile (juce::String (scene.name) + "@" + juce::String (scale) + "x.png");
                if (writePng (stage.render(), file))
                {
                    std::cout << file.getFullPathName() << "\n";
                }
                else
                {
                    std::cerr << "veltrane-gallery: cannot write " << file.getFullPathName() << "\n";
                    ++failures;
                }
            }
        }
    }

    juce::File (scratchHome).deleteRecursively();
    return failures == 0 ? 0 : 1;
}
