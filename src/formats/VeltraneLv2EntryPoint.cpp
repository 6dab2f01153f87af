// The LV2 plug-in's entry points, compiled into the LV2 wrapper alone. They wrap the framework's
// plug-in and UI descriptors (the build renames the framework's lv2_descriptor and lv2ui_descriptor to
// veltrane_juce_lv2_descriptor and veltrane_juce_lv2ui_descriptor) and add what the framework's wrapper
// leaves out:
//
//  - Simple hosts. The framework's wrapper refuses to instantiate unless the host passes the options
//    feature with a maximum block length and the bounded-block-length feature, and declares both as
//    required, so simple hosts (lv2bench, lv2apply and other lilv-based tools) skip the plug-in. The
//    generated turtle marks the two features optional, and instantiate fills in what such a host
//    leaves out: a maximum block length of defaultMaxBlockLength samples, and the bounded-block-length
//    feature. Should such a host then run longer blocks, the wrapper hands them to the processor as
//    they come, which must (and, as the plug-in checks test, does) cope with them.
//
//  - Parameter values for the host. The parameters are LV2 patch properties on the atom ports. The
//    framework's wrapper takes patch:Set from the host and sends patch:Set when the plug-in itself
//    changes a value, but answers no patch:Get, so a host that asks for the values (jalv's GTK front
//    end asks once its controls are up) never learns them and shows zeros. This wrapper answers
//    patch:Get on the control input with a patch:Set per parameter asked for (every parameter when
//    the request names none) on the notification output, and sends every value unasked after
//    instantiation and after each state restore (a restored project, a loaded preset), for hosts
//    that listen without asking. What does not fit into the output of one run goes out in the next;
//    Ardour's first run (its latency run) hands over an empty sequence with no room at all, into
//    which nothing may go. Values go out
//    typed as the turtle declares them: atom:Int for a choice (its index), atom:Bool for a switch,
//    atom:Float otherwise; the framework's own patch:Set messages carry every value as atom:Float and
//    are retyped in place.
//
//  - State from outside. The framework's wrapper decodes the StateString property with the
//    framework's base64 decoder, which allocates the size written before the dot before it reads any
//    character: "-1." asks for all of memory and the host aborts. Restore hands the property on only
//    when it decodes to a block the processor would read (VeltraneStateBlock's own checks) and
//    otherwise refuses it, and the plug-in keeps its values.
//
//  - Units. The turtle the framework writes gives the parameters no units; after it has written its
//    files (the build runs the plug-in's turtle recall for that), units:unit is added for every
//    parameter whose label is a unit, from the parameter objects themselves.
//
//  - The key input. The framework's wrapper turns every bus on, so the "Sidechain" bus has its audio
//    ports (after the main input's), marked optional but not as a side chain: hosts that route side
//    chains (Ardour among them) would take them for main inputs. The turtle recall marks every port
//    of an input bus other than the main one lv2:isSideChain and its group pg:sideChainOf the main
//    input's. A host may leave an optional port unconnected (a null buffer), which the wrapper would
//    read from: run hands the wrapper, for a key port the host left unconnected, the other key port
//    when that one is connected (a mono key), else the main input of the same side, so that no key
//    detects exactly as the input does.
//
// The LV2 handle the host sees is this file's Instance, which holds the framework's handle; the UI's
// instance-access feature is handed on with the framework's handle, which its UI expects.
//
// Threads: instantiate, cleanup, restore and the turtle recall run on the host's instantiation thread;
// run on the audio thread, where nothing here allocates, locks or logs.

#include "presets/FactoryPreset.h"
#include "presets/VeltraneStateBlock.h"
#include "processor/VeltraneAudioProcessor.h"

// The atom headers' iteration macros, also those inside their own functions, trip GCC's -Wparentheses
// in C++.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

// The framework's own entry points, under the names the build gives them (see the declarations the
// headers made).
#undef lv2_descriptor
#undef lv2ui_descriptor

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t defaultMaxBlockLength = 4096;

// The framework's turtle recall extension, which its build helper asks for to write the turtle files.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;
    return nullptr;
}

const LV2_Descriptor* jucesDescriptor()
{
    return veltrane_juce_lv2_descriptor (0);
}

/** How a parameter's value travels: the atom type the turtle gives it. */
enum class ValueKind
{
    real,
    index,
    toggle
};

ValueKind kindOf (const juce::AudioProcessorParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return ValueKind::toggle;
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return ValueKind::index;
    return ValueKind::real;
}

/** A plug-in instance as the host sees it: the framework's instance and what this file adds. */
class Instance
{
public:
    Instance (LV2_Handle wrappedHandle, VeltraneAudioProcessor* processorIn, const LV2_URID_Map& map)
        : wrapped (wrappedHandle)
        , processor (processorIn)
    {
        const auto urid = [&map] (const char* uri)
        { return map.map (map.handle, uri); };
        atomObject = urid (LV2_ATOM__Object);
        atomBlank = urid (LV2_ATOM__Blank);
        atomSequence = urid (LV2_ATOM__Sequence);
        atomUrid = urid (LV2_ATOM__URID);
        atomFloat = urid (LV2_ATOM__Float);
        atomInt = urid (LV2_ATOM__Int);
        atomBool = urid (LV2_ATOM__Bool);
        atomString = urid (LV2_ATOM__String);
        patchGet = urid (LV2_PATCH__Get);
        patchSet = urid (LV2_PATCH__Set);
        patchProperty = urid (LV2_PATCH__property);
        patchValue = urid (LV2_PATCH__value);
        stateString = urid (JucePlugin_LV2URI ":StateString");
        program = urid (JucePlugin_LV2URI ":Program");
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));

        if (processor == nullptr)
            return;

        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;
            const auto uri = juce::String (JucePlugin_LV2URI ":") + ranged->getParameterID();
            parameters.push_back ({ ranged, urid (uri.toRawUTF8()), kindOf (*ranged) });
        }
        pending.assign (parameters.size(), 0);

        // The wrapper numbers the audio ports inputs first (main, then key), then outputs; every bus
        // is on in the wrapper.
        const auto audioPorts = (uint32_t) (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
        controlPortIndex = audioPorts;
        notifyPortIndex = audioPorts + 1;
        mainInputs = (uint32_t) processor->getMainBusNumInputChannels();
        keyInputs = (uint32_t) juce::jlimit (0, (int) hostKeyPorts.size(), processor->getTotalNumInputChannels() - processor->getMainBusNumInputChannels());
    }

    void connect (uint32_t port, void* data)
    {
        if (port == controlPortIndex)
            control = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == notifyPortIndex)
            notify = static_cast<LV2_Atom_Sequence*> (data);
        else if (port < mainInputs && port < hostMainPorts.size())
            hostMainPorts[port] = static_cast<float*> (data);
        else if (port >= mainInputs && port - mainInputs < keyInputs)
            hostKeyPorts[port - mainInputs] = static_cast<float*> (data);
    }

    /** Hands the wrapper a buffer for every key port the host left unconnected (see the top of the file). */
    void connectKeyPorts (const LV2_Descriptor& descriptor) noexcept
    {
        for (uint32_t k = 0; k < keyInputs; ++k)
        {
            auto* buffer = hostKeyPorts[k];
            for (uint32_t other = 0; buffer == nullptr && other < keyInputs; ++other)
                buffer = hostKeyPorts[other];
            if (buffer == nullptr && mainInputs > 0)
                buffer = hostMainPorts[std::min (k, mainInputs - 1)];
            if (buffer != nullptr)
                descriptor.connect_port (wrapped, mainInputs + k, buffer);
        }
    }

    void run (const LV2_Descriptor& descriptor, uint32_t numSamples)
    {
        connectKeyPorts (descriptor);

        if (parameters.empty())
        {
            descriptor.run (wrapped, numSamples);
            return;
        }

        takeRequests();
        // The host gives the space of the output in its size before each run; the wrapper then fills it.
        const uint32_t notifyCapacity = notify != nullptr ? notify->atom.size : 0;
        descriptor.run (wrapped, numSamples);

        if (notify == nullptr || notify->atom.type != atomSequence || notifyCapacity < sizeof (LV2_Atom))
            return;

        retypeWrappedValues();
        sendPendingValues (notifyCapacity - (uint32_t) sizeof (LV2_Atom));
    }

    /** The next run sends every value. */
    void announceAll() noexcept { announceAllPending.store (true); }

    LV2_State_Status restore (const LV2_State_Interface& wrappedState,
        LV2_State_Retrieve_Function retrieve,
        LV2_State_Handle handle,
        uint32_t flags,
        const LV2_Feature* const* features)
    {
        size_t size = 0;
        uint32_t type = 0;
        uint32_t valueFlags = 0;

        // A program number passes on as it is (the wrapper reads it before any text).
        const auto* programValue = retrieve (handle, program, &size, &type, &valueFlags);
        const bool isProgram = programValue != nullptr && type == atomInt && size == sizeof (int32_t);

        if (! isProgram)
        {
            const auto* text = retrieve (handle, stateString, &size, &type, &valueFlags);

            if (text != nullptr && type == atomString)
            {
                juce::MemoryBlock block;
                if (! VeltraneStateBlock::fromBase64Text (static_cast<const char*> (text), size, block)
                    || ! VeltraneStateBlock::isReadable (block.getData(), (int) block.getSize()))
                    return LV2_STATE_ERR_BAD_TYPE;
            }
        }

        const auto status = wrappedState.restore (wrapped, retrieve, handle, flags, features);
        announceAll();
        return status;
    }

    const LV2_Handle wrapped;

private:
    struct Parameter
    {
        juce::RangedAudioParameter* parameter;
        LV2_URID urid;
        ValueKind kind;
    };

    /** The event's body as an object (or blank) of the given type, such as patch:Get; else nullptr. */
    const LV2_Atom_Object* objectOfType (const LV2_Atom_Event& event, LV2_URID type) const noexcept
    {
        if (event.body.type != atomObject && event.body.type != atomBlank)
            return nullptr;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.body);
        return object->body.otype == type ? object : nullptr;
    }

    /** Calls function with every event of a sequence, in order. */
    template <typename Function>
    static void forEachEvent (const LV2_Atom_Sequence& sequence, Function&& function)
    {
        for (auto* event = lv2_atom_sequence_begin (&sequence.body); ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
             event = lv2_atom_sequence_next (event))
            function (*event);
    }

    int indexOf (LV2_URID urid) const noexcept
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].urid == urid)
                return (int) i;
        return -1;
    }

    /** Marks what the host asks for with patch:Get, and everything after a restore or at the start. */
    void takeRequests() noexcept
    {
        if (announceAllPending.exchange (false))
            std::fill (pending.begin(), pending.end(), (uint8_t) 1);

        if (control == nullptr || control->atom.type != atomSequence)
            return;

        forEachEvent (*control, [this] (const LV2_Atom_Event& event)
            {
                const auto* object = objectOfType (event, patchGet);
                if (object == nullptr)
                    return;

                const LV2_Atom* property = nullptr;
                lv2_atom_object_get (object, patchProperty, &property, 0);

                if (property == nullptr)
                    std::fill (pending.begin(), pending.end(), (uint8_t) 1);
                else if (property->type == atomUrid)
                    if (const auto index = indexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body); index >= 0)
                        pending[(size_t) index] = 1; });
    }

    /** The wrapper writes every value as atom:Float; a choice's or switch's becomes the type the turtle declares. */
    void retypeWrappedValues() noexcept
    {
        forEachEvent (*notify, [this] (const LV2_Atom_Event& event)
            {
                const auto* object = objectOfType (event, patchSet);
                if (object == nullptr)
                    return;

                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

                if (property == nullptr || value == nullptr || property->type != atomUrid || value->type != atomFloat
                    || value->size != sizeof (float))
                    return;

                const auto index = indexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                if (index < 0 || parameters[(size_t) index].kind == ValueKind::real)
                    return;

                // Same size: the value is rewritten where it is, in the output buffer this plug-in owns for the run.
                auto* writable = const_cast<LV2_Atom*> (value);
                const auto plain = reinterpret_cast<const LV2_Atom_Float*> (writable)->body;
                const auto isToggle = parameters[(size_t) index].kind == ValueKind::toggle;
                writable->type = isToggle ? atomBool : atomInt;
                reinterpret_cast<LV2_Atom_Int*> (writable)->body = isToggle ? (plain >= 0.5f ? 1 : 0) : (int32_t) std::lround (plain); });
    }

    /** Appends a patch:Set for each marked parameter after what the wrapper wrote, as far as the space allows. */
    void sendPendingValues (uint32_t capacity) noexcept
    {
        int64_t frames = 0;
        forEachEvent (*notify, [&frames] (const LV2_Atom_Event& event)
            { frames = event.time.frames; });

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            if (pending[i] == 0)
                continue;

            alignas (8) uint8_t buffer[128];
            auto* event = reinterpret_cast<LV2_Atom_Event*> (buffer);
            event->time.frames = frames;
            lv2_atom_forge_set_buffer (&forge, buffer + sizeof (event->time), sizeof (buffer) - sizeof (event->time));

            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object (&forge, &frame, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, parameters[i].urid);
            lv2_atom_forge_key (&forge, patchValue);

            const auto& parameter = *parameters[i].parameter;
            const auto plain = parameter.convertFrom0to1 (parameter.getValue());
            switch (parameters[i].kind)
            {
                case ValueKind::toggle:
                    lv2_atom_forge_bool (&forge, plain >= 0.5f);
                    break;
                case ValueKind::index:
                    lv2_atom_forge_int (&forge, (int32_t) std::lround (plain));
                    break;
                case ValueKind::real:
                    lv2_atom_forge_float (&forge, plain);
                    break;
            }
            lv2_atom_forge_pop (&forge, &frame);

            // The library's append subtracts the sequence's size from the capacity unchecked; an output
            // that had no room to begin with (Ardour's latency run hands over an empty sequence of 8 bytes)
            // would let it write past the host's buffer and count the values as sent.
            const auto eventSize = (uint32_t) (sizeof (LV2_Atom_Event) + event->body.size);
            if (notify->atom.size > capacity || capacity - notify->atom.size < eventSize
                || lv2_atom_sequence_append_event (notify, capacity, event) == nullptr)
                return; // no room left: the rest goes out in a later run
            pending[i] = 0;
        }
    }

    VeltraneAudioProcessor* const processor;
    std::vector<Parameter> parameters;
    std::vector<uint8_t> pending;
    std::atomic<bool> announceAllPending { true };

    uint32_t controlPortIndex = UINT32_MAX;
    uint32_t notifyPortIndex = UINT32_MAX;
    uint32_t mainInputs = 0;
    uint32_t keyInputs = 0;
    std::array<float*, 2> hostMainPorts {}; ///< as the host connected them (null: not connected)
    std::array<float*, 2> hostKeyPorts {};
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    LV2_Atom_Forge forge {};

    LV2_URID atomObject = 0, atomBlank = 0, atomSequence = 0, atomUrid = 0, atomFloat = 0, atomInt = 0, atomBool = 0,
             atomString = 0, patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0, stateString = 0,
             program = 0;
};

Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

LV2_Handle instantiateWrapped (double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* wrapped = jucesDescriptor();
    const auto* mapFeature = findFeature (features, LV2_URID__map);
    if (wrapped == nullptr || mapFeature == nullptr || mapFeature->data == nullptr)
        return wrapped != nullptr ? wrapped->instantiate (wrapped, sampleRate, bundlePath, features) : nullptr;

    const auto* map = static_cast<const LV2_URID_Map*> (mapFeature->data);
    const LV2_URID maxBlockLengthKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map (map->handle, LV2_ATOM__Int);

    // The host's options, plus a maximum block length when it gives none.
    std::vector<LV2_Options_Option> options;
    bool hasMaxBlockLength = false;
    if (const auto* optionsFeature = findFeature (features, LV2_OPTIONS__options); optionsFeature != nullptr)
    {
        for (auto* option = static_cast<const LV2_Options_Option*> (optionsFeature->data); option != nullptr && option->key != 0;
             ++option)
        {
            hasMaxBlockLength = hasMaxBlockLength || option->key == maxBlockLengthKey;
            options.push_back (*option);
        }
    }
    static const int32_t fallbackLength = defaultMaxBlockLength;
    if (! hasMaxBlockLength)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxBlockLengthKey, sizeof (int32_t), intType, &fallbackLength });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    static const LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };

    std::vector<const LV2_Feature*> extended;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) != 0)
            extended.push_back (*feature);
    extended.push_back (&optionsFeature);
    if (findFeature (features, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
        extended.push_back (&boundedBlockLength);
    extended.push_back (nullptr);

    return wrapped->instantiate (wrapped, sampleRate, bundlePath, extended.data());
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* mapFeature = findFeature (features, LV2_URID__map);
    if (mapFeature == nullptr || mapFeature->data == nullptr)
        return nullptr; // the wrapper needs the map as well

    VeltraneAudioProcessor::takeConstructedOnThisThread();
    auto* handle = instantiateWrapped (sampleRate, bundlePath, features);
    auto* processor = VeltraneAudioProcessor::takeConstructedOnThisThread();
    if (handle == nullptr)
        return nullptr;

    return new Instance (handle, processor, *static_cast<const LV2_URID_Map*> (mapFeature->data));
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = instanceOf (handle);
    instance.connect (port, data);
    jucesDescriptor()->connect_port (instance.wrapped, port, data);
}

void activate (LV2_Handle handle)
{
    if (auto* function = jucesDescriptor()->activate)
        function (instanceOf (handle).wrapped);
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    instanceOf (handle).run (*jucesDescriptor(), numSamples);
}

void deactivate (LV2_Handle handle)
{
    if (auto* function = jucesDescriptor()->deactivate)
        function (instanceOf (handle).wrapped);
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (&instanceOf (handle));
    jucesDescriptor()->cleanup (instance->wrapped);
}

const LV2_State_Interface* jucesStateInterface()
{
    return static_cast<const LV2_State_Interface*> (jucesDescriptor()->extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle handle,
    LV2_State_Store_Function store,
    LV2_State_Handle stateHandle,
    uint32_t flags,
    const LV2_Feature* const* features)
{
    return jucesStateInterface()->save (instanceOf (handle).wrapped, store, stateHandle, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle,
    LV2_State_Retrieve_Function retrieve,
    LV2_State_Handle stateHandle,
    uint32_t flags,
    const LV2_Feature* const* features)
{
    return instanceOf (handle).restore (*jucesStateInterface(), retrieve, stateHandle, flags, features);
}

/** The units vocabulary's name for a parameter label, or nothing when the label is no standard unit. */
const char* standardUnitFor (const juce::String& label)
{
    static const std::pair<const char*, const char*> units[] {
        { "Hz", "units:hz" },
        { "kHz", "units:khz" },
        { "dB", "units:db" },
        { "ms", "units:ms" },
        { "s", "units:s" },
        { "%", "units:pc" }
    };
    for (const auto& [symbol, unit] : units)
        if (label == symbol)
            return unit;
    return nullptr;
}

/** Turtle statements giving each parameter with a unit label its units:unit. */
juce::String unitStatements (juce::AudioProcessor& processor)
{
    juce::String turtle;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto label = ranged != nullptr ? ranged->getLabel() : juce::String();
        if (label.isEmpty() || kindOf (*ranged) != ValueKind::real)
            continue;

        turtle << "plug:" << ranged->getParameterID() << " units:unit ";
        if (const auto* unit = standardUnitFor (label))
        {
            turtle << unit << " .\n";
        }
        else
        {
            // A unit of its own (the ratio's ":1"), shown with as many decimals as the parameter's step has.
            const auto interval = ranged->getNormalisableRange().interval;
            const auto decimals = interval > 0.0f ? juce::jlimit (0, 6, (int) std::ceil (-std::log10 (interval) - 1.0e-3)) : 2;
            const auto escaped = label.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("%", "%%");
            turtle << "[\n\ta units:Unit ;\n\trdfs:label \"" << escaped << "\" ;\n\tunits:symbol \"" << escaped
                   << "\" ;\n\tunits:render \"%." << decimals << "f" << escaped << "\" ;\n] .\n";
        }
    }
    return turtle;
}

/** The URI of preset i of presetStatements: "Default" first, then the built-in presets by number. */
juce::String lv2PresetUri (int i)
{
    return juce::String (JucePlugin_LV2URI ":preset-") + (i == 0 ? juce::String ("default") : "factory-" + juce::String (i).paddedLeft ('0', 2));
}

/** A turtle string literal of a text (quotes and backslashes escaped). */
juce::String turtleLiteral (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** The manifest's presets: "Default" and the built-in presets, labelled as the window's preset
    menu labels them, each holding the state block the plug-in writes for it (the framework's
    wrapper restores a StateString property through setStateInformation), all read from the one
    preset table. */
juce::String presetStatements (VeltraneAudioProcessor& processor)
{
    auto& presets = processor.presetManager;
    juce::StringArray names { "Default" };
    for (const auto& preset : factoryPresets)
        names.add (preset.name);

    // The property the framework's wrapper stores its state in, declared for validators.
    juce::String turtle;
    turtle << "<" JucePlugin_LV2URI ":StateString>\n"
           << "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
           << "\trdfs:label \"State\" ;\n"
           << "\trdfs:range xsd:string .\n\n";

    for (int i = 0; i < names.size(); ++i)
    {
        if (i == 0)
            presets.initialise();
        else
            presets.loadFactoryPreset (i - 1);

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        turtle << "<" << lv2PresetUri (i) << ">\n"
               << "\ta pset:Preset ;\n"
               << "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
               << "\trdfs:label " << turtleLiteral (presets.getPresetDisplayName (names[i])) << " ;\n"
               << "\tstate:state [\n"
               << "\t\t<" JucePlugin_LV2URI ":StateString> " << turtleLiteral (state.toBase64Encoding()) << " ;\n"
               << "\t] .\n\n";
    }
    presets.initialise();
    return turtle;
}

/** The framework's manifest with its one unnamed program preset replaced by presetStatements. */
bool rewriteManifest (const juce::File& manifest, VeltraneAudioProcessor& processor)
{
    auto text = manifest.loadFileAsString();

    // The framework's preset statement runs from its subject to the next blank line.
    const auto programPreset = juce::String ("<" JucePlugin_LV2URI ":preset1>");
    const auto start = text.indexOf (programPreset);
    if (start >= 0)
    {
        const auto end = text.indexOf (start, "\n\n");
        text = text.substring (0, start) + (end >= 0 ? text.substring (end + 2) : juce::String());
    }

    if (! text.endsWith ("\n\n"))
        text << "\n";
    return manifest.replaceWithText (text + presetStatements (processor), false, false, "\n");
}

/** The framework's dsp.ttl with the ports of every input bus but the main one marked as a side chain
    (and their group as the main input's side chain); empty when the text is not as expected. */
juce::String markSideChains (juce::String turtle, juce::AudioProcessor& processor)
{
    // The framework's names: group "input_group_<bus number from 1>"; each optional port's group
    // line is followed by its connectionOptional line.
    for (int bus = 1; bus < processor.getBusCount (true); ++bus)
    {
        const auto group = "plug:input_group_" + juce::String (bus + 1);
        const auto portLines = "\t\tpg:group " + group + " ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n";
        const int expectedPorts = processor.getBus (true, bus)->getDefaultLayout().size();

        int found = 0;
        for (int at = turtle.indexOf (portLines); at >= 0; at = turtle.indexOf (at + portLines.length(), portLines))
            ++found;
        if (found != expectedPorts || ! turtle.contains (group + "\n\ta pg:InputGroup ;\n"))
            return {};

        turtle = turtle.replace (portLines, "\t\tpg:group " + group + " ;\n\t\tlv2:portProperty lv2:connectionOptional , lv2:isSideChain ;\n");
        turtle << "\n" + group + " pg:sideChainOf plug:input_group_1 .\n";
    }
    return turtle;
}

int recallTurtle (const char* libraryPath)
{
    const auto* wrapped = static_cast<const TurtleRecall*> (jucesDescriptor()->extension_data (turtleRecallUri));
    if (wrapped == nullptr || wrapped->doRecall == nullptr)
        return 1;

    if (const auto status = wrapped->doRecall (libraryPath); status != 0)
        return status;

    const juce::ScopedJuceInitialiser_GUI scope;
    VeltraneAudioProcessor processor;

    const juce::String path (juce::CharPointer_UTF8 { libraryPath });
    const auto library = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto dsp = library.getSiblingFile ("dsp.ttl");

    // The wrapper's instance has every bus on, and so had the one the framework wrote the file for.
    processor.enableAllBuses();
    const auto marked = markSideChains (dsp.loadFileAsString(), processor);
    if (marked.isEmpty() || ! dsp.replaceWithText (marked, false, false, nullptr))
        return 1;

    // The framework's dsp.ttl declares the prefixes used here (plug:, pg:, units:, rdfs:).
    {
        juce::FileOutputStream out (dsp);
        if (! out.openedOk() || ! out.writeText ("\n" + unitStatements (processor), false, false, nullptr))
            return 1;
        out.flush();
        if (! out.getStatus().wasOk())
            return 1;
    }

    return rewriteManifest (library.getSiblingFile ("manifest.ttl"), processor) ? 0 : 1;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    static const TurtleRecall recall { recallTurtle };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return jucesStateInterface() != nullptr ? &state : nullptr;
    if (std::strcmp (uri, turtleRecallUri) == 0)
        return &recall;
    return jucesDescriptor()->extension_data (uri);
}

const LV2UI_Descriptor* jucesUiDescriptor()
{
    return veltrane_juce_lv2ui_descriptor (0);
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*,
    const char* pluginUri,
    const char* bundlePath,
    LV2UI_Write_Function writeFunction,
    LV2UI_Controller controller,
    LV2UI_Widget* widget,
    const LV2_Feature* const* features)
{
    // The framework's UI reaches its plug-in through instance access: it gets the framework's handle.
    std::vector<LV2_Feature> copies;
    std::vector<const LV2_Feature*> handedOn;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        copies.push_back (**feature);
    for (auto& feature : copies)
    {
        if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            feature.data = instanceOf (feature.data).wrapped;
        handedOn.push_back (&feature);
    }
    handedOn.push_back (nullptr);

    const auto* wrapped = jucesUiDescriptor();
    return wrapped->instantiate (wrapped, pluginUri, bundlePath, writeFunction, controller, widget, handedOn.data());
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* wrapped = jucesDescriptor();
    if (index != 0 || wrapped == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor { wrapped->URI,
        instantiate,
        connectPort,
        activate,
        run,
        deactivate,
        cleanup,
        extensionData };
    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* wrapped = jucesUiDescriptor();
    if (index != 0 || wrapped == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor { wrapped->URI,
        instantiateUi,
        wrapped->cleanup,
        wrapped->port_event,
        wrapped->extension_data };
    return &descriptor;
}
