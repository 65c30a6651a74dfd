/*
 * Decides, by text alone, which folders may be removed, remembers folders already tried, builds
 * record paths, computes progress, splits the command run before removal and writes the
 * self-deleting batch text. Case is folded only for ASCII letters, and the second byte of a
 * double-byte character is compared as it stands. FolderHash and SamePath follow the same rule, so
 * a folder's spelling variants hash alike. TriedFolders needs InitTriedFolders before FirstTry and
 * FreeTriedFolders after it; without slots, every folder counts as new. BatchFileText builds its
 * lines through Put, which keeps counting past cap so the caller can tell the text was cut.
 */
#include "uninstaller/uninstall_paths.h"

#include <string.h>

#include "common/format.h"
#include "common/memory.h"
#include "common/text.h"
#include "variables/variable_names.h"
#include "variables/variables.h"

// Only A to Z change; bytes above 0x7F pass through, so non-ASCII letters keep their case.
static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

void AddProtectedFolder(ProtectedFolders* list, const char* path) {
    // A full list drops further folders silently; count never exceeds kMaxProtectedFolders.
    if (!path || !*path || list->count >= kMaxProtectedFolders) return;
    CopyBounded(list->paths[list->count++], kPathSize, path);
}

// The length of path without one trailing backslash.
static size_t LengthWithoutBackslash(const char* path) {
    size_t n = strlen(path);
    return EndsWithBackslash(path) ? n - 1 : n;
}

static uint64_t FolderHash(const char* path) {
    size_t n = LengthWithoutBackslash(path);
    // 64-bit FNV-1a: offset basis here, prime in the loop.
    uint64_t h = 14695981039346656037ull;
    bool trail = false;  // the second byte of a double-byte character keeps its case
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ (uint8_t)(trail ? path[i] : Lower(path[i]))) * 1099511628211ull;
        trail = !trail && IsLeadByte(path[i]);
    }
    // Slot value 0 marks a free slot, so a zero hash is stored as 1.
    return h ? h : 1;
}

bool InitTriedFolders(TriedFolders* set, uint32_t expected) {
    set->slots = nullptr;
    set->mask = 0;
    uint64_t size = 16;
    while (size < 2ull * expected) size *= 2;
    // Caps the table at 16M slots, 128 MiB.
    if (size > (1u << 24)) return false;
    set->slots = (uint64_t*)AllocBlock((size_t)size * sizeof(uint64_t));
    if (!set->slots) return false;
    memset(set->slots, 0, (size_t)size * sizeof(uint64_t));
    set->mask = (uint32_t)size - 1;
    return true;
}

void FreeTriedFolders(TriedFolders* set) {
    FreeBlock(set->slots);
    set->slots = nullptr;
    set->mask = 0;
}

bool FirstTry(TriedFolders* set, const char* path) {
    if (!set->slots) return true;
    uint64_t h = FolderHash(path);
    // Linear probing from the hash's low bits; probes stop after mask + 1 slots, so a full table
    // cannot loop forever.
    for (uint32_t i = (uint32_t)h & set->mask, probes = 0; probes <= set->mask;
         i = (i + 1) & set->mask, ++probes) {
        if (set->slots[i] == h) return false;
        if (set->slots[i] == 0) {
            set->slots[i] = h;
            return true;
        }
    }
    return true;  // full: cannot happen at half load, and trying again is harmless
}

bool SamePath(const char* a, const char* b) {
    size_t la = LengthWithoutBackslash(a), lb = LengthWithoutBackslash(b);
    if (la != lb) return false;
    bool trail = false;  // as in FolderHash
    for (size_t i = 0; i < la; ++i) {
        if (trail ? a[i] != b[i] : Lower(a[i]) != Lower(b[i])) return false;
        trail = !trail && IsLeadByte(a[i]);
    }
    return true;
}

// True when every component of the path after its root is a plain name: not
// empty, not "." or "..", not ending in a dot or space (the system would
// drop those and reach another folder). Forward slashes are separators to
// the system, so a path holding one is refused as well.
static bool PlainComponents(const char* rest) {
    const char* p = rest;
    for (;;) {
        const char* end = FindBackslash(p);
        size_t n = end ? (size_t)(end - p) : strlen(p);
        // An empty component is fine only at the very end after a name: "a\" passes, "a\\b" fails,
        // and an empty rest such as "C:\" fails, so roots stay protected.
        if (n == 0) return !end && p != rest;  // only a single trailing backslash is fine
        if (p[n - 1] == '.' || p[n - 1] == ' ') return false;
        if (!end) return true;
        p = end + 1;
    }
}

bool IsProtectedFolder(const ProtectedFolders* list, const char* path) {
    size_t length = strlen(path);
    // "C:\" is 3 characters, so a bare drive root is refused here already.
    if (length < 4 || strchr(path, '/')) return true;
    const char* rest;
    if (path[0] == '\\' && path[1] == '\\') {
        // \\server\share\folder: the share itself is a root.
        const char* share = FindBackslash(path + 2);
        if (!share || share == path + 2) return true;
        const char* folder = FindBackslash(share + 1);
        // "\\server\share" and "\\server\share\" have no folder below the share and are refused.
        if (!folder || folder == share + 1 || folder[1] == 0) return true;
        rest = folder + 1;
    } else if (path[1] == ':' && path[2] == '\\' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        rest = path + 3;
    } else {
        return true;  // relative: it would depend on the current folder
    }
    if (!PlainComponents(rest)) return true;
    for (int i = 0; list && i < list->count; ++i)
        if (SamePath(list->paths[i], path)) return true;
    return false;
}

bool CutLastComponent(char* path) {
    int slash = LastBackslash(path);
    if (slash < 0) return false;
    path[slash] = 0;
    return true;
}

void TrimTrailingBackslash(char* path) { path[LengthWithoutBackslash(path)] = 0; }

bool RecordFolderPath(const char* folder, const char* uninstallerFolder, char* out) {
    // "." and ".\" both give the uninstaller folder itself; ".\sub" gives the uninstaller folder
    // plus "\sub".
    if (folder[0] != '.') return CopyBounded(out, kPathSize, folder);
    if (!CopyBounded(out, kPathSize, uninstallerFolder)) return false;
    if (folder[1] == '\\' && folder[2]) return AppendBounded(out, kPathSize, folder + 1);
    return true;
}

bool JoinRecordPath(const char* folder, const char* name, char* out) {
    return CopyBounded(out, kPathSize, folder) && AppendBounded(out, kPathSize, "\\") &&
           AppendBounded(out, kPathSize, name);
}

uint32_t ProgressTotal(uint32_t files, uint32_t shortcuts, uint32_t keys) {
    // Computed in 64 bits so that 2 * files cannot wrap, then clamped to the u32 maximum.
    uint64_t total = 2ull * files + shortcuts + keys;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}

int ProgressPercent(uint32_t done, uint32_t total) {
    if (total == 0 || done >= total) return 100;
    return (int)((uint64_t)done * 100 / total);
}

bool UninstallerKnowsVariable(int variable) {
    // A variable can only be known if its number is below 32, since each is one bit of this mask.
    const uint32_t kKnown =
        1u << kVarInstallDir | 1u << kVarAllUsersDir | 1u << kVarUserDir |
        1u << kVarAllUsersDesktop | 1u << kVarAllUsersDocuments | 1u << kVarAllUsersAppData |
        1u << kVarLocalAppData | 1u << kVarAppData | 1u << kVarDesktop | 1u << kVarMyDocuments |
        1u << kVarProgramFiles | 1u << kVarCommonFiles | 1u << kVarTempDir | 1u << kVarSystem |
        1u << kVarWindows;
    return variable >= 0 && variable < kInstallVariableCount && (kKnown >> variable & 1u);
}

bool IsUninstallerVariable(const char* name) {
    return UninstallerKnowsVariable(FindInstallVariable(name));
}

bool PrepareRemovalCommand(const char* command, const char* uninstallerFolder, char* program,
                           size_t programCap, char* arguments, size_t argumentsCap) {
    char full[1024];
    bool quoted = command[0] == '"';
    const char* start = command + (quoted ? 1 : 0);
    while (*start == ' ') ++start;
    // ExpandVariables receives the whole command, opening quote included, so the quote survives
    // for the split below.
    if (*start == '#') {
        if (ExpandVariables(full, command, sizeof full) >= sizeof full) return false;
    } else {
        // The uninstaller folder goes inside the quote: "\"tool.exe\" /x" with folder C:\App
        // becomes "\"C:\App\tool.exe\" /x", giving program C:\App\tool.exe and arguments "/x".
        CopyBounded(full, sizeof full, quoted ? "\"" : "");
        AppendBounded(full, sizeof full, uninstallerFolder);
        AppendBounded(full, sizeof full, "\\");
        if (!AppendBounded(full, sizeof full, command + (quoted ? 1 : 0))) return false;
    }
    arguments[0] = 0;
    // Unquoted: the whole text is the program and there are no arguments.
    if (full[0] != '"') return full[0] && CopyBounded(program, programCap, full);
    char* close = strchr(full + 1, '"');
    const char* rest = "";
    // Without a closing quote, everything after the opening one is the program.
    if (close) {
        *close = 0;
        rest = close + 1;
        while (*rest == ' ') ++rest;
    }
    if (!full[1] || !CopyBounded(program, programCap, full + 1)) return false;
    return CopyBounded(arguments, argumentsCap, rest);
}

// Appends text at *length, counting what does not fit.
static void Put(char* out, size_t cap, size_t* length, const char* text, const char* path = nullptr) {
    char line[4 * kPathSize];
    FormatText1(line, sizeof line, text, TextArg(path));
    size_t n = strlen(line);
    // Once length reaches cap nothing more is written, but length still grows, so a return of cap
    // or more means the text was cut.
    if (*length < cap) {
        size_t room = cap - 1 - *length;
        memcpy(out + *length, line, n < room ? n : room);
        out[*length + (n < room ? n : room)] = 0;
    }
    *length += n;
}

size_t BatchFileText(char* out, size_t cap, const SelfDeleteBatch& b) {
    size_t length = 0;
    if (cap) out[0] = 0;
    // Written out try by try: the 9x command processor has no counting.
    Put(out, cap, &length, "@echo off\r\n");
    for (int i = 1; i <= b.tries; ++i) {
        Put(out, cap, &length, "del \"%s\"\r\n", b.ownPath);
        Put(out, cap, &length, "if not exist \"%s\" goto Done\r\n", b.ownPath);
        // No pause follows the last try: 15 tries give 14 pauses.
        if (i < b.tries && b.pause && *b.pause) Put(out, cap, &length, "%s\r\n", b.pause);
    }
    // Reached only if the file never went away: rmdir, the forget command and the batch's own
    // deletion are skipped.
    Put(out, cap, &length, "goto Kept\r\n");
    Put(out, cap, &length, ":Done\r\n");
    Put(out, cap, &length, "rmdir \"%s\"\r\n", b.uninstallerFolder);
    if (b.forget && *b.forget) Put(out, cap, &length, "%s\r\n", b.forget);
    // The batch deletes itself last, after the folder and the launch-at-restart value are gone.
    Put(out, cap, &length, "del \"%s\"\r\n", b.batchPath);
    Put(out, cap, &length, ":Kept\r\n");
    return length;
}
