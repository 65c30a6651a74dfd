// The decisions of the action pass, apart from the system calls that carry
// them out: which entries a pass visits, which of them the stage rules let
// run, and the command lines and texts the pass forms.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "run/command_text.h"

// Kind filters of an action pass.
enum ActionKindFilter { kBothKinds = 0, kProgramsOnly = 1, kDocumentsOnly = 2 };

// Longest argument text after its install variables are expanded.
const size_t kArgumentTextSize = 65500;

// The entry's stage (0 none, or one of kStage1..kStage4) and its required
// .NET Framework number (0 none, 1..7) from its two flag words.
uint32_t ActionStage(uint32_t flags);
int RequiredDotNet(uint32_t flags2);

// True when a pass of stage with kindFilter visits an entry with flags: its
// stage is that stage and its kind passes the filter.
bool ActionInPass(uint32_t flags, uint32_t stage, int kindFilter);
// The stage rules for a visited entry: runFlag 1 in a normal run, 0 in the
// stage run after a restart; restartPending when a restart was requested.
bool StageRulesAllow(uint32_t flags, int runFlag, bool restartPending);
// True when the entry leaves work for the stage run after a restart; dotNetPresent
// says whether its required .NET version (if any) is installed.
bool ActionNeedsStageRun(uint32_t flags, uint32_t flags2, bool dotNetPresent);
// True when a present .NET version makes the entry's installer unneeded
// and it is to be deleted (it is waited for and deleted afterwards).
bool DeletesAfterRun(uint32_t flags);

// True when path (longer than 3 characters) ends in ".msi", any case.
bool IsInstallerPackage(const char* path);
// The arguments that hand an installer package to msiexec: /i, the quoted
// path and, when there are any, one space and the package's own arguments.
void FormatInstallerArguments(char* out, size_t cap, const char* path, const char* arguments);
// The extension of the path's last component from its last dot, or "."
// when it has none; points into path or at a static ".".
const char* DocumentExtension(const char* path);
// The question before an action: pattern with the entry's file name (the
// package name after its last backslash) in place of "%s".
void FormatActionQuestion(char* out, size_t cap, const char* pattern, const char* packageName);
