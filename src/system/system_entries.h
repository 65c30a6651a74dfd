// Registration work the install run triggers for single files: shared-use
// counts, fonts and self-registering components, and the removal of an
// earlier installation before installing.
#pragma once
#include <stdint.h>

void RaiseSharedCount(const char* path);
void RegisterFont(const char* path);
void RemoveFontRegistration(const char* path);
void RegisterComponent(const uint8_t* entry, uint32_t size, const char* path);
// Removal of an earlier installation: variant 1 removes the other
// languages' installations, variant 2 the selected language's. Returns
// nonzero when something was removed.
int RemoveEarlierInstallation(int variant);
