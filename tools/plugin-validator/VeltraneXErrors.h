#pragma once

/**
    X error handling for the validator, as every desktop host has it: the framework installs its own
    handler only in applications built on its application class, and the plug-ins install none, so
    without this the first harmless X error (for example a window-manager property looked up on a
    display without a window manager, such as the tests' Xvfb) ends the process through Xlib's default
    handler. Call once at start-up, on the main thread.
*/
namespace VeltraneXErrors
{
/** Installs a handler that counts X protocol errors and lets the program go on. */
void ignoreProtocolErrors();

/** The number of X protocol errors seen so far. */
int count();
} // namespace VeltraneXErrors
