/*
 * Builds the pieces of the uninstall log on an open handle: 8-byte record headers, length-prefixed
 * strings, and a file record's folder, name and flags byte. Every write goes through
 * WriteLogBytes, which ignores the written count.
 */
#include "system/uninstall_log.h"

#include <string.h>

#include "common/bytes.h"
#include "common/text.h"
#include "package/format.h"
#include "variables/destination.h"

void WriteLogBytes(FileHandle log, const void* data, uint32_t n) {
    uint32_t done = 0;
    FileWrite(log, data, n, &done);
}

void WriteLogHeader(FileHandle log, uint16_t type, uint16_t flags, uint32_t size) {
    uint8_t h[8];
    StoreU16(h, type);
    StoreU16(h + 2, flags);
    StoreU32(h + 4, size);
    WriteLogBytes(log, h, 8);
}

void WriteLogString(FileHandle log, const char* text) {
    size_t n = strlen(text);
    // Longer text is cut to 65535 bytes, so the prefix always matches the bytes written.
    uint16_t length = n > 0xFFFF ? 0xFFFF : (uint16_t)n;
    uint8_t b[2];
    StoreU16(b, length);
    WriteLogBytes(log, b, 2);
    WriteLogBytes(log, text, length);
}

void LogPlace(const char* destination, const char* uninstallerFolder, char* folder, char* name) {
    size_t n = strlen(uninstallerFolder);
    bool below = false;
    // The case-blind prefix is copied into a 261-byte buffer, so uninstaller folders longer than
    // 260 bytes never count as enclosing.
    if (n && n <= strlen(destination) && n < 261) {
        char head[261];
        memcpy(head, destination, n);
        head[n] = 0;
        below = EqualsNoCase(head, uninstallerFolder);
    }
    const char* rest = below ? destination + n : destination;
    int at = LastBackslash(rest);
    const char* slash = at >= 0 ? rest + at : nullptr;
    if (!slash) {
        CopyBounded(folder, 260, below ? "." : "");
        CopyBounded(name, 260, rest);
        return;
    }
    // Example: uninstaller folder "C:\App\" and destination "C:\App\sub\a.txt" give rest
    // "sub\a.txt", folder ".\sub" and name "a.txt".
    size_t folderLength = (size_t)(slash - rest);
    if (below) {
        CopyBounded(folder, 260, ".\\");
        // Two prefix bytes, at most 257 copied bytes and the terminator fill exactly 260 bytes.
        size_t at = 2, m = folderLength < 257 ? folderLength : 257;
        memcpy(folder + at, rest, m);
        folder[at + m] = 0;
    } else {
        size_t m = folderLength < 259 ? folderLength : 259;
        memcpy(folder, rest, m);
        folder[m] = 0;
    }
    CopyBounded(name, 260, slash + 1);
}

uint8_t LogFileFlags(uint32_t flags, uint32_t flags2, uint32_t destType) {
    uint8_t b = 0;
    // Shared files in the install folder do not get the shared bit.
    if ((flags & entry::kShared) && destType != kDestInstallFolder) b |= 0x01;
    if (destType == kDestFonts) b |= 0x02;
    if ((flags & entry::kRegister) && !(flags2 & (0x2000 | 0x4000))) b |= 0x04;
    if (flags & entry::kMustNotBeInUse) b |= 0x08;
    return b;
}
