/*
 * Counts X protocol errors in an atomic counter through an Xlib handler that returns instead of
 * exiting.
 */
#include "VeltraneXErrors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
std::atomic<int> errors { 0 };

int countError (Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}
} // namespace

void VeltraneXErrors::ignoreProtocolErrors()
{
    XSetErrorHandler (countError);
}

int VeltraneXErrors::count()
{
    return errors.load();
}
