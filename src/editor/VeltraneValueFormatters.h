#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The value texts under the editor's ten knobs, one formatter per parameter, each taking the plain
    value in the parameter's own unit.

    The editor installs them as the knobs' value-to-text functions after the slider attachments
    (which would otherwise put the parameters' own texts back). Stateless; any thread.
*/
struct VeltraneValueFormatters
{
    /** "-1.00" to "1.00"; no unit. */
    static juce::String bandFocus (double value);
    /** "20.0 Hz" below 100, "220 Hz" below 1000, "1.00 kHz" from 1000. */
    static juce::String crossover (double value);
    /** "-18.0 dB". */
    static juce::String threshold (double value);
    /** "3.00:1". */
    static juce::String ratio (double value);
    /** "6.0 dB". */
    static juce::String knee (double value);
    /** "100%". */
    static juce::String makeup (double value);
    /** "12.0 ms". */
    static juce::String attack (double value);
    /** "160 ms". */
    static juce::String release (double value);
    /** "0.0 ms". */
    static juce::String lookahead (double value);
    /** The wet amount 0 to 1 in percent: "50%". */
    static juce::String wet (double value);

    /** Text typed into a knob's box, made fit for the parameter's own text-to-value conversion,
        which reads only the leading number in the parameter's unit: a wet amount typed with "%"
        ("50%") becomes its fraction and a crossover typed in kilohertz ("1.5 kHz", "2k") becomes
        hertz, so that the texts the knobs show can be typed back. Any other text is unchanged. */
    static juce::String toParameterText (const juce::String& parameterId, const juce::String& typedText);

    /** The formatter for a parameter identifier; empty for an identifier without a knob. */
    static std::function<juce::String (double)> forParameter (const juce::String& parameterId);
};
