// The names of the install variables, one table that the installer's
// resolver, the uninstaller and mksetup's project check all read.
#pragma once

// In the order the resolver tests them.
enum InstallVariable {
    kVarWindows, kVarSystem, kVarTempDir, kVarCommonFiles, kVarProgramFiles,
    kVarProgramFilesX64, kVarMyDocuments, kVarDesktop, kVarAppData, kVarLocalAppData,
    kVarAllUsersAppData, kVarAllUsersDocuments, kVarAllUsersDesktop, kVarUserDir,
    kVarAllUsersDir, kVarInstallDir, kVarSourceDir, kVarUserName, kVarUserCompany,
    kVarUserEmail, kVarUserInfo, kVarDate, kVarYear, kVarMonth, kVarDay,
    kVarPrograms,  // #Program Files#, or the user's own programs folder for a per-user install
    kInstallVariableCount
};

// Each name with its two '#' characters ("#InstallDir#").
extern const char* const kInstallVariableNames[kInstallVariableCount];

// The variable that name (with its '#'s) is, compared without regard to
// ASCII case; -1 for a name that is no install variable.
int FindInstallVariable(const char* name);
