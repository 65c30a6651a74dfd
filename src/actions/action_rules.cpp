/*
 * Answers the action pass's questions from an entry's two flag words and its strings, with no
 * system calls. ActionInPass picks the entries a pass visits. StageRulesAllow then decides whether
 * a visited entry runs now or is left for the stage run after a restart. ActionNeedsStageRun tells
 * whether any such work remains.
 */
#include "actions/action_rules.h"

#include <string.h>

#include "actions/actions.h"
#include "common/format.h"
#include "common/text.h"
#include "package/format.h"

uint32_t ActionStage(uint32_t flags) { return flags & entry::kActionStageMask; }

int RequiredDotNet(uint32_t flags2) {
    return (int)((flags2 & entry::kDotNetMask) >> entry::kDotNetShift);
}

bool ActionInPass(uint32_t flags, uint32_t stage, int kindFilter) {
    // A stage of 0 visits nothing, not even entries that have no stage.
    if (stage == 0 || ActionStage(flags) != stage) return false;
    bool document = (flags & entry::kActionDocument) != 0;
    if (kindFilter == kProgramsOnly && document) return false;
    if (kindFilter == kDocumentsOnly && !document) return false;
    return true;
}

bool StageRulesAllow(uint32_t flags, int runFlag, bool restartPending) {
    bool afterRestart = (flags & entry::kActionAfterRestart) != 0;
    switch (ActionStage(flags)) {
    // In a normal run, stage 1 and 2 entries run unless a restart is pending and they are marked
    // for after it. In the stage run, only marked entries run.
    case kStage1:
    case kStage2:
        // The normal run leaves these to the stage run once a restart is
        // coming; the stage run takes only these.
        if (runFlag) return !(restartPending && afterRestart);
        return afterRestart;
    // A stage 4 document runs even in a normal run with a restart pending. A stage 4 program falls
    // through to the stage 3 rule.
    case kStage4:
        if (flags & entry::kActionDocument) return true;  // the finish page's view button
        [[fallthrough]];
    case kStage3:
        return !(runFlag && restartPending);
    default:
        return false;
    }
}

bool ActionNeedsStageRun(uint32_t flags, uint32_t flags2, bool dotNetPresent) {
    uint32_t stage = ActionStage(flags);
    if (stage == kStage3 || stage == kStage4) return true;
    if (stage != kStage1 && stage != kStage2) return false;
    // A stage 1 or 2 entry counts only when marked for after the restart, and then only if it
    // needs no framework or its framework is absent.
    if (!(flags & entry::kActionAfterRestart)) return false;
    return RequiredDotNet(flags2) == 0 || !dotNetPresent;
}

bool DeletesAfterRun(uint32_t flags) {
    const uint32_t both = entry::kActionWait | entry::kActionDelete;
    return (flags & both) == both;
}

bool IsInstallerPackage(const char* path) {
    size_t n = strlen(path);
    // The length test keeps path + n - 4 inside the string; for "a.msi", n is 5 and ".msi" is
    // compared.
    return n > 3 && EqualsNoCase(path + n - 4, ".msi");
}

void FormatInstallerArguments(char* out, size_t cap, const char* path, const char* arguments) {
    CopyBounded(out, cap, "/i ");
    FormatCommandLine(out + strlen(out), cap - strlen(out), path, arguments);
}

const char* DocumentExtension(const char* path) {
    // A dot in a folder name is not the document's extension.
    const char* dot = FindExtension(path);
    return dot ? dot : ".";
}

void FormatActionQuestion(char* out, size_t cap, const char* pattern, const char* packageName) {
    FormatText1(out, cap, pattern, TextArg(packageName + LastBackslash(packageName) + 1));
}
