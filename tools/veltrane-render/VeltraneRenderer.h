#pragma once

#include "VeltraneLoudnessStats.h"
#include "VeltraneRenderOptions.h"

#include <functional>
#include <iosfwd>

class VeltraneAudioProcessor;
class VeltraneAudioFileReader;
class VeltraneInterruptCleanup;

/**
    Renders one audio file through a VeltraneAudioProcessor the way a host would, offline.

    The input is checked and read by VeltraneAudioFileReader (WAV, AIFF, FLAC, Ogg Vorbis, MP3) and
    fed to the processor in consecutive blocks of the chosen size (the last one shorter) after the
    parameters were set through their parameter objects and the processor was prepared at the file's
    rate. The output is written by VeltraneAudioFileWriter in the format its extension names (WAV,
    AIFF or FLAC) with the encoding asked for (32-bit float by default, 24-bit for FLAC) and the
    input's rate and channel count.
    With `align` the reported latency is dropped from the head and as many samples of silence are
    rendered after the end, so that the output lines up with the input and has its length. A preset,
    when given, is loaded before the --set values are applied; each --at change is applied the same
    way before the first block that starts at or after its time in the input. A key file (--key)
    is read alongside the input into the processor's "Sidechain" bus, enabled with the key's
    channel count, and External key is turned on before the --set values; the key must have the
    input's rate, goes on as silence after its end and is cut at the input's. The meters
    file gets one JSON object per processed block (the silence blocks of `align` included).

    Output and meters go to hidden temporary files beside their targets. Only when every one of them
    is complete (each write checked, and each closed file as long as what was written to it) do they
    replace their targets, the audio first; when one cannot be put in place, those already placed
    are undone. A failed run leaves no file behind and no existing file changed, and so does an
    interrupted one (SIGINT, SIGTERM, SIGHUP: see VeltraneInterruptCleanup).

    Runs on the calling thread; a batch (VeltraneBatchRenderer) runs several renderers on threads of
    its own, each with its own processor. JUCE must be initialised with a message manager (the
    processor's parameter tree is a timer).
*/
class VeltraneRenderer
{
public:
    explicit VeltraneRenderer (VeltraneRenderOptions optionsToUse);

    /** Renders. Returns an empty string on success, otherwise a one-line error (nothing written). */
    juce::String run();

    /** How many samples read from the input file were NaN or infinite (after run()). */
    juce::int64 getNonFiniteInputSamples() const { return nonFiniteInputSamples; }

    /** With --stats, what was measured of the input and of the output (after run() succeeded). */
    const VeltraneLoudnessStats::Result& getInputStats() const { return inputStats; }
    const VeltraneLoudnessStats::Result& getOutputStats() const { return outputStats; }

    /** The two lines --stats prints for a render, each with a line break. */
    static juce::String statsLines (const juce::File& input, const VeltraneLoudnessStats::Result& in, const juce::File& output, const VeltraneLoudnessStats::Result& out);

    /** How many samples of the key file that reached the processor were NaN or infinite (after run()). */
    juce::int64 getNonFiniteKeySamples() const { return nonFiniteKeySamples; }

    /** Called with the percentage done (0 to 100, each value once) while rendering an input longer
        than progressThresholdSeconds. */
    std::function<void (int percent)> onProgress;

    /** Called after every block with how many of the input's frames are done. */
    std::function<void (juce::int64 inputFramesDone)> onFramesDone;

    /** The signal cleanup of a batch, shared by its renderers; when null (one file), run() makes its
        own. A renderer that shares one leaves a signal that came while its files were put in place
        to end the program, even when it succeeded, since the batch is not done. */
    VeltraneInterruptCleanup* sharedCleanup = nullptr;

    /** Loads a preset through the processor's preset manager, as the preset browser does. Returns
        an error when the name is not a preset: not "Default", not a factory preset, and no
        readable preset file of that name inside the presets folder. */
    static juce::String applyPreset (VeltraneAudioProcessor& processor, const juce::String& name);

    /** Sets each parameter through its parameter object as host automation does: the plain value
        is clamped to the parameter's range and converted to its normalised value, and the object
        snaps it to its interval. Returns an error naming an unknown identifier, before setting any. */
    static juce::String applySettings (VeltraneAudioProcessor& processor,
        const std::vector<VeltraneRenderOptions::Setting>& settings);

    /** An error naming the first identifier that is not one of the processor's parameters, or an
        empty string. */
    static juce::String checkParameterIds (const VeltraneAudioProcessor& processor,
        const std::vector<VeltraneRenderOptions::Setting>& settings);

    /** The JSON object (one line, no line break) with the processor's published meter values. */
    static juce::String metersLine (const VeltraneAudioProcessor& processor, juce::int64 blockIndex, int blockFrames);

    /** The whole program: parses the arguments, renders, prints usage, progress and errors.
        Returns the exit status: 0 on success (or --help), exitStatusOnError otherwise. */
    static int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);

    static constexpr double progressThresholdSeconds = 5.0;
    static constexpr int exitStatusOnError = 2;

private:
    juce::String checkOutputPaths() const;
    /** Checks the key file against the input's facts; fills `key` with the key's. */
    juce::String checkKey (const VeltraneAudioFileReader& input, VeltraneAudioFileReader& key) const;

    VeltraneRenderOptions options;
    juce::int64 nonFiniteInputSamples = 0;
    juce::int64 nonFiniteKeySamples = 0;
    VeltraneLoudnessStats::Result inputStats, outputStats;
};
