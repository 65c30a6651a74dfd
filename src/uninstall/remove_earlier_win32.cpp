// Removal of earlier installations is not in the program yet.
#include "uninstall/remove_earlier.h"

int RemoveOtherLanguages() { return 0; }
void RemoveSameLanguage() {}
