// Removal of an earlier installation before installing: the uninstaller
// that the earlier install registered is started and waited for.
#pragma once

// Starts and waits for the uninstaller registered for the language
// (otherLanguage 1 when it is not the selected one), then deletes its file.
// 1 when an uninstaller was started and has ended, 0 otherwise.
int RemoveInstallation(int language, int otherLanguage);
// Removes the installations made from the package's other languages; the
// result of the last language tried (1 when its uninstaller ran), 0 when
// none was tried.
int RemoveOtherLanguages();
// Removes the earlier installation made from the selected language.
void RemoveSameLanguage();
