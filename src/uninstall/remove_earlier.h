// Removal of an earlier installation before installing: the uninstaller
// that the earlier install registered is started and waited for.
#pragma once

// Removes the installations made from the package's other languages; the
// result of the last language tried (1 when its uninstaller ran), 0 when
// none was tried.
int RemoveOtherLanguages();
// Removes the earlier installation made from the selected language.
void RemoveSameLanguage();
