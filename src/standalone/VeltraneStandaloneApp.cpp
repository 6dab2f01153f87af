#include "standalone/VeltraneStandaloneApp.h"

#include <cstdio>

VeltraneStandaloneApp::VeltraneStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String VeltraneStandaloneApp::getApplicationName() { return JucePlugin_Name; }
const juce::String VeltraneStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }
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
}

void VeltraneStandaloneApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void VeltraneStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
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
