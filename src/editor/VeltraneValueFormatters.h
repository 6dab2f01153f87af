#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The value texts under the editor's ten knobs, in the form the parameter table gives each knob
    ("-18.0 dB", "3.00:1", "220 Hz", "1.00 kHz", "160 ms", "100%", "50%"), and the way typed text
    goes back to a parameter.

    The editor installs them as the knobs' value-to-text functions after the slider attachments
    (which would otherwise put the parameters' own texts back). Stateless; any thread.
*/
struct VeltraneValueFormatters
{
    /** The knob text of a plain value of the parameter with this identifier; empty for an
        identifier without a knob. */
    static std::function<juce::String (double)> forParameter (const juce::String& parameterId);

    /** Text typed into a knob's box, made fit for the parameter's own text-to-value conversion,
        which reads only the leading number in the parameter's unit: a value shown in percent of one
        and typed with "%" ("50%") becomes its fraction and a frequency typed in kilohertz
        ("1.5 kHz", "2k") becomes hertz, so that the texts the knobs show can be typed back. Any
        other text is unchanged. */
    static juce::String toParameterText (const juce::String& parameterId, const juce::String& typedText);
};
