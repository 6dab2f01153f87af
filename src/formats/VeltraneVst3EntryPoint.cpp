// The VST3 plug-in's entry point, compiled into the VST3 wrapper alone.
//
// JUCE's VST3 wrapper describes every two-position parameter the same way: a step count of 1, no
// flags but "can automate", and the framework's value texts. A host's generic editor then shows the
// three choices (DOWN/UP, NORMAL/FISHY, COMPRESS/EXPAND) as checkboxes, the way it shows the two
// switches, and never asks for their texts; hosts that show a parameter's value text alone show no
// unit; and a value a host sets between two steps (0.804 for a switch) reads back
// unchanged from the edit controller, although the plug-in acts on, and its state stores, the step.
//
// The build renames JUCE's entry point (GetPluginFactory becomes veltrane_juce_GetPluginFactory).
// This entry point hands the host JUCE's factory unchanged, except that the edit controllers it
// creates are wrapped in ListingController, which passes every call on to JUCE's controller and:
//   - flags discrete parameters whose value texts are their own words (not the framework's "Off" and
//     "On" of a switch) as lists, so hosts that honour the flag offer their texts in a menu;
//   - appends a parameter's unit to its value texts ("12.0 ms"; the text-to-value conversion reads
//     the number and ignores the unit, so a host's text round-trips);
//   - snaps a normalised value set on a discrete parameter to its nearest step, so it reads back as
//     the value the plug-in uses;
//   - keeps JUCE's controller from asking the host to restart (parameter values and identifiers
//     changed) from inside the host's own call to setComponentState. The host is restoring the state
//     itself at that moment and reads the values afterwards; Ardour 7.3 waits there forever for a
//     lock its own thread holds when it loads a VST3 preset (see the README's known host issues).
// The parameters themselves (identifiers, order, ranges, defaults, state) are JUCE's and Veltrane's.
//
// Every call runs on the thread the host makes it on; nothing here is called on the audio thread.

// The SDK's headers are not written for our warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>
#pragma GCC diagnostic pop

// JUCE's own entry point, under the name the build gives it (see the declaration the header made).
#undef GetPluginFactory

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#pragma GCC diagnostic push
// The SDK's interfaces have no virtual destructors: objects are released through release().
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{
using namespace Steinberg;

bool sameId (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

/** Number of UTF-16 units in a String128 (at most 127). */
int length128 (const Vst::String128 text)
{
    int n = 0;
    while (n < 127 && text[n] != 0)
        ++n;
    return n;
}

bool equals128 (const Vst::String128 text, const char* ascii)
{
    int i = 0;
    for (; ascii[i] != 0; ++i)
        if (i >= 127 || text[i] != (Vst::TChar) ascii[i])
            return false;
    return text[i] == 0;
}

/** The host's component handler as JUCE's controller sees it: everything is passed on, except the
    restart JUCE asks for at the end of setComponentState (parameter values and identifiers changed),
    while the host's call to setComponentState is still running; see the comment at the top. */
class RestoringHandler final : public Vst::IComponentHandler
{
public:
    RestoringHandler (Vst::IComponentHandler* hostHandler, std::shared_ptr<std::atomic<bool>> restoringFlag)
        : host (hostHandler)
        , restoring (std::move (restoringFlag))
    {
        host->addRef();
    }

    RestoringHandler (const RestoringHandler&) = delete;
    RestoringHandler& operator= (const RestoringHandler&) = delete;

    virtual ~RestoringHandler() { host->release(); }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameId (wanted, FUnknown::iid) || sameId (wanted, Vst::IComponentHandler::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        return host->queryInterface (wanted, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return host->beginEdit (id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override { return host->performEdit (id, value); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return host->endEdit (id); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (restoring->load())
            flags &= ~(Vst::kParamValuesChanged | Vst::kParamIDMappingChanged);
        return flags == 0 ? kResultOk : host->restartComponent (flags);
    }

private:
    Vst::IComponentHandler* host;
    std::shared_ptr<std::atomic<bool>> restoring;
    std::atomic<uint32> references { 1 };
};

/** Wraps one of JUCE's edit controllers; see the comment at the top. */
class ListingController final : public Vst::IEditController
{
public:
    /** Takes over one reference to the wrapped controller. */
    explicit ListingController (Vst::IEditController* wrapped)
        : inner (wrapped)
    {
    }

    ListingController (const ListingController&) = delete;
    ListingController& operator= (const ListingController&) = delete;

    virtual ~ListingController() { inner->release(); }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameId (wanted, FUnknown::iid) || sameId (wanted, IPluginBase::iid) || sameId (wanted, Vst::IEditController::iid))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }
        // The controller's other interfaces (connection point, unit info, MIDI mapping, ...) are JUCE's.
        return inner->queryInterface (wanted, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }

    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        restoring->store (true);
        const auto result = inner->setComponentState (state);
        restoring->store (false);
        return result;
    }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }

    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }

    tresult PLUGIN_API getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info) override
    {
        const auto result = inner->getParameterInfo (paramIndex, info);
        if (result == kResultOk && isList (info))
            info.flags |= Vst::ParameterInfo::kIsList;
        return result;
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue valueNormalized, Vst::String128 string) override
    {
        const auto result = inner->getParamStringByValue (id, valueNormalized, string);
        Vst::ParameterInfo info {};
        if (result == kResultOk && findInfo (id, info))
            appendUnit (string, info.units);
        return result;
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& valueNormalized) override
    {
        return inner->getParamValueByString (id, string, valueNormalized);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue valueNormalized) override
    {
        return inner->normalizedParamToPlain (id, valueNormalized);
    }

    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue plainValue) override
    {
        return inner->plainParamToNormalized (id, plainValue);
    }

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        Vst::ParameterInfo info {};
        if (findInfo (id, info) && info.stepCount > 0 && std::isfinite (value))
            value = std::round (value * info.stepCount) / info.stepCount;
        return inner->setParamNormalized (id, value);
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        if (handler == nullptr)
            return inner->setComponentHandler (nullptr);

        auto* wrapped = new RestoringHandler (handler, restoring);
        const auto result = inner->setComponentHandler (wrapped);
        wrapped->release();
        return result;
    }

    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

private:
    /** The wrapped controller's description of a parameter, found by its identifier. */
    bool findInfo (Vst::ParamID id, Vst::ParameterInfo& info)
    {
        const auto count = inner->getParameterCount();
        for (int32 i = 0; i < count; ++i)
            if (inner->getParameterInfo (i, info) == kResultOk && info.id == id)
                return true;
        return false;
    }

    /** A discrete parameter that is neither the host's bypass nor an on/off switch. */
    bool isList (const Vst::ParameterInfo& info)
    {
        if (info.stepCount <= 0 || (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly)) != 0)
            return false;

        Vst::String128 first {}, last {};
        if (inner->getParamStringByValue (info.id, 0.0, first) != kResultOk
            || inner->getParamStringByValue (info.id, 1.0, last) != kResultOk)
            return false;
        return ! (info.stepCount == 1 && equals128 (first, "Off") && equals128 (last, "On"));
    }

    /** "12.0" and "ms" give "12.0 ms"; a unit that starts with ':' (a ratio's ":1") follows without a space. */
    static void appendUnit (Vst::String128 text, const Vst::String128 unit)
    {
        const int unitLength = length128 (unit);
        int end = length128 (text);
        if (unitLength == 0 || end == 0)
            return;
        const bool spaced = unit[0] != (Vst::TChar) ':';
        if (end + (spaced ? 1 : 0) + unitLength > 127)
            return;
        if (spaced)
            text[end++] = (Vst::TChar) ' ';
        for (int i = 0; i < unitLength; ++i)
            text[end++] = unit[i];
        text[end] = 0;
    }

    Vst::IEditController* inner;
    std::shared_ptr<std::atomic<bool>> restoring = std::make_shared<std::atomic<bool>> (false);
    std::atomic<uint32> references { 1 };
};

/** JUCE's plug-in factory, with the edit controllers it creates wrapped in ListingController. */
class WrappingFactory final : public IPluginFactory3
{
public:
    /** Takes over one reference to JUCE's factory. */
    explicit WrappingFactory (IPluginFactory* wrapped)
        : inner (wrapped)
    {
        inner->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&inner2));
        inner->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&inner3));
    }

    WrappingFactory (const WrappingFactory&) = delete;
    WrappingFactory& operator= (const WrappingFactory&) = delete;

    virtual ~WrappingFactory()
    {
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
        inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        const bool ours = sameId (wanted, FUnknown::iid) || sameId (wanted, IPluginFactory::iid)
                          || (inner2 != nullptr && sameId (wanted, IPluginFactory2::iid))
                          || (inner3 != nullptr && sameId (wanted, IPluginFactory3::iid));
        if (ours)
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        return inner->queryInterface (wanted, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (cid == nullptr || interfaceId == nullptr || obj == nullptr || ! isControllerClass (cid))
            return inner->createInstance (cid, interfaceId, obj);

        *obj = nullptr;
        void* created = nullptr;
        const auto result = inner->createInstance (cid, Vst::IEditController::iid, &created);
        if (result != kResultOk || created == nullptr)
            return result;

        auto* controller = new ListingController (static_cast<Vst::IEditController*> (created));
        TUID wanted;
        std::memcpy (wanted, interfaceId, sizeof (TUID));
        const auto answer = controller->queryInterface (wanted, obj);
        controller->release();
        return answer;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

private:
    bool isControllerClass (FIDString cid)
    {
        const auto count = inner->countClasses();
        for (int32 i = 0; i < count; ++i)
        {
            PClassInfo info {};
            if (inner->getClassInfo (i, &info) == kResultOk && std::memcmp (info.cid, cid, sizeof (TUID)) == 0)
                return std::strcmp (info.category, kVstComponentControllerClass) == 0;
        }
        return false;
    }

    IPluginFactory* inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
    std::atomic<uint32> references { 1 };
};
} // namespace

#pragma GCC diagnostic pop

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* juces = veltrane_juce_GetPluginFactory();
    return juces != nullptr ? new WrappingFactory (juces) : nullptr;
}
