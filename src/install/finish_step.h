// The end of the install run, after the last file: deferred entries placed
// or dropped, the uninstall log with the shortcuts and the registration,
// the system entries, the first-stage programs, and the run's outcome.
#pragma once
#include "common/file_io.h"

// The run driven whole: PrepareInstall, every InstallStep with pump (may be
// null) called between two steps, then FinishStep(finishArgument). A run
// that cannot start takes its finish step only when finishIfNotStarted.
// True when the run started.
bool RunInstall(void (*pump)(), int finishArgument, bool finishIfNotStarted);
// One step of a started run from a page loop: InstallStep, and the finish
// step once it answers 0. 1 while the run goes on.
int ContinueInstall(int finishArgument);

// Finish step after the last file: places deferred files, closes the
// package, and (argument 0) moves the wizard to the finish page.
void FinishStep(int movesOnItself);

// What the finish page settles when it opens, and a quiet run at its end:
// the restart the package always asks for (none after an error), and a
// replacement that was refused as run error 22.
void SettleRunOutcome();

// Deferred entries (result 502: shared system files and components to
// register, waiting under temporary names). Completing places each one, now
// or at the next restart, and announces it; a failure sets run error 22 and
// drops the entries after it. Discarding deletes every temporary copy.
void CompleteDeferred();
void DiscardDeferred();

// Writes the log into the uninstaller file (creating the shortcuts on the
// way), the registration and the end record. Without an uninstaller file
// the shortcuts and the registration are still made.
void WriteUninstallLog();

// The parents of the keys the uninstaller removes that do not exist before
// the install writes its registry entries: a record the uninstaller reads
// to remove only those when they are left empty. Nothing is written when
// there is none.
void WriteNewKeyParents(FileHandle log);

// DisplayName and UninstallString for the selected language, when it asks
// for a registration.
void WriteUninstallRegistration();
