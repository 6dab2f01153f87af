// veltrane-render: renders a WAV file through Veltrane offline. All the work is in VeltraneRenderer.

#include "VeltraneRenderer.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>

int main (int argc, char* argv[])
{
    // The processor's parameter tree needs JUCE initialised with a message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return VeltraneRenderer::runCommandLine (arguments, std::cout, std::cerr);
    }
    catch (const std::exception& e)
    {
        std::cerr << "veltrane-render: " << e.what() << std::endl;
        return VeltraneRenderer::exitStatusOnError;
    }
}
