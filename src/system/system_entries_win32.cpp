// Registration steps whose subsystem is not in the program yet: they do
// nothing, so files are placed but not counted or registered.
#include "system/system_entries.h"

void RaiseSharedCount(const char*) {}
void RegisterFont(const char*) {}
void RemoveFontRegistration(const char*) {}
void RegisterComponent(const uint8_t*, uint32_t, const char*) {}
int RemoveEarlierInstallation(int) { return 0; }
