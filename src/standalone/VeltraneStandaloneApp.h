#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/**
    The standalone application: JUCE's plug-in wrapper window around one Veltrane processor, with
    the audio device set-up and the processor's state kept in "~/.config/Veltrane.settings" between
    runs.

    Unlike the framework's default application it refuses to start without a display: it says so on
    standard error and quits with exit status 1, instead of running the audio engine with no window
    to control or close it.

    The processor's state (parameters and current preset) is written to the settings whichever way
    the application ends: the window's close button, a quit request from the system, Ctrl+C in a
    terminal (the framework quits at once), or SIGTERM and SIGHUP (a log-out, `kill`, a service
    manager), which are turned into an ordinary quit request on the message thread.

    Before the framework reads the settings file, VeltraneSettingsFileCheck checks it: a damaged
    file is moved aside and the application starts with default settings.
*/
class VeltraneStandaloneApp final : public juce::JUCEApplication, private juce::Timer
{
public:
    VeltraneStandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String&) override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    /** Writes the processor's state into the settings (in memory; the settings file is written
        when the application shuts down). */
    void savePluginState();

    /** Polls for a termination signal and asks for an orderly quit when one has arrived. */
    void timerCallback() override;

    juce::ApplicationProperties appProperties;

    /** False when the settings file is damaged and could not be moved aside (see
        VeltraneSettingsFileCheck): the application then quits at once with status 1. */
    bool settingsReadable = true;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
