// Checks of what an installation needs before it may begin.
#pragma once

// 1 when the package names no required file, when a file or folder matches
// its path (install variables expanded; wildcards allowed), or when it was
// found earlier in this program run; else 0.
int RequiredFilePresent();
// 1 when the .NET Framework with the stored number index + 1 (index 0..6)
// is installed: its key under HKEY_LOCAL_MACHINE holds its value, whatever
// the data (0 counts). Number 6 is v4, Client or else Full; number 7 is
// never present. Registry errors count as absence.
int FrameworkPresent(int index);
