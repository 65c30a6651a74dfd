// The system entries the finish step writes after the files: the
// installation folder's registry and INI values, then the selected
// language's INI entries, registry entries and file text edits, in that
// order. Failures are silent: an entry that cannot be written is skipped.
#pragma once

void WriteInstallFolderValues();
void ApplyIniEntries();
void ApplyRegistryEntries();
void ApplyFileTextEdits();
