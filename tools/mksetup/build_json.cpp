// The JSON report of `mksetup build --json`, for scripts that publish what
// a build wrote.
#include "build.h"
#include "json.h"

namespace mksetup {

// Each files entry is paired with fileSizes by index; a file with no matching size is written with
// size 0 instead of reading past the end of fileSizes.
std::string BuildReportJson(const std::string& output, const BuildReport& report) {
    // Index 0 stays null because the method loop starts at 1 and never reads it.
    static const char* const kMethodNames[4] = {nullptr, "zlib", "bzip2", "lzma"};
    JsonWriter w;
    w.BeginObject();
    w.Key("output");
    w.Utf8String(output);
    w.Key("size");
    w.Number(report.setupSize);
    w.Key("files");
    w.BeginArray();
    for (size_t i = 0; i < report.files.size(); ++i) {
        w.BeginObject();
        w.Key("path");
        w.Utf8String(report.files[i]);
        w.Key("size");
        w.Number(i < report.fileSizes.size() ? report.fileSizes[i] : 0);
        w.EndObject();
    }
    w.EndArray();
    w.Key("items");
    w.Number(report.items);
    w.Key("methods");
    w.BeginObject();
    for (int m = 1; m < 4; ++m) {
        const MethodTotals& t = report.methods[m];
        // Methods that packed no items are left out, so "methods" is an empty object when nothing
        // was packed.
        if (!t.items) continue;
        w.Key(kMethodNames[m]);
        w.BeginObject();
        w.Key("items");
        w.Number(t.items);
        w.Key("packed");
        w.Number(t.packed);
        w.Key("unpacked");
        w.Number(t.unpacked);
        w.EndObject();
    }
    w.EndObject();
    w.Key("signature");
    // An unsigned setup program is reported as JSON null, not as an empty string.
    if (report.signature.empty()) w.Null();
    else w.Utf8String(report.signature);
    w.EndObject();
    return w.text();
}

}  // namespace mksetup
