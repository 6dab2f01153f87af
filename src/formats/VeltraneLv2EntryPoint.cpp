// The LV2 plug-in's entry point, compiled into the LV2 wrapper alone.
//
// JUCE's LV2 wrapper refuses to instantiate unless the host passes the options feature with a maximum
// block length and the bounded-block-length feature, and declares both as required, so simple hosts
// (lv2bench, lv2apply and other lilv-based tools) skip the plug-in. The build renames JUCE's entry point
// (lv2_descriptor becomes veltrane_juce_lv2_descriptor) and marks the two features optional in the
// generated turtle; this entry point hands JUCE's descriptor on unchanged except for instantiate, which
// fills in what such a host leaves out: a maximum block length of defaultMaxBlockLength samples, and
// the bounded-block-length feature. Should such a host then run longer blocks, the wrapper hands them to
// the processor as they come, which must (and, as the plug-in checks test, does) cope with them.
//
// Runs on the host's instantiation thread; nothing here is called on the audio thread.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

// JUCE's own entry point, under the name the build gives it (see the declaration the header made).
#undef lv2_descriptor

#include <cstring>
#include <vector>

namespace
{
constexpr int32_t defaultMaxBlockLength = 4096;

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

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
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
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* wrapped = jucesDescriptor();
    if (index != 0 || wrapped == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor { wrapped->URI,
        instantiate,
        wrapped->connect_port,
        wrapped->activate,
        wrapped->run,
        wrapped->deactivate,
        wrapped->cleanup,
        wrapped->extension_data };
    return &descriptor;
}
