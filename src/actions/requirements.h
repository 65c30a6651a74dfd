// Checks of what an installation needs before it may begin.
#pragma once

// 1 when the package names no required file, when a file or folder matches
// its path (install variables expanded; wildcards allowed), or when it was
// found earlier in this program run; else 0.
int RequiredFilePresent();
