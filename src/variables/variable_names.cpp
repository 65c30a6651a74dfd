#include "variables/variable_names.h"

#include "common/text.h"

// The order must match enum InstallVariable, since the index FindInstallVariable returns is
// compared with its values.
const char* const kInstallVariableNames[kInstallVariableCount] = {
    "#Windows#", "#System#", "#TempDir#", "#CommonFiles#", "#Program Files#",
    "#Program Files (x64)#", "#MyDocuments#", "#Desktop#", "#AppData#", "#LocalAppData#",
    "#AllUsersAppData#", "#AllUsersDocuments#", "#AllUsersDesktop#", "#UserDir#",
    "#AllUsersDir#", "#InstallDir#", "#SourceDir#", "#UserName#", "#UserCompany#",
    "#UserEmail#", "#UserInfo#", "#Date#", "#Year#", "#Month#", "#Day#",
    "#Programs#",
};

// Linear scan where the first match wins. A name without its '#'s, such as InstallDir, matches
// nothing.
int FindInstallVariable(const char* name) {
    for (int i = 0; i < kInstallVariableCount; ++i)
        if (EqualsNoCase(name, kInstallVariableNames[i])) return i;
    return -1;
}
