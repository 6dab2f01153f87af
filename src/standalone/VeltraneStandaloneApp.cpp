#include "standalone/VeltraneStandaloneApp.h"

#include "presets/VeltraneSettingsFileCheck.h"
#include "update/UpdateChecker.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
// Set by the signal handler, read by the message thread's timer: the only thing a handler may do.
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void requestTermination (int)
{
    terminationRequested = 1;
}

void installTerminationHandlers()
{
    struct sigaction action;
    std::memset (&action, 0, sizeof (action));
    action.sa_handler = requestTermination;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}
} // namespace

VeltraneStandaloneApp::VeltraneStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);

    // Before anything opens the settings: a damaged file would stop the framework at every start.
    settingsReadable = VeltraneSettingsFileCheck::checkAtStart (options.getDefaultFile());
}

const juce::String VeltraneStandaloneApp::getApplicationName() { return JucePlugin_Name; }
const juce::String VeltraneStandaloneApp::getApplicationVersion() { return VELTRANE_VERSION_STRING; }
bool VeltraneStandaloneApp::moreThanOneInstanceAllowed() { return true; }
void VeltraneStandaloneApp::anotherInstanceStarted (const juce::String&) {}

std::unique_ptr<juce::StandalonePluginHolder> VeltraneStandaloneApp::createPluginHolder()
{
    return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(),
        false,
        juce::String {},
        nullptr,
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> {},
        false);
}

void VeltraneStandaloneApp::initialise (const juce::String&)
{
    if (! settingsReadable)
    {
        setApplicationReturnValue (1);
        quit();
        return;
    }

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::fprintf (stderr,
            "Veltrane: no display available (is DISPLAY set?). Veltrane needs a graphical session; "
            "on a machine without a screen, try: xvfb-run -a Veltrane\n");
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        createPluginHolder());
    mainWindow->setVisible (true);

    installTerminationHandlers();
    startTimer (200);
}

void VeltraneStandaloneApp::savePluginState()
{
    if (mainWindow != nullptr && mainWindow->pluginHolder != nullptr)
        mainWindow->pluginHolder->savePluginState();
}

void VeltraneStandaloneApp::timerCallback()
{
    if (terminationRequested != 0)
    {
        terminationRequested = 0;
        systemRequestedQuit();
    }
}

void VeltraneStandaloneApp::shutdown()
{
    stopTimer();

    // Every way out passes here, also the framework's immediate quit on Ctrl+C, which skips the
    // close button's and the quit request's own saving.
    savePluginState();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();

    // An update check still running is cancelled and waited for: the process must not exit while
    // its thread is inside the networking library.
    UpdateChecker::shutDownChecks (2000);
}

void VeltraneStandaloneApp::systemRequestedQuit()
{
    savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit(); });
    }
    else
    {
        quit();
    }
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VeltraneStandaloneApp();
}
