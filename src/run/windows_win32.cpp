/*
 * Defines the shared window state and main-window hooks, zero until filled.
 */
#include "run/windows_win32.h"

ProgramWindows gWindows;
MainWindowHooks gMainWindowHooks;
