// Registration steps whose subsystem is not in the program yet: they do
// nothing, so files are placed but not counted or registered.
#include "system/system_entries.h"

void RaiseSharedCount(const char*) {}
void AddFont(const char*) {}
void RemoveFont(const char*) {}
int RegisterComponent(const uint8_t*, uint32_t, const char*) { return 1; }
void SelfRegister(int, const char*, int) {}
