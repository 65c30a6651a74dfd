// Starting programs and opening documents, for every subsystem that needs
// it (actions, registration, removal of earlier installs, the uninstaller).
#pragma once

// Starts path (quoted) with arguments from the path's folder; with wait set,
// keeps the windows' messages flowing until the program ends. 1 when the
// process was created.
int RunProgram(const char* path, const char* arguments, int wait);
// Opens a document or an http/https address through the shell; when the
// shell cannot, runs the command registered for extension (".txt").
void OpenDocument(const char* path, const char* extension);
