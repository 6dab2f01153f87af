#include "editor/EditorTestSupport.h"

#include "presets/VeltranePresetManager.h"

#include <dlfcn.h>

// The framework's own step of its message loop: dispatches one pending message (returns false when
// there is none). The tests run the loop in small steps with it, because the loop that runs for a
// given time is not available in a build without modal loops.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EditorTestSupport
{
juce::String unreachableVersionAddress()
{
    return "http://127.0.0.1:1/veltrane/latest_version.txt";
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int maxMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([]
        { return false; },
        milliseconds);
}

namespace
{
    int ignoreXError (void*, void*) { return 0; }

    /** In an application the framework installs an X error handler that ignores errors (a bare X
        server without a window manager lacks atoms it sets on new windows); in the test binary it
        does not, and Xlib's default handler would end the process. Same handler as the application. */
    void ignoreXErrorsLikeTheApplication()
    {
        static const bool installed = []
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);

            if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
                if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetErrorHandler")))
                {
                    setHandler (ignoreXError);
                    return true;
                }

            return false;
        }();
        juce::ignoreUnused (installed);
    }
} // namespace

bool hasDisplay()
{
    ignoreXErrorsLikeTheApplication();
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

void clearPresetsFolder()
{
    const auto folder = VeltranePresetManager::getPresetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
}

void writePresetFile (VeltraneAudioProcessor& processor, const juce::String& name)
{
    const auto file = VeltranePresetManager::getPresetsFolder().getChildFile (name + ".xml");
    file.getParentDirectory().createDirectory();
    if (auto xml = processor.parameterTree.copyState().createXml())
        xml->writeTo (file);
}

juce::Image renderWindow (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

void setParameter (VeltraneAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float parameterValue (VeltraneAudioProcessor& processor, const juce::String& id)
{
    return processor.parameterTree.getRawParameterValue (id)->load();
}

EditorFixture::EditorFixture()
{
    clearPresetsFolder();
    processor = std::make_unique<VeltraneAudioProcessor>();
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress());
}

EditorFixture::~EditorFixture()
{
    editor = nullptr;
    processor = nullptr;
}

void EditorFixture::rebuildEditor()
{
    editor = nullptr;
    editor = std::make_unique<VeltraneAudioProcessorEditor> (*processor, unreachableVersionAddress());
}
} // namespace EditorTestSupport
