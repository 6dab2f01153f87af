#pragma once

#include <juce_core/juce_core.h>

namespace Steinberg::Vst
{
class IComponent;
class IEditController;
} // namespace Steinberg::Vst

/**
    Loads a VST3 bundle's module without the framework's hosting classes and makes one plug-in
    instance from it: the audio component and the edit controller, initialised without a host
    context and connected to each other directly, the way a minimal host does. The checks talk to
    the controller through the plain VST3 interfaces, so they see exactly what a host sees
    (parameter flags, step counts, value texts, values read back), and to the component's bus
    descriptions the same way.

    Everything happens on the thread that creates and destroys the object.
*/
class VeltraneVst3Module
{
public:
    /** Loads the module of a bundle (Contents/x86_64-linux/<name>.so) and makes an instance. */
    explicit VeltraneVst3Module (const juce::File& bundle);
    ~VeltraneVst3Module();

    /** Empty when the instance exists, else what went wrong. */
    juce::String error;

    Steinberg::Vst::IEditController* controller = nullptr;
    /** The audio component, initialised (its buses as the plug-in declares them, none activated). */
    Steinberg::Vst::IComponent* component = nullptr;

private:
    void* library = nullptr;
    bool entered = false;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (VeltraneVst3Module)
};
