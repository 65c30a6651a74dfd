// The system's ANSI code page for the path helpers.
#include <windows.h>

#include "common/text.h"

void LoadCodePage() {
    ResetCodePage();
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info)) return;
    // Pairs of first and last lead byte, ended by a pair of zeros.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
        AddLeadBytes(info.LeadByte[i], info.LeadByte[i + 1]);
}
