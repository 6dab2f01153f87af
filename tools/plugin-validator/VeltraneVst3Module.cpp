/*
 * Loads the bundle's Linux shared library, calls its ModuleEntry and asks its factory for the
 * first audio effect class and the first controller class. It creates one instance of each,
 * initialises both with no host context and connects them through their connection points. A
 * failing step stores a message in error and returns, leaving the later members null or false. The
 * destructor undoes only the steps that succeeded, in reverse order: disconnect, terminate and
 * release the controller and then the component, call ModuleExit, then close the library.
 */
#include "VeltraneVst3Module.h"

// The SDK's headers are not written for our warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <dlfcn.h>

namespace
{
using namespace Steinberg;

// queryInterface adds a reference that the caller must release; gives null for a null object or
// one without the interface.
Vst::IConnectionPoint* connectionPointOf (FUnknown* object)
{
    void* point = nullptr;
    if (object == nullptr || object->queryInterface (Vst::IConnectionPoint::iid, &point) != kResultOk)
        return nullptr;
    return static_cast<Vst::IConnectionPoint*> (point);
}
} // namespace

VeltraneVst3Module::VeltraneVst3Module (const juce::File& bundle)
{
    // For a bundle named Veltrane.vst3 this is Contents/x86_64-linux/Veltrane.so; only that
    // architecture folder is looked at.
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW resolves every symbol now, so an unresolved one fails here; RTLD_LOCAL keeps the
    // plug-in's symbols out of the global namespace.
    library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = "cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
        return;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr)
    {
        error = "the module exports no ModuleEntry or GetPluginFactory";
        return;
    }
    // Recorded so that the destructor calls ModuleExit only after a successful ModuleEntry.
    entered = entry (library);
    if (! entered)
    {
        error = "ModuleEntry failed";
        return;
    }

    auto* factory = getFactory();
    if (factory == nullptr)
    {
        error = "GetPluginFactory returned nothing";
        return;
    }

    TUID componentId {}, controllerId {};
    bool haveComponent = false, haveController = false;
    // Only the first class of each category is kept; later classes of the same category are
    // ignored.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;
        if (std::strcmp (info.category, kVstAudioEffectClass) == 0 && ! haveComponent)
            haveComponent = (std::memcpy (componentId, info.cid, sizeof (TUID)), true);
        if (std::strcmp (info.category, kVstComponentControllerClass) == 0 && ! haveController)
            haveController = (std::memcpy (controllerId, info.cid, sizeof (TUID)), true);
    }

    void* object = nullptr;
    if (haveComponent && factory->createInstance (componentId, Vst::IComponent::iid, &object) == kResultOk)
        component = static_cast<Vst::IComponent*> (object);
    object = nullptr;
    if (haveController && factory->createInstance (controllerId, Vst::IEditController::iid, &object) == kResultOk)
        controller = static_cast<Vst::IEditController*> (object);
    // Releases the factory reference that GetPluginFactory handed out, once both instances have
    // been asked for.
    factory->release();

    // Whatever was created before this point is still released by the destructor.
    if (component == nullptr || controller == nullptr)
    {
        error = "the factory made no audio component or no edit controller";
        return;
    }
    // Short-circuit: when the component fails, the controller is never initialised.
    if (component->initialize (nullptr) != kResultOk || controller->initialize (nullptr) != kResultOk)
    {
        error = "initialisation failed";
        return;
    }

    auto* componentPoint = connectionPointOf (component);
    auto* controllerPoint = connectionPointOf (controller);
    // Both directions are connected, and only when both objects expose a connection point.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;
    }
    // These references came from connectionPointOf and are dropped here; the destructor queries
    // the points again.
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    // The instances stay alive and usable; the caller tells failure from success only by error
    // being non-empty.
    if (! connected)
        error = "the component and the controller have no connection points";
}

VeltraneVst3Module::~VeltraneVst3Module()
{
    if (connected)
    {
        auto* componentPoint = connectionPointOf (component);
        auto* controllerPoint = connectionPointOf (controller);
        // Disconnects in the reverse order of connecting, then drops the references from the fresh
        // queries.
        controllerPoint->disconnect (componentPoint);
        componentPoint->disconnect (controllerPoint);
        componentPoint->release();
        controllerPoint->release();
    }
    if (controller != nullptr)
    {
        // The controller is terminated before the component, the reverse of the order they were
        // initialised in.
        controller->terminate();
        controller->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
    // ModuleExit lives in the library, so it is looked up and called before dlclose unloads it.
    if (entered)
        if (auto exitModule = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exitModule();
    if (library != nullptr)
        dlclose (library);
}
