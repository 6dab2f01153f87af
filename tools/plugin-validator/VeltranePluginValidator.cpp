/*
 * Validates one plug-in build as a host sees it, against the reference table. run() calls the
 * checks in a fixed order; each makes its own instances with createInstance, drives them with
 * processBlocks and setPlain, and reports each outcome through expect(), which prints a line and
 * counts passes and failures; run() returns the failure count. The VST3 checks also load the
 * module directly through VeltraneVst3Module to call the SDK interfaces. Many checks pump the
 * message loop, because the plug-in and the framework's wrappers pass some changes through the
 * message thread. The random generator and the scratch buffer are shared by the checks.
 */
#include "VeltranePluginValidator.h"

#include "VeltraneVst3Module.h"

// The SDK's headers are not written for our warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/common/memorystream.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// The sample rates checkProcessing goes through; the first one also decides when the VST3 note is
// printed.
constexpr double allRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
// Block sizes for checkProcessing; 1 is the one-sample edge case.
constexpr int allBlockSizes[] = { 1, 64, 512 };

/** Empty when every sample is finite and none is denormal, else where the first bad one is. */
juce::String findBadSample (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    // Only the first numChannels channels are inspected, because the buffer also holds input
    // channels (such as the key) that the processor need not overwrite; the first bad sample in
    // channel order is reported.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* data = buffer.getReadPointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto kind = std::fpclassify (data[i]);
            // A denormal is printed with 50 decimal places so that it does not show as 0.
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                return "channel " + juce::String (channel) + " sample " + juce::String (i) + " is "
                       + (kind == FP_SUBNORMAL ? "denormal (" + juce::String (data[i], 50) + ")" : juce::String (data[i]));
        }
    }
    return {};
}

/** A parameter's value text as VST3 hosts get it: the plug-in's text, then its unit (a ratio's ":1"
    without a space). */
juce::String withUnit (const juce::String& text, const juce::String& unit)
{
    if (unit.isEmpty())
        return text;
    // withUnit ("4.0", ":1") gives "4.0:1"; withUnit ("-12.0", "dB") gives "-12.0 dB".
    return text + (unit.startsWithChar (':') ? "" : " ") + unit;
}

juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    // String128 is a zero-terminated UTF-16 array, read through JUCE's UTF-16 character type.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

bool numbersMatch (const juce::String& text, float expected, float tolerance)
{
    const auto trimmed = text.trim();
    // Text not starting with a digit, sign or point is refused, because getFloatValue reads it as
    // 0 and "Off" would otherwise match a declared 0.
    if (trimmed.isEmpty() || ! juce::String ("0123456789-+.").containsChar (trimmed[0]))
        return false;
    // Only the leading number counts, so a unit after it is ignored; a tolerance of 0 asks for
    // equality after parsing.
    return std::abs (trimmed.getFloatValue() - expected) <= tolerance;
}
} // namespace

// The prefix, such as "[VST3] ", starts every printed line so the reports of two formats can be
// told apart.
VeltranePluginValidator::VeltranePluginValidator (juce::AudioPluginFormatManager& manager,
    const juce::PluginDescription& pluginDescription,
    const VeltraneParameterReference& parameterReference)
    : formatManager (manager)
    , description (pluginDescription)
    , reference (parameterReference)
    , prefix ("[" + pluginDescription.pluginFormatName + "] ")
{
}

int VeltranePluginValidator::run (bool withEditor)
{
    // Each check makes and destroys its own instances.
    checkInstantiation();
    checkLayouts();
    checkParameters();
    if (description.pluginFormatName == "VST3")
    {
        checkVst3Controller();
        checkVst3SidechainBus();
        // A default File means no presets folder was given, and the preset check is skipped.
        if (vst3PresetsFolder != juce::File())
            checkVst3Presets();
    }
    checkProcessing();
    checkSidechainProcessing();
    checkAutomation();
    checkParameterThreads();
    checkLatency();
    checkState();
    if (withEditor)
        checkEditor();
    // The total of failed expectations; non-zero means at least one failed.
    return failed;
}

int VeltranePluginValidator::runParameterThreads (int repeats)
{
    // Repeats only the thread check; failures add up over the repeats.
    for (int i = 0; i < repeats; ++i)
        checkParameterThreads();
    return failed;
}

//==============================================================================
void VeltranePluginValidator::expect (bool condition, const juce::String& check, const juce::String& detail)
{
    // Every expectation prints a line either way, flushed at once so the lines written before a
    // crash are kept.
    if (condition)
    {
        ++passed;
        std::printf ("%sok: %s\n", prefix.toRawUTF8(), check.toRawUTF8());
    }
    else
    {
        ++failed;
        std::printf ("%sFAILED: %s%s%s\n", prefix.toRawUTF8(), check.toRawUTF8(), detail.isEmpty() ? "" : ": ", detail.toRawUTF8());
    }
    std::fflush (stdout);
}

void VeltranePluginValidator::pumpMessages (int milliseconds)
{
    // Runs the message loop on the calling thread for the given time, delivering what the plug-in
    // or the host wrapper posted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

std::unique_ptr<juce::AudioPluginInstance> VeltranePluginValidator::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    // A failure counts as one failed expectation each time; callers skip their check when they get
    // null.
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        expect (false, "instantiate at " + juce::String (sampleRate) + " Hz", error);
        return nullptr;
    }
    // Turns on every bus, the key input included, so instances report extra input channels;
    // processBlocks sizes its buffer for them.
    instance->enableAllBuses();
    return instance;
}

juce::AudioProcessorParameter* VeltranePluginValidator::findHosted (juce::AudioPluginInstance& instance,
    const VeltraneParameterReference::Parameter& parameter) const
{
    // Matched by displayed name, the first with an equal name.
    for (auto* hosted : instance.getParameters())
        if (hosted->getName (1024) == parameter.name)
            return hosted;
    return nullptr;
}

void VeltranePluginValidator::setPlain (juce::AudioPluginInstance& instance, const juce::String& identifier, float value)
{
    // Does nothing when the identifier is not in the table or no hosted parameter has its name;
    // the calling check then sees the effect missing and reports it there. For a number, setPlain
    // (instance, "threshold", -30.0f) sets whatever getValueForText ("-30") returns.
    const auto* parameter = reference.find (identifier);
    auto* hosted = parameter != nullptr ? findHosted (instance, *parameter) : nullptr;
    if (hosted == nullptr)
        return;

    // Choices and switches: their first entry is at 0, their last at 1, in either format. Numbers go
    // through the plug-in's own text conversion, so the value is the one the plug-in would snap to.
    if (parameter->kind != "float")
        hosted->setValueNotifyingHost (value > 0.5f ? 1.0f : 0.0f);
    else
        hosted->setValueNotifyingHost (hosted->getValueForText (juce::String (value)));
}

void VeltranePluginValidator::automateRandomly (juce::AudioPluginInstance& instance, float probability)
{
    // Each parameter is changed with the given probability; a changed one goes to 0 with chance
    // 0.15, to 1 with chance 0.15, and elsewhere uniformly, so the range's ends come up often.
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* hosted : instance.getParameters())
    {
        // With probability 0.2 per block, about one parameter in five changes each block.
        if (unit (random) >= probability)
            continue;
        const float choice = unit (random);
        const float value = choice < 0.15f ? 0.0f : choice < 0.3f ? 1.0f
                                                                  : unit (random);
        hosted->setValueNotifyingHost (value);
    }
}

juce::String VeltranePluginValidator::processBlocks (juce::AudioPluginInstance& instance,
    int blockSize,
    int numBlocks,
    float amplitude,
    bool automate)
{
    // As many channels as the larger of inputs and outputs, at least 2, since processBlock works
    // in place on one buffer.
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    // Keeps the allocation between calls; every sample is overwritten below, so the old contents
    // do not matter.
    scratch.setSize (juce::jmax (channels, 2), blockSize, false, false, true);
    std::uniform_real_distribution<float> noise (-amplitude, amplitude);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        if (automate)
            automateRandomly (instance, 0.2f);

        for (int channel = 0; channel < scratch.getNumChannels(); ++channel)
        {
            auto* data = scratch.getWritePointer (channel);
            // Every channel, the key included, gets independent noise; an amplitude of 0 writes
            // exact silence.
            for (int i = 0; i < blockSize; ++i)
                data[i] = amplitude > 0.0f ? noise (random) : 0.0f;
        }
        midi.clear();
        instance.processBlock (scratch, midi);

        // Stops at the first block with a bad output sample and names the block and its size.
        if (auto bad = findBadSample (scratch, instance.getTotalNumOutputChannels()); bad.isNotEmpty())
            return "block " + juce::String (block) + " of " + juce::String (blockSize) + " samples: " + bad;
    }
    return {};
}

//==============================================================================
void VeltranePluginValidator::checkInstantiation()
{
    // Five create, check, process and destroy cycles at 48 kHz; a later problem overwrites an
    // earlier one, so only the last found is reported.
    bool allCreated = true;
    juce::String problem;
    for (int round = 0; round < 5; ++round)
    {
        // A null instance ends the loop; createInstance has already counted that failure.
        auto instance = createInstance (48000.0, 512);
        if (instance == nullptr)
        {
            allCreated = false;
            break;
        }
        if (instance->getName() != reference.pluginName)
            problem = "name is '" + instance->getName() + "'";
        if (instance->getMainBusNumInputChannels() != 2 || instance->getMainBusNumOutputChannels() != 2)
            problem = "main channels " + juce::String (instance->getMainBusNumInputChannels()) + " in, "
                      + juce::String (instance->getMainBusNumOutputChannels()) + " out";
        instance->prepareToPlay (48000.0, 512);
        if (auto bad = processBlocks (*instance, 512, 8, 0.5f, false); bad.isNotEmpty())
            problem = bad;
        instance->releaseResources();
        instance.reset();
        // Gives messages left by the destroyed instance a chance to run before the next one is
        // made.
        pumpMessages (20);
    }
    expect (allCreated && problem.isEmpty(), "instantiation, processing and release, five times in a row", problem);

    // Two instances at different rates and block sizes processed in turn, so neither may rely on
    // state the other changed.
    auto first = createInstance (44100.0, 256);
    auto second = createInstance (96000.0, 64);
    bool bothWork = first != nullptr && second != nullptr;
    if (bothWork)
    {
        first->prepareToPlay (44100.0, 256);
        second->prepareToPlay (96000.0, 64);
        // One 256-sample block of the first, then four 64-sample blocks of the second, eight
        // times, until a problem appears.
        for (int i = 0; i < 8 && problem.isEmpty(); ++i)
        {
            problem = processBlocks (*first, 256, 1, 0.5f, false);
            if (problem.isEmpty())
                problem = processBlocks (*second, 64, 4, 0.5f, false);
        }
        // Destroying the second while the first is prepared, then processing the first again,
        // shows that one instance's release does not disturb the other.
        second->releaseResources();
        second.reset();
        if (problem.isEmpty())
            problem = processBlocks (*first, 256, 4, 0.5f, false);
        first->releaseResources();
    }
    expect (bothWork && problem.isEmpty(), "two instances at once at different rates, one released before the other", problem);
}

void VeltranePluginValidator::checkLayouts()
{
    // LV2 fixes the ports in the plug-in's description; VST3 hosts ask for the layout they want.
    if (description.pluginFormatName != "VST3")
        return;

    auto instance = createInstance (48000.0, 256);
    if (instance == nullptr)
        return;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Main input as given, every further input bus disabled, one output bus; the instance is
    // captured so the bus count is its current one.
    const auto layout = [&instance] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        // The key input (and any other the host found) off.
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (in);
        for (int bus = 1; bus < instance->getBusCount (true); ++bus)
            result.inputBuses.add (juce::AudioChannelSet::disabled());
        result.outputBuses.add (out);
        return result;
    };

    struct Case
    {
        juce::AudioChannelSet in, out;
        bool supported;
        const char* name;
    };
    // Equal main layouts must be accepted, mixed ones refused.
    const Case cases[] = { { stereo, stereo, true, "stereo in, stereo out" },
        { mono, mono, true, "mono in, mono out" },
        { mono, stereo, false, "mono in, stereo out" },
        { stereo, mono, false, "stereo in, mono out" } };

    for (const auto& c : cases)
    {
        const bool supported = instance->checkBusesLayoutSupported (layout (c.in, c.out));
        expect (supported == c.supported,
            juce::String ("layout ") + c.name + (c.supported ? " accepted" : " refused"),
            supported ? "accepted" : "refused");
    }

    // Mono processing, then back to stereo.
    juce::String problem;
    // Mono first, then stereo; stops at the first layout the host cannot set or that fails.
    for (const auto& set : { mono, stereo })
    {
        if (! instance->setBusesLayout (layout (set, set)))
        {
            problem = "the host could not set " + set.getDescription();
            break;
        }
        instance->prepareToPlay (48000.0, 256);
        // 40 blocks of full-scale noise per layout, each within its own prepare and release.
        problem = processBlocks (*instance, 256, 40, 1.0f, false);
        instance->releaseResources();
        // The output count must follow the layout just set: 1 after mono, 2 after stereo.
        if (problem.isEmpty() && instance->getTotalNumOutputChannels() != set.size())
            problem = juce::String (instance->getTotalNumOutputChannels()) + " output channels after setting " + set.getDescription();
        if (problem.isNotEmpty())
            break;
    }
    expect (problem.isEmpty(), "processing in mono, then in stereo again", problem);
}

void VeltranePluginValidator::checkParameters()
{
    auto instance = createInstance (48000.0, 512);
    if (instance == nullptr)
        return;

    const bool isVst3 = description.pluginFormatName == "VST3";
    // A reference into the instance's list, valid while the instance lives.
    const auto& hostedList = instance->getParameters();

    // Every hosted parameter is one of the processor's, or the host's own bypass switch.
    juce::StringArray unexpected;
    for (auto* hosted : hostedList)
    {
        const bool known = std::any_of (reference.parameters.begin(), reference.parameters.end(), [&] (const auto& p)
            { return p.name == hosted->getName (1024); });
        // The host's bypass switch is the one parameter allowed outside the table.
        if (! known && hosted != instance->getBypassParameter())
            unexpected.add (hosted->getName (1024));
    }
    expect (unexpected.isEmpty(), "no parameters besides the processor's and the host's bypass", unexpected.joinIntoString (", "));

    if (isVst3)
    {
        // VST3 hosts address parameters by index: the processor's order must hold.
        juce::String orderProblem;
        // An index past the hosted count counts as out of order, as does a different name at that
        // index; every wrong one is listed.
        for (const auto& p : reference.parameters)
            if (p.index >= hostedList.size() || hostedList[p.index]->getName (1024) != p.name)
                orderProblem << p.name << " is not at index " << p.index << "; ";
        expect (orderProblem.isEmpty(), "parameters in the processor's order", orderProblem);
    }

    for (const auto& p : reference.parameters)
    {
        auto* hosted = findHosted (*instance, p);
        if (hosted == nullptr)
        {
            expect (false, "parameter '" + p.name + "' present");
            continue;
        }

        juce::StringArray problems;
        if (hosted->isAutomatable() != p.automatable)
            problems.add ("automatable differs");

        const float span = std::abs (p.end - p.start);
        // VST3 texts are rounded to the parameter's grid, so half an interval is allowed, plus a
        // millionth of the span; otherwise a hundred-thousandth of the span. For a span of 60 with
        // interval 0.1: VST3 0.05006, else 0.0006.
        const float tolerance = isVst3 ? p.interval * 0.5f + span * 1.0e-6f : span * 1.0e-5f;
        // The texts a host shows at the normalised ends and at the default.
        const auto startText = hosted->getText (0.0f, 1024);
        const auto endText = hosted->getText (1.0f, 1024);
        const auto defaultText = hosted->getText (hosted->getDefaultValue(), 1024);

        if (p.isFloat())
        {
            if (! numbersMatch (startText, p.start, tolerance))
                problems.add ("range starts at '" + startText + "', declared " + juce::String (p.start));
            if (! numbersMatch (endText, p.end, tolerance))
                problems.add ("range ends at '" + endText + "', declared " + juce::String (p.end));
            if (! numbersMatch (defaultText, p.defaultValue, tolerance))
                problems.add ("default is '" + defaultText + "', declared " + juce::String (p.defaultValue));
            if (hosted->isDiscrete())
                problems.add ("a continuous parameter is reported as discrete");
        }
        else
        {
            // VST3 hosts show the plug-in's own choice texts; LV2 hosts know a choice by its integer
            // range (index 0 or 1) and a switch by its boolean type, shown as "Off" and "On".
            if (isVst3 || p.kind == "bool")
            {
                // (VST3 choices and switches have no unit, so their texts are the plug-in's own.)
                if (startText != p.startText || endText != p.endText)
                    problems.add ("choices '" + startText + "'/'" + endText + "', declared '" + p.startText + "'/'" + p.endText + "'");
                if (defaultText != p.defaultText)
                    problems.add ("default is '" + defaultText + "', declared '" + p.defaultText + "'");
            }
            else
            {
                if (! numbersMatch (startText, p.start, 0.0f) || ! numbersMatch (endText, p.end, 0.0f))
                    problems.add ("choice indices '" + startText + "' to '" + endText + "', declared " + juce::String (p.start) + " to "
                                  + juce::String (p.end));
                if (! numbersMatch (defaultText, p.defaultValue, 0.0f))
                    problems.add ("default index is '" + defaultText + "', declared " + juce::String (p.defaultValue));
            }
            // Every non-number parameter must be discrete with exactly two steps, in both formats.
            if (! hosted->isDiscrete() || hosted->getNumSteps() != 2)
                problems.add ("not a two-step discrete parameter (" + juce::String (hosted->getNumSteps()) + " steps)");
            if (! isVst3 && hosted->isBoolean() != (p.kind == "bool"))
                problems.add ("switch flag differs");
        }

        if (isVst3)
        {
            // VST3 carries the plug-in's own normalisation, texts and unit label unchanged.
            if (std::abs (hosted->getDefaultValue() - p.defaultNormalised) > 1.0e-6f)
                problems.add ("normalised default " + juce::String (hosted->getDefaultValue()) + ", declared "
                              + juce::String (p.defaultNormalised));
            // With a unit such as "dB" the host shows "-12.0 dB"; an empty unit leaves the
            // plug-in's text as it is.
            const auto declaredStart = withUnit (p.startText, p.label);
            const auto declaredEnd = withUnit (p.endText, p.label);
            const auto declaredDefault = withUnit (p.defaultText, p.label);
            if (startText != declaredStart || endText != declaredEnd || defaultText != declaredDefault)
                problems.add ("texts '" + startText + "', '" + endText + "', '" + defaultText + "', declared '" + declaredStart
                              + "', '" + declaredEnd + "', '" + declaredDefault + "'");
            if (hosted->getLabel() != p.label)
                problems.add ("unit '" + hosted->getLabel() + "', declared '" + p.label + "'");
        }

        // A fresh instance's current value must equal its own default within 1e-5.
        if (std::abs (hosted->getValue() - hosted->getDefaultValue()) > 1.0e-5f)
            problems.add ("a fresh instance is not at the default (" + hosted->getText (hosted->getValue(), 1024) + ")");

        expect (problems.isEmpty(), "parameter '" + p.name + "' name, range and default", problems.joinIntoString ("; "));
    }
}

void VeltranePluginValidator::checkProcessing()
{
    // One instance per rate, prepared again for each block size; a rate whose instance fails is
    // skipped.
    for (const double rate : allRates)
    {
        auto instance = createInstance (rate, 512);
        if (instance == nullptr)
            continue;

        for (const int blockSize : allBlockSizes)
        {
            instance->prepareToPlay (rate, blockSize);
            // About a tenth of a second each of full-scale noise, silence and noise at -200 dB, the
            // last two being where recursive filters and envelopes drift into denormal numbers.
            const int blocks = juce::jmax (1, (int) (rate * 0.1) / blockSize);
            // About 0.1 s per signal: 48000 × 0.1 = 4800 samples, 9 blocks of 512 or 4800 of 1; at
            // 44100 Hz with 512, 8 blocks; always at least one.
            auto problem = processBlocks (*instance, blockSize, blocks, 1.0f, false);
            if (problem.isEmpty())
                problem = processBlocks (*instance, blockSize, blocks, 0.0f, false);
            // 1.0e-10 is -200 dBFS.
            if (problem.isEmpty())
                problem = processBlocks (*instance, blockSize, blocks, 1.0e-10f, false);
            instance->releaseResources();
            expect (problem.isEmpty(),
                "noise, silence and quiet noise at " + juce::String (rate) + " Hz in blocks of " + juce::String (blockSize),
                problem);
        }

        // Blocks longer than the host announced: a host bug, but one that must not crash. VST3 forbids
        // them outright (maxSamplesPerBlock), and the framework's VST3 wrapper copies the input into
        // buffers of the announced size before the processor sees it, so there it cannot be checked.
        if (description.pluginFormatName == "VST3")
        {
            if (rate == allRates[0])
                std::printf ("%snot checked: blocks longer than prepared (VST3 forbids them, and the framework's VST3 wrapper "
                             "copies each block into buffers of the prepared length)\n",
                    prefix.toRawUTF8());
            continue;
        }
        // Prepared for 64, then 64, 1000 and 64 again; processBlocks resizes its buffer to 1000,
        // so the processor really gets longer blocks, and the last step shows it recovers.
        instance->prepareToPlay (rate, 64);
        auto problem = processBlocks (*instance, 64, 4, 0.5f, false);
        if (problem.isEmpty())
            problem = processBlocks (*instance, 1000, 4, 1.0f, false);
        if (problem.isEmpty())
            problem = processBlocks (*instance, 64, 4, 0.5f, false);
        instance->releaseResources();
        expect (problem.isEmpty(), "blocks of 1000 after preparing for 64 at " + juce::String (rate) + " Hz", problem);
    }
}

void VeltranePluginValidator::checkAutomation()
{
    // One new instance per block size; a failed creation ends the whole check.
    for (const int blockSize : { 1, 64, 512 })
    {
        auto instance = createInstance (48000.0, blockSize);
        if (instance == nullptr)
            return;
        instance->prepareToPlay (48000.0, blockSize);
        // One second at 48 kHz: 48000 one-sample blocks, 750 of 64, 93 of 512.
        const int blocks = juce::jmax (1, 48000 / blockSize);
        auto problem = processBlocks (*instance, blockSize, blocks, 1.0f, true);
        // A quarter of that again in silence with automation still running, where changing
        // settings may leave decaying state.
        if (problem.isEmpty())
            problem = processBlocks (*instance, blockSize, blocks / 4, 0.0f, true);
        instance->releaseResources();
        expect (problem.isEmpty(),
            "random automation of every parameter, one second in blocks of " + juce::String (blockSize),
            problem);
    }
}

void VeltranePluginValidator::checkParameterThreads()
{
    // Strict validators set parameters from several threads while audio runs, then delete the
    // instance straight away: whatever the plug-in leaves queued for the message thread then meets
    // a host that is tearing the instance down.
    constexpr int rounds = 6;
    // The loop stops at the first round with a problem.
    constexpr int setterThreads = 3;
    juce::String problem;
    for (int round = 0; round < rounds && problem.isEmpty(); ++round)
    {
        auto instance = createInstance (48000.0, 256);
        if (instance == nullptr)
            return;
        instance->prepareToPlay (48000.0, 256);

        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        juce::String audioProblem;
        // The audio thread writes audioProblem and blocks only; the main thread reads them after
        // join(), which makes the writes visible.
        std::thread audio ([&]
            {
                // Seeded by the round so that a failing round's noise can be repeated.
                std::mt19937 audioRandom { (unsigned) round };
                std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                while (running.load())
                {
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < 256; ++i)
                            buffer.setSample (channel, i, noise (audioRandom));
                    midi.clear();
                    instance->processBlock (buffer, midi);
                    // Only the first bad sample of the round is kept.
                    if (audioProblem.isEmpty())
                        audioProblem = findBadSample (buffer, 2);
                    ++blocks;
                } });

        std::atomic<int> finishedSetters { 0 };
        std::vector<std::thread> setters;
        for (int t = 0; t < setterThreads; ++t)
            setters.emplace_back ([&, t]
                {
                    // A distinct seed per thread and round; the setters wait for the first
                    // processed block, so their changes always overlap processing.
                    std::mt19937 setterRandom { (unsigned) (round * setterThreads + t + 1) };
                    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                    auto& parameters = instance->getParameters();
                    while (blocks.load() == 0)
                        std::this_thread::yield();
                    for (int i = 0; i < 4000; ++i)
                    {
                        // The modulo keeps the index below the count should the product round up
                        // to it.
                        auto* parameter = parameters[(int) (unit (setterRandom) * (float) parameters.size()) % parameters.size()];
                        parameter->setValueNotifyingHost (unit (setterRandom));
                        if (i % 64 == 0)
                            std::this_thread::yield();
                    }
                    ++finishedSetters; });

        // The message thread keeps running, as a host's does, while the threads work.
        while (finishedSetters.load() < setterThreads)
            pumpMessages (5);
        // Audio keeps running until every setter has been joined, so all 12000 changes of a round
        // meet running audio.
        for (auto& setter : setters)
            setter.join();
        // The audio thread ends after its current block.
        running = false;
        audio.join();

        // A moment later, as a host goes on to its next step, the instance is deleted from a message
        // (validators run their tests on the message thread), with whatever the plug-in has queued
        // for its message thread at that moment still undelivered.
        pumpMessages (60);
        // The deletion runs on the message thread, as in a host; the lambda captures the instance
        // by reference, so it must run while this round's locals exist.
        std::atomic<bool> deleted { false };
        juce::MessageManager::callAsync ([&]
            {
                instance->releaseResources();
                instance.reset();
                deleted = true; });
        // Up to 400 × 5 ms = 2 s for the deletion to run, then 50 ms more for whatever the
        // deletion itself queued.
        for (int wait = 0; wait < 400 && ! deleted.load(); ++wait)
            pumpMessages (5);
        pumpMessages (50);
        // The first of these in order is reported: deletion never ran, then a bad sample, then no
        // processed block.
        if (! deleted.load())
        {
            instance.reset();
            problem = "round " + juce::String (round + 1) + ": the message thread never ran the deletion";
        }
        else if (audioProblem.isNotEmpty())
            problem = "round " + juce::String (round + 1) + ": " + audioProblem;
        else if (blocks.load() == 0)
            problem = "round " + juce::String (round + 1) + ": no block was processed";
    }
    expect (problem.isEmpty(),
        "parameters set from " + juce::String (setterThreads) + " threads while processing, then the instance deleted, "
            + juce::String (rounds) + " times",
        problem);
}

void VeltranePluginValidator::checkLatency()
{
    struct Step
    {
        float lookahead;
        bool clip;
    };
    // The sequence ends where it began (0 ms, clip on), so returning to earlier settings is
    // checked too.
    constexpr Step steps[] = { { 0.0f, true }, { 10.0f, true }, { 10.0f, false }, { 20.0f, true }, { 2.5f, false }, { 0.0f, true } };

    for (const double rate : { 48000.0, 96000.0 })
    {
        // A failed creation ends the check, skipping the remaining rate.
        auto instance = createInstance (rate, 256);
        if (instance == nullptr)
            return;
        instance->prepareToPlay (rate, 256);

        for (const auto& step : steps)
        {
            // Look-ahead as plain milliseconds, clip as 0 or 1; setPlain turns them into
            // normalised values.
            setPlain (*instance, "lookahead", step.lookahead);
            setPlain (*instance, "clip", step.clip ? 1.0f : 0.0f);
            // -1 when the table has no row for these settings, which always fails the expectation
            // below.
            const int expected = reference.latencyFor (rate, step.lookahead, step.clip);

            // The host learns of a change after the next block; VST3 hosts through the message thread.
            int reported = -1;
            // Up to 100 tries of one block plus 20 ms of messages (about 2 s), stopping once the
            // host reports the expected value.
            for (int attempt = 0; attempt < 100 && reported != expected; ++attempt)
            {
                processBlocks (*instance, 256, 1, 0.5f, false);
                pumpMessages (20);
                reported = instance->getLatencySamples();
            }
            // The message shows the last value the host reported, or -1 when no try was made.
            expect (expected >= 0 && reported == expected,
                "latency at " + juce::String (rate) + " Hz with look-ahead " + juce::String (step.lookahead) + " ms, soft clip "
                    + (step.clip ? "on" : "off") + " is " + juce::String (expected),
                "host sees " + juce::String (reported));
        }
        instance->releaseResources();
    }
}

void VeltranePluginValidator::checkState()
{
    auto original = createInstance (48000.0, 512);
    auto restored = createInstance (48000.0, 512);
    if (original == nullptr || restored == nullptr)
        return;

    original->prepareToPlay (48000.0, 512);
    restored->prepareToPlay (48000.0, 512);

    // Every parameter away from its default, on a value of its own grid (which the plug-in would snap to).
    for (const auto& p : reference.parameters)
    {
        // A switch or choice is set to the end away from its default: a default above 0.5 gives 0,
        // otherwise 1.
        float value = p.defaultValue > 0.5f ? 0.0f : 1.0f;
        if (p.isFloat())
        {
            // Whole grid steps across the range, or 1000 when there is no interval; for start 0,
            // end 10, interval 0.5: 20 steps.
            const int steps = p.interval > 0.0f ? (int) std::floor ((p.end - p.start) / p.interval) : 1000;
            // A step from 1 to steps − 1, so the value is inside the range and not at its start:
            // 0.5 to 9.5 in that example. With fewer than 2 steps the distribution is fixed at 1.
            std::uniform_int_distribution<int> step (1, juce::jmax (1, steps - 1));
            value = p.start + (float) step (random) * (p.interval > 0.0f ? p.interval : (p.end - p.start) / 1000.0f);
        }
        setPlain (*original, p.identifier, value);
    }
    // Processing and message pumping let the changes reach the processor's state before it is
    // saved.
    processBlocks (*original, 512, 4, 0.5f, false);
    pumpMessages (100);

    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    expect (saved.getSize() > 0, "state saved", "empty state");

    // The second instance starts from its defaults, so every restored value must come from the
    // saved bytes.
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    processBlocks (*restored, 512, 4, 0.5f, false);
    pumpMessages (100);

    juce::StringArray differing;
    for (const auto& p : reference.parameters)
    {
        auto* a = findHosted (*original, p);
        auto* b = findHosted (*restored, p);
        // Compared as normalised values within 1e-5; a parameter missing on either side is not
        // compared.
        if (a != nullptr && b != nullptr && std::abs (a->getValue() - b->getValue()) > 1.0e-5f)
            differing.add (p.name + " " + a->getText (a->getValue(), 64) + " became " + b->getText (b->getValue(), 64));
    }
    expect (differing.isEmpty(), "restored parameters equal the saved ones", differing.joinIntoString ("; "));

    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    // Byte-for-byte equality of the two saved states, so nothing in the state may depend on the
    // instance.
    expect (savedAgain == saved,
        "state saved, restored into a fresh instance and saved again is byte-identical",
        juce::String ((int) saved.getSize()) + " bytes became " + juce::String ((int) savedAgain.getSize()) + " bytes");

    original->releaseResources();
    restored->releaseResources();
}

void VeltranePluginValidator::checkEditor()
{
    auto instance = createInstance (48000.0, 256);
    if (instance == nullptr)
        return;

    // Reported, but the rounds below still run either way.
    expect (instance->hasEditor(), "has an editor");
    instance->prepareToPlay (48000.0, 256);

    // An audio thread processes noise in real time and automates parameters while the editor comes and goes.
    std::atomic<bool> running { true };
    juce::String audioProblem;
    // Meanwhile an audio thread processes noise and changes a random parameter every eighth block.
    std::thread audio ([&]
        {
            std::mt19937 audioRandom { 7u };
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            auto& parameters = instance->getParameters();
            // The loop ends only when running is cleared after the last editor round.
            for (int block = 0; running.load(); ++block)
            {
                if (block % 8 == 0 && ! parameters.isEmpty())
                    parameters[(int) (unit (audioRandom) * (float) parameters.size()) % parameters.size()]->setValueNotifyingHost (
                        unit (audioRandom));
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (channel, i, unit (audioRandom) - 0.5f);
                midi.clear();
                instance->processBlock (buffer, midi);
                if (audioProblem.isEmpty())
                    audioProblem = findBadSample (buffer, 2);
                // 5 ms per 256-sample block, close to the 5.3 ms of real time at 48 kHz.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            } });

    for (int round = 0; round < 3; ++round)
    {
        // The caller owns the editor; it is deleted at the end of each round, so every round opens
        // a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor == nullptr)
        {
            expect (false, "editor opens", "createEditorIfNeeded returned nothing");
            break;
        }

        juce::DocumentWindow window ("Veltrane validator", juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setUsingNativeTitleBar (false);
        // The window does not own the editor and resizes to fit it.
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        // 1.5 s of messages so the window can appear and the editor lay itself out and paint.
        pumpMessages (1500);

        const bool shown = editor->getWidth() > 0 && editor->getHeight() > 0 && editor->isShowing();
        expect (shown,
            "editor open " + juce::String (round + 1) + " of 3 while audio runs",
            juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));

        // The window lets go of the editor and hides before the editor is deleted, so it never
        // refers to a deleted component.
        window.clearContentComponent();
        window.setVisible (false);
        editor.reset();
        pumpMessages (300);
    }

    // Set only after all three rounds, so audio runs through every open and close.
    running = false;
    audio.join();
    expect (audioProblem.isEmpty(), "audio processed while the editor opened and closed", audioProblem);
    instance->releaseResources();
}

#pragma GCC diagnostic push
// The SDK's interfaces have no virtual destructors: objects are released through release().
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
namespace
{
/** A host's component handler that notes the restarts a controller asks for, and whether the host
    was inside its own call to setComponentState at the time. Lives on the stack: no reference counting. */
class RecordingHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    // Answers only FUnknown and IComponentHandler; any other request gets kNoInterface with the
    // pointer cleared.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override
    {
        if (std::memcmp (wanted, Steinberg::FUnknown::iid, sizeof (Steinberg::TUID)) == 0
            || std::memcmp (wanted, Steinberg::Vst::IComponentHandler::iid, sizeof (Steinberg::TUID)) == 0)
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // A fixed count of 1, and release() never deletes, as the object lives on the stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        // Restarts asked for outside the marked call are ignored; those inside are kept as hex
        // flags.
        if (insideSetComponentState)
            restartsInside.add (juce::String::toHexString (flags));
        return Steinberg::kResultOk;
    }

    bool insideSetComponentState = false;
    juce::StringArray restartsInside;
};
} // namespace
#pragma GCC diagnostic pop

void VeltranePluginValidator::checkVst3Controller()
{
    using namespace Steinberg;

    // The module is loaded directly, with the component and controller not connected to each
    // other; an empty error means it loaded.
    VeltraneVst3Module module (juce::File (description.fileOrIdentifier));
    expect (module.error.isEmpty(), "the module loads without the framework's hosting, component and controller connected", module.error);
    if (module.error.isNotEmpty())
        return;

    auto& controller = *module.controller;
    // The controller's text for a normalised value, or "(no text)" when it refuses.
    const auto textOf = [&] (Vst::ParamID id, double value)
    {
        Vst::String128 text {};
        return controller.getParamStringByValue (id, value, text) == kResultOk ? fromString128 (text) : juce::String ("(no text)");
    };

    for (const auto& p : reference.parameters)
    {
        Vst::ParameterInfo info {};
        bool found = false;
        // Found by title; the loop stops at the first match, leaving info describing it.
        for (int32 i = 0; i < controller.getParameterCount() && ! found; ++i)
            found = controller.getParameterInfo (i, info) == kResultOk && fromString128 (info.title) == p.name;
        if (! found)
        {
            expect (false, "controller describes '" + p.name + "'");
            continue;
        }

        juce::StringArray problems;
        const bool listed = (info.flags & Vst::ParameterInfo::kIsList) != 0;
        const auto startText = textOf (info.id, 0.0), endText = textOf (info.id, 1.0);
        const auto defaultText = textOf (info.id, info.defaultNormalizedValue);
        if (p.isFloat())
        {
            // A continuous parameter must have stepCount 0 and not be a list.
            if (info.stepCount != 0 || listed)
                problems.add ("continuous, yet " + juce::String (info.stepCount) + " steps" + (listed ? ", a list" : ""));
            if (fromString128 (info.units) != p.label)
                problems.add ("unit '" + fromString128 (info.units) + "', declared '" + p.label + "'");
            if (defaultText != withUnit (p.defaultText, p.label))
                problems.add ("default text '" + defaultText + "', declared '" + withUnit (p.defaultText, p.label) + "'");

            // A host that types the shown text back in gets the same value.
            Vst::String128 typed {};
            // Copied with the byte size of String128, so text longer than it is cut off.
            juce::String (defaultText).copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (typed), sizeof (typed));
            Vst::ParamValue parsed = -1.0;
            // The parsed value must be within 1e-4 of the normalised default; parsed stays -1 when
            // parsing fails.
            if (controller.getParamValueByString (info.id, typed, parsed) != kResultOk || std::abs (parsed - info.defaultNormalizedValue) > 1.0e-4)
                problems.add ("'" + defaultText + "' reads back as " + juce::String (parsed));
        }
        else
        {
            // A choice is a list of its texts; a switch stays a toggle (one step, not a list).
            if (info.stepCount != 1)
                problems.add (juce::String (info.stepCount) + " steps");
            if (listed != (p.kind == "choice"))
                problems.add (listed ? "a switch flagged as a list" : "a choice not flagged as a list");
            if (startText != p.startText || endText != p.endText)
                problems.add ("texts '" + startText + "'/'" + endText + "', declared '" + p.startText + "'/'" + p.endText + "'");

            // A value between the steps reads back as the step the plug-in acts on.
            for (const double requested : { 0.804, 0.2, 0.51 })
            {
                // 0.804 and 0.51 must read back as exactly 1, and 0.2 as 0.
                controller.setParamNormalized (info.id, requested);
                const auto readBack = controller.getParamNormalized (info.id);
                const double step = requested >= 0.5 ? 1.0 : 0.0;
                if (readBack != step)
                    problems.add ("set to " + juce::String (requested) + ", reads back " + juce::String (readBack));
            }
            // Back to the default, so later uses of the controller start from there.
            controller.setParamNormalized (info.id, info.defaultNormalizedValue);
        }
        expect (problems.isEmpty(), "controller describes '" + p.name + "' to hosts as a " + p.kind, problems.joinIntoString ("; "));
    }

    // A host restoring the controller's state (loading a preset) is not called back to restart from
    // inside that call: Ardour 7.3 waits forever there for a lock its own thread holds.
    RecordingHandler handler;
    // The handler is connected only for the one marked call.
    controller.setComponentHandler (&handler);
    handler.insideSetComponentState = true;
    // Called with no stream: only what the controller does inside the call is checked, not its
    // result.
    controller.setComponentState (nullptr);
    handler.insideSetComponentState = false;
    // Disconnected before the handler leaves scope.
    controller.setComponentHandler (nullptr);
    expect (handler.restartsInside.isEmpty(),
        "setComponentState does not call the host's restartComponent back from inside it",
        "restart flags 0x" + handler.restartsInside.joinIntoString (", 0x"));
}

void VeltranePluginValidator::checkVst3Presets()
{
    using namespace Steinberg;

    // Only the folder itself, not subfolders.
    const auto files = vst3PresetsFolder.findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    expect (! files.isEmpty(), "the VST3 presets folder holds presets", vst3PresetsFolder.getFullPathName());

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = (juce::int64) bytes.getSize();

        // Header: "VST3", version, class ID (32 ASCII characters), offset of the chunk list.
        const auto readInt64 = [&] (juce::int64 at) { return at + 8 <= size ? (juce::int64) juce::ByteOrder::littleEndianInt64 (data + at) : (juce::int64) -1; };
        juce::String problem;
        juce::MemoryBlock componentState;
        // 48 bytes is the header: 4 for "VST3", 4 version, 32 class ID, 8 list offset.
        if (size < 48 || std::memcmp (data, "VST3", 4) != 0)
            problem = "no VST3 preset header";
        else
        {
            // readInt64 gives -1 when fewer than 8 bytes remain at the offset.
            const auto listAt = readInt64 (40);
            // -1, so no entry is read, when the list offset is inside the header, past the file's
            // end, or lacks "List".
            const auto count = listAt >= 48 && listAt + 8 <= size && std::memcmp (data + listAt, "List", 4) == 0
                                   ? (int) juce::ByteOrder::littleEndianInt (data + listAt + 4)
                                   : -1;
            // Each entry is 20 bytes: a 4-byte id, an 8-byte offset and an 8-byte length; reading
            // stops at the count or at the file's end.
            for (int i = 0; i < count && listAt + 8 + (i + 1) * 20 <= size; ++i)
            {
                const auto* entry = data + listAt + 8 + i * 20;
                const auto offset = readInt64 (listAt + 8 + i * 20 + 4), length = readInt64 (listAt + 8 + i * 20 + 12);
                // A "Comp" chunk counts only when it lies between the header and the list; with
                // several, the last wins.
                if (std::memcmp (entry, "Comp", 4) == 0 && offset >= 48 && length > 0 && offset + length <= listAt)
                    componentState.replaceAll (data + offset, (size_t) length);
            }
            if (componentState.isEmpty())
                problem = "no component state in the chunk list";
        }

        // A fresh module for each preset, so no state carries over between presets.
        VeltraneVst3Module module (juce::File (description.fileOrIdentifier));
        if (problem.isEmpty() && module.error.isEmpty())
        {
            Vst::IComponent& component = *module.component;
            MemoryStream in (componentState.getData(), (TSize) componentState.getSize());
            MemoryStream out;
            // The stream is rewound so the controller reads the same bytes from their start.
            if (component.setState (&in) != kResultOk)
                problem = "the component refuses the state";
            else if (in.seek (0, IBStream::kIBSeekSet, nullptr) != kResultOk || module.controller->setComponentState (&in) != kResultOk)
                problem = "the controller refuses the state";
            // The state it gives back starts with the preset's (the framework's wrapper appends data
            // of its own, such as the bypass state).
            else if (component.getState (&out) != kResultOk || out.getSize() < (TSize) componentState.getSize()
                     || std::memcmp (out.getData(), componentState.getData(), componentState.getSize()) != 0)
                problem = "the component gives another state back";
        }
        // The module's load error, if any, follows the problem in the message.
        expect (problem.isEmpty() && module.error.isEmpty(), "VST3 preset '" + name + "' loads as the plug-in's own state", problem + module.error);
    }
}

void VeltranePluginValidator::checkVst3SidechainBus()
{
    using namespace Steinberg;

    VeltraneVst3Module module (juce::File (description.fileOrIdentifier));
    if (module.error.isNotEmpty())
        return; // checkVst3Controller reported it

    auto& component = *module.component;
    juce::StringArray problems;
    // Exactly two audio inputs and one output are expected.
    const auto inputs = component.getBusCount (Vst::kAudio, Vst::kInput);
    const auto outputs = component.getBusCount (Vst::kAudio, Vst::kOutput);
    if (inputs != 2 || outputs != 1)
        problems.add (juce::String (inputs) + " audio inputs and " + juce::String (outputs) + " outputs, expected 2 and 1");

    Vst::BusInfo main {}, key {};
    // The first input must be the main one, active by default.
    if (component.getBusInfo (Vst::kAudio, Vst::kInput, 0, main) != kResultOk || main.busType != Vst::kMain
        || (main.flags & Vst::BusInfo::kDefaultActive) == 0)
        problems.add ("the first input is not a main input active by default");
    if (component.getBusInfo (Vst::kAudio, Vst::kInput, 1, key) != kResultOk)
    {
        problems.add ("no second input described");
    }
    else
    {
        if (fromString128 (key.name) != "Sidechain")
            problems.add ("the second input is named '" + fromString128 (key.name) + "'");
        if (key.busType != Vst::kAux)
            problems.add ("the second input is not auxiliary");
        if ((key.flags & Vst::BusInfo::kDefaultActive) != 0)
            problems.add ("the second input is active by default");
        if (key.channelCount != 2)
            problems.add ("the second input has " + juce::String (key.channelCount) + " channels");
    }
    expect (problems.isEmpty(), "the second input is the auxiliary stereo 'Sidechain', inactive by default", problems.joinIntoString ("; "));

    // A host turns it on, asks for the arrangements it wants, and turns it off again.
    problems.clear();
    // Turned on first, as a host does before asking for arrangements with it.
    if (component.activateBus (Vst::kAudio, Vst::kInput, 1, true) != kResultOk)
        problems.add ("activating it failed");

    Vst::IAudioProcessor* audio = nullptr;
    // The reference queryInterface adds is released once the arrangements are tried.
    if (component.queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&audio)) != kResultOk || audio == nullptr)
    {
        problems.add ("the component is no audio processor");
    }
    else
    {
        struct Arrangement
        {
            Vst::SpeakerArrangement main, key;
            bool accepted;
            const char* name;
        };
        const Arrangement arrangements[] = {
            { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true, "stereo with a stereo key" },
            { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, true, "stereo with a mono key" },
            { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, true, "mono with a stereo key" },
            { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::k30Cine, false, "a key of three channels" },
        };
        for (const auto& a : arrangements)
        {
            Vst::SpeakerArrangement in[] = { a.main, a.key };
            Vst::SpeakerArrangement out[] = { a.main };
            // Each arrangement names both inputs and the single output, whose layout follows the
            // main input.
            const bool accepted = audio->setBusArrangements (in, 2, out, 1) == kResultTrue;
            if (accepted != a.accepted)
                problems.add (juce::String (a.name) + (accepted ? " accepted" : " refused"));
        }
        audio->release();
    }
    // Deactivated even when earlier steps failed, so the component ends as it started.
    if (component.activateBus (Vst::kAudio, Vst::kInput, 1, false) != kResultOk)
        problems.add ("deactivating it failed");
    expect (problems.isEmpty(), "the 'Sidechain' input activates, takes a mono or stereo key and deactivates", problems.joinIntoString ("; "));
}

void VeltranePluginValidator::checkSidechainProcessing()
{
    // A quiet steady tone (-40 dBFS, below the threshold) under a loud key of the same pitch
    // (0 dBFS), External key on: the output is far quieter than with a silent key. Stereo key in
    // both formats (LV2 ports are fixed), a mono one in VST3 too.
    const bool isVst3 = description.pluginFormatName == "VST3";
    const auto stereo = juce::AudioChannelSet::stereo();
    // LV2 ports are fixed, so there only the stereo key is tried.
    for (const auto& keySet : { stereo, juce::AudioChannelSet::mono() })
    {
        if (! isVst3 && keySet != stereo)
            continue;

        const auto check = "with a " + keySet.getDescription() + " key on the 'Sidechain' input and External key on, a loud key turns a quiet input down";
        float rms[2] {};
        juce::String problem;
        // Two instances per key layout: loud 0 with a silent key, loud 1 with a full-scale key;
        // rms is indexed the same way.
        for (const int loud : { 0, 1 })
        {
            auto instance = createInstance (48000.0, 512);
            if (instance == nullptr)
                return;
            // The host must find the key as the second input, named "Sidechain" and enabled.
            const auto* keyBus = instance->getBus (true, 1);
            if (keyBus == nullptr || keyBus->getName() != "Sidechain" || ! keyBus->isEnabled())
            {
                problem = "the host finds no enabled input named 'Sidechain' as its second input";
                break;
            }
            // Only the mono key needs a new layout; enableAllBuses already gave the default stereo
            // one.
            if (keySet != stereo)
            {
                auto layout = instance->getBusesLayout();
                layout.inputBuses.getReference (1) = keySet;
                if (! instance->setBusesLayout (layout))
                {
                    problem = "the host could not set a " + keySet.getDescription() + " key";
                    break;
                }
            }

            // External key on with a -30 dB threshold: the main tone at 0.01 (-40 dBFS) stays
            // below it, the full-scale key goes far over.
            setPlain (*instance, "externalKey", 1.0f);
            setPlain (*instance, "threshold", -30.0f);
            instance->prepareToPlay (48000.0, 512);
            const int mainChannels = instance->getMainBusNumInputChannels();
            const int keyChannels = instance->getChannelCountOfBus (true, 1);
            // Main channels first, then key channels, at least as many as outputs; the output is
            // read from channel 0.
            juce::AudioBuffer<float> buffer (juce::jmax (mainChannels + keyChannels, instance->getTotalNumOutputChannels()), 512);
            juce::MidiBuffer midi;
            double sum = 0.0;
            long position = 0;
            for (int block = 0; block < 60; ++block)
            {
                buffer.clear();
                for (int i = 0; i < 512; ++i, ++position)
                {
                    // A 1 kHz sine; position runs on across blocks, so the tone has no jumps.
                    const auto tone = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) position / 48000.0);
                    for (int c = 0; c < mainChannels; ++c)
                        buffer.setSample (c, i, 0.01f * tone);
                    for (int c = 0; c < keyChannels; ++c)
                        buffer.setSample (mainChannels + c, i, (float) loud * tone);
                }
                midi.clear();
                instance->processBlock (buffer, midi);
                if (auto bad = findBadSample (buffer, instance->getTotalNumOutputChannels()); bad.isNotEmpty())
                    problem = bad;
                // 60 blocks of 512 at 48 kHz are 0.64 s; only the last 20 blocks (10240 samples,
                // from about 0.43 s) are measured, after the gain has settled.
                if (block >= 40)
                    for (int i = 0; i < 512; ++i)
                        sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            }
            // Divided by the 20 × 512 samples measured.
            rms[loud] = (float) std::sqrt (sum / (20.0 * 512.0));
            instance->releaseResources();
        }
        // Passes when the silent-key output is not zero and the loud-key output is under half of
        // it (about 6 dB lower): a 0.01 sine has an RMS of about 0.00707 (-43 dBFS), so the loud
        // key must bring it under 0.0035.
        if (problem.isEmpty() && ! (rms[0] > 0.0f && rms[1] < rms[0] * 0.5f))
            problem = "output level " + juce::String (juce::Decibels::gainToDecibels (rms[1]), 1) + " dBFS with the loud key, "
                      + juce::String (juce::Decibels::gainToDecibels (rms[0]), 1) + " dBFS with a silent one";
        expect (problem.isEmpty(), check, problem);
    }
}
