#pragma once

#include <juce_core/juce_core.h>

/**
    Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the whole test run, so that no
    test reads or writes the real user's presets or settings.
*/
struct VeltraneTestEnvironment
{
    /** Creates the folder and sets both variables; call before JUCE is initialised. */
    static void isolateUserFolders();

    /** The folder that HOME points at for this run. */
    static juce::File homeFolder();

    /** Removes the folder with everything in it (read-only parts too); call at the end of the run. */
    static void removeUserFolders();
};
