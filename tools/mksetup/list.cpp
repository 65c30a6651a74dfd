// Listing a package: what it shows, installs and changes, per language.
#include <stdio.h>

#include "commands.h"
#include "decode.h"
#include "json.h"
#include "package/format.h"
#include "startup/background.h"
#include "reader.h"

namespace mksetup {

namespace {

// Gives eight uppercase hex digits, zero padded, so 0x1F becomes "0000001F".
std::string Hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string ActionText(const EntryView& e) {
    // Bits 24 to 26 hold the stage, and 0 means the entry has no action. Bit 27 chooses "open"
    // over "run". Stages above 4 are shown by number. Example: flags 0x31000000 give stage 1 with
    // bits 28 and 29 set, so the text is "run at install, wait, delete after".
    uint32_t stage = (e.flags >> 24) & 7;
    if (!stage) return "";
    static const char* const stages[] = {"", "install", "finish-page", "exit", "finish-option"};
    std::string s = std::string(e.flags & 0x8000000 ? "open" : "run") + " at " +
                    (stage <= 4 ? std::string(stages[stage]) : "stage " + std::to_string(stage));
    if (e.flags & 0x10000000) s += ", wait";
    // "Delete after" needs both bits 28 and 29, and bit 28 alone has already added ", wait", so
    // "delete after" always follows "wait".
    if ((e.flags & 0x30000000) == 0x30000000) s += ", delete after";
    if (e.flags & 0x40000000) s += ", ask";
    if (e.flags & 0x80000000u) s += ", after restart";
    if (!e.strings[8].empty()) s += ", args \"" + e.strings[8] + "\"";
    // A nonzero .NET field names the version whose presence skips the action, and 0 adds nothing.
    uint32_t dotnet = (e.flags2 & entry::kDotNetMask) >> entry::kDotNetShift;
    static const char* const versions[] = {"", "1.0", "1.1", "2.0", "3.0", "3.5", "4.0", "7"};
    if (dotnet) s += std::string(", unless .NET ") + versions[dotnet] + " is present";
    return s;
}

// A COLORREF (0x00BBGGRR) as "#RRGGBB".
std::string ColourText(uint32_t c) {
    char buf[16];
    // Example: 0x00FF8000 gives "#0080FF".
    snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

std::string PictureText(const PictureView& p) {
    // A zero width marks an absent picture, and the colour count is shown only when it is nonzero.
    if (!p.width) return "none";
    std::string s = std::to_string(p.width) + "x" + std::to_string(p.height) + ", " +
                    std::to_string(p.bits) + "-bit";
    if (p.colours) s += ", " + std::to_string(p.colours) + " colours";
    return s;
}

std::string ShowName(uint32_t show) {
    static const char* const names[] = {"normal", "minimized", "maximized", "3"};
    // Only the low two bits are used, and the value 3 has no name, so it prints as the digit.
    return names[show & 3];
}

// The background window: its options, colours and pictures; "" without one.
std::string BackgroundText(const PackageView& v) {
    if (!(v.configFlags & config::kBackgroundWindow)) return "";
    std::string o = "background:";
    for (const std::string& n : BackgroundFlagNames(v.configFlags)) o += " " + n;
    o += ", colours " + ColourText(v.color1);
    // The second colour appears only when the gradient flag is set.
    if (v.configFlags & kBackgroundGradient) o += " to " + ColourText(v.color2);
    o += "\n";
    for (const PictureView& p : v.backgrounds)
        o += "  picture for " + std::to_string(p.screenWidth) + "x" + std::to_string(p.screenHeight) +
             ": " + PictureText(p) + "\n";
    return o;
}

void PictureJson(const PictureView& p, JsonWriter& j) {
    j.BeginObject();
    j.Key("width"); j.Number((uint64_t)p.width);
    j.Key("height"); j.Number((uint64_t)p.height);
    j.Key("bits"); j.Number((uint64_t)p.bits);
    j.Key("colours"); j.Number((uint64_t)p.colours);
    // The screen pair is written only when screenWidth is nonzero.
    if (p.screenWidth) {
        j.Key("screen");
        j.BeginArray(); j.Number((uint64_t)p.screenWidth); j.Number((uint64_t)p.screenHeight); j.EndArray();
    }
    j.EndObject();
}

// Writes two keys into the caller's open object. The first is "background", holding the window
// flag, the option names, one or two colours and the background pictures, and the second is
// "pictures", holding the package's other pictures. Unlike BackgroundText, it writes the
// background object even when the window flag is off.
void BackgroundJson(const PackageView& v, JsonWriter& j) {
    j.Key("background");
    j.BeginObject();
    j.Key("window"); j.Bool(v.configFlags & config::kBackgroundWindow);
    j.Key("options"); j.StringArray(BackgroundFlagNames(v.configFlags));
    j.Key("colours");
    j.BeginArray();
    j.String(ColourText(v.color1));
    if (v.configFlags & kBackgroundGradient) j.String(ColourText(v.color2));
    j.EndArray();
    j.Key("pictures");
    j.BeginArray();
    for (const PictureView& p : v.backgrounds) PictureJson(p, j);
    j.EndArray();
    j.EndObject();
    j.Key("pictures");
    j.BeginArray();
    for (const PictureView& p : v.pictures) PictureJson(p, j);
    j.EndArray();
}

std::string RegistryType(const builder::RegistryEntry& r) {
    // Bit 0x4 (delete) takes precedence over bit 0x2 (dword), and with neither bit set the value
    // is a string.
    return r.flags & 0x4 ? "delete" : r.flags & 0x2 ? "dword" : "string";
}

std::string KeyRootName(uint32_t handle) {
    static const char* const roots[] = {"HKCR", "HKCU", "HKLM", "HKU"};
    // Only the handles 0x80000000 to 0x80000003 have names, and any other handle prints in hex,
    // e.g. "root 80000005".
    return handle >= 0x80000000u && handle <= 0x80000003u ? roots[handle - 0x80000000u]
                                                           : "root " + Hex(handle);
}

// What the uninstaller of one language is told: its file, texts, options,
// keys and extra deletions. texts is empty when the entry's data could not
// be read (textsProblem says why).
struct UninstallerInfo {
    const EntryView* entry = nullptr;
    std::vector<std::string> texts;
    std::string textsProblem;
};

// Takes the first file of the language that is an uninstaller. With none, entry stays null and
// texts stays empty with no problem set. When decoding fails, the function returns with whatever
// DecodeUninstallerData left in textsProblem.
UninstallerInfo ReadUninstallerInfo(const PackageView& v, const LanguageView& l) {
    UninstallerInfo info;
    for (const EntryView& e : l.files)
        if (e.isUninstaller()) {
            // The pointer refers into l.files, so the info is only usable while that language view
            // lives.
            info.entry = &e;
            break;
        }
    if (!info.entry) return info;
    builder::Bytes stream;
    if (!DecodeUninstallerData(v, *info.entry, &stream, &info.textsProblem))
        return info;
    if (!ReadUninstallerTexts(stream, &info.texts))
        info.textsProblem = "its data holds no readable texts record";
    return info;
}

void UninstallerText(const LanguageView& l, const UninstallerInfo& u, std::string* o) {
    const UninstallerView& b = l.uninstall;
    // Nothing is printed when the language has neither an uninstaller entry nor an uninstaller
    // block.
    if (!u.entry && !b.present) return;
    *o += "  uninstaller: " + (u.entry ? PackageTextToUtf8(u.entry->name()) : "(no uninstaller entry)");
    // The look, the command and the document are shown only when the block carries options.
    if (b.hasOptions) {
        *o += b.flags & kUninstallVisualStyles ? ", system visual styles" : ", classic look";
        if (!b.command.empty())
            *o += std::string(", runs ") + (b.flags & kUninstallWaitForCommand ? "and waits for " : "") +
                  "\"" + PackageTextToUtf8(b.command) + "\" first";
        if (!b.document.empty()) *o += ", opens \"" + PackageTextToUtf8(b.document) + "\" at the end";
    }
    *o += "\n";
    if (b.damaged) *o += "    the uninstaller block is damaged\n";
    for (const builder::UninstallKey& k : b.keys)
        *o += "    removes key: " + KeyRootName(k.root) + "\\" + PackageTextToUtf8(k.path) + "\n";
    for (const std::string& p : b.extraPatterns)
        *o += "    deletes: " + PackageTextToUtf8(p) + "\n";
    for (const auto& a : b.associations)
        *o += "    removes association: " + PackageTextToUtf8(a.second) + " -> " +
              PackageTextToUtf8(a.first) + "\n";
    if (!u.textsProblem.empty()) *o += "    texts cannot be read: " + u.textsProblem + "\n";
    for (size_t i = 0; i < u.texts.size(); ++i) {
        std::string t = PackageTextToUtf8(u.texts[i]);
        // Each CRLF becomes the two characters backslash and n, which keeps every text on one line
        // of the listing.
        for (size_t at; (at = t.find("\r\n")) != std::string::npos;) t.replace(at, 2, "\\n");
        *o += "    text " + std::to_string(i) + ": " + t + "\n";
    }
}

void UninstallerJson(const LanguageView& l, const UninstallerInfo& u, JsonWriter& j) {
    const UninstallerView& b = l.uninstall;
    j.Key("uninstaller");
    // A language without an uninstaller gets an empty object rather than no key, so readers always
    // find "uninstaller".
    if (!u.entry && !b.present) {
        j.BeginObject();
        j.EndObject();
        return;
    }
    j.BeginObject();
    // Every field is written even when empty, except texts_problem.
    j.Key("file"); j.String(u.entry ? u.entry->name() : "");
    j.Key("block_damaged"); j.Bool(b.damaged);
    j.Key("visual_styles"); j.Bool(b.flags & kUninstallVisualStyles);
    j.Key("command"); j.String(b.command);
    j.Key("wait_for_command"); j.Bool(b.flags & kUninstallWaitForCommand);
    j.Key("document"); j.String(b.document);
    j.Key("keys");
    j.BeginArray();
    for (const builder::UninstallKey& k : b.keys) {
        j.BeginObject();
        j.Key("root"); j.String(KeyRootName(k.root));
        j.Key("key"); j.String(k.path);
        j.EndObject();
    }
    j.EndArray();
    j.Key("delete"); j.StringArray(b.extraPatterns);
    j.Key("texts"); j.StringArray(u.texts);
    if (!u.textsProblem.empty()) { j.Key("texts_problem"); j.String(u.textsProblem); }
    j.EndObject();
}

void Text(const EntryView& e, std::string* o) {
    char line[64];
    // Sizes are right-aligned in ten-character columns, and the detail lines below are indented to
    // line up past them.
    snprintf(line, sizeof line, "    %10u %10u  ", e.size, e.packedSize);
    *o += line + PackageTextToUtf8(e.name()) + "  -> " + DestinationName(e);
    // Destination type 8 carries its own folder in strings[9], the same value the JSON gives as
    // custom_folder.
    if (e.destType == 8) *o += " (" + PackageTextToUtf8(e.strings[9]) + ")";
    *o += "\n";
    std::string flags;
    // Flag names are joined with single spaces, and the line is left out when there are none.
    for (const std::string& f : EntryFlagNames(e)) flags += (flags.empty() ? "" : " ") + f;
    if (!flags.empty()) *o += "                           flags: " + flags + "\n";
    // A negative solidBlock means the entry is not in a solid block.
    if (e.solidBlock >= 0)
        *o += "                           solid block " + std::to_string(e.solidBlock) + " at " +
              std::to_string(e.solidStart) + "\n";
    if (e.isPatch())
        *o += "                           patch of language " + std::to_string(e.baseSlot) +
              " entry " + std::to_string(e.baseIndex) + "\n";
    std::string action = ActionText(e);
    if (!action.empty()) *o += "                           action: " + PackageTextToUtf8(action) + "\n";
    // A start menu shortcut exists when its name in strings[2] is set, and strings[1] holds its
    // folders, joined to the name with a backslash.
    if (!e.strings[2].empty())
        *o += "                           start menu: " + PackageTextToUtf8(e.strings[1]) + "\\" +
              PackageTextToUtf8(e.strings[2]) + "\n";
    if (!e.strings[5].empty())
        *o += "                           desktop: " + PackageTextToUtf8(e.strings[5]) + "\n";
}

// Builds one JSON object for the whole package, with the languages in the same order as the text
// listing. Package strings go through String and are converted from code page 1252 on the way.
void Json(const PackageView& v, const std::vector<UninstallerInfo>& uninstallers, JsonWriter& j) {
    j.BeginObject();
    j.Key("file"); j.String(v.path);
    if (!v.title.empty()) { j.Key("title"); j.String(v.title); }
    j.Key("wizard_size"); j.BeginArray(); j.Number((uint64_t)v.pageWidth); j.Number((uint64_t)v.pageHeight); j.EndArray();
    j.Key("background_window"); j.Bool(v.configFlags & 0x2);
    j.Key("required_file"); j.String(v.requiredFile);
    j.Key("download_base"); j.String(v.downloadBase);
    j.Key("uninstaller_size"); j.Number(v.uninstallerSize);
    const char* const scopes[] = {"admin", "user", "highest"};
    // A privileges value above 2 is reported as "admin".
    j.Key("privileges"); j.String(scopes[v.privileges < 3 ? v.privileges : 0]);
    j.Key("remove_earlier"); j.Bool(v.configFlags & config::kRemoveEarlierInstall);
    j.Key("remove_other_languages"); j.Bool(v.configFlags & config::kRemoveOtherLanguages);
    BackgroundJson(v, j);
    // A negative previewPage means the package has no preview.
    if (v.previewPage >= 0) {
        j.Key("preview_page"); j.String(PageName((uint8_t)v.previewPage));
        j.Key("preview_language"); j.Number((uint64_t)v.previewLanguage);
    }
    j.Key("arch"); j.String(v.targetFlags & target::kX64 ? "x64" : "x86");
    j.Key("language_choice"); j.String(v.targetFlags & target::kAutoLanguage ? "auto" : "ask");
    // Language ids are listed only when the package has a target record, in their stored order.
    if (v.hasTarget) {
        j.Key("language_ids");
        j.BeginArray();
        for (uint16_t id : v.languageIds) j.Number(id);
        j.EndArray();
    }
    j.Key("languages");
    j.BeginArray();
    for (const LanguageView& l : v.languages) {
        j.BeginObject();
        j.Key("slot"); j.Number((uint64_t)l.slot);
        j.Key("name"); j.String(l.languageName);
        j.Key("product"); j.String(l.displayName);
        j.Key("default_folder"); j.String(l.defaultFolder);
        j.Key("flags"); j.StringArray(LanguageFlagNames(l.flags));
        if (!l.licence.empty()) { j.Key("licence"); j.String(l.licence); }
        j.Key("pages");
        std::vector<std::string> pages;
        for (uint8_t p : l.pages) pages.push_back(PageName(p));
        j.StringArray(pages);
        j.Key("files");
        j.BeginArray();
        for (const EntryView& e : l.files) {
            j.BeginObject();
            j.Key("name"); j.String(e.name());
            j.Key("destination"); j.String(DestinationName(e));
            if (e.destType == 8) { j.Key("custom_folder"); j.String(e.strings[9]); }
            j.Key("size"); j.Number(e.size);
            j.Key("packed_size"); j.Number(e.packedSize);
            // The checksum is written as an eight-digit hex string, not as a number.
            j.Key("checksum"); j.String(Hex(e.checksum));
            j.Key("data_offset"); j.Number(e.dataOffset);
            if (e.solidBlock >= 0) {
                j.Key("solid_block"); j.Number((uint64_t)e.solidBlock);
                j.Key("solid_start"); j.Number(e.solidStart);
            }
            j.Key("flags"); j.StringArray(EntryFlagNames(e));
            if (e.isPatch()) {
                j.Key("patch_base");
                j.BeginObject();
                j.Key("slot"); j.Number(e.baseSlot);
                j.Key("index"); j.Number(e.baseIndex);
                j.EndObject();
            }
            std::string action = ActionText(e);
            if (!action.empty()) { j.Key("action"); j.String(action); }
            if (!e.strings[2].empty()) {
                j.Key("start_menu");
                j.BeginObject();
                j.Key("folders"); j.String(e.strings[1]);
                j.Key("name"); j.String(e.strings[2]);
                j.Key("args"); j.String(e.strings[3]);
                j.Key("icon"); j.String(e.strings[4]);
                // The start menu show mode is in the low two bits of flags2, and the desktop one,
                // below, is in the next two bits.
                j.Key("show"); j.String(ShowName(e.flags2));
                j.EndObject();
            }
            if (!e.strings[5].empty()) {
                j.Key("desktop");
                j.BeginObject();
                j.Key("name"); j.String(e.strings[5]);
                j.Key("args"); j.String(e.strings[6]);
                j.Key("icon"); j.String(e.strings[7]);
                j.Key("show"); j.String(ShowName(e.flags2 >> 2));
                j.EndObject();
            }
            j.EndObject();
        }
        j.EndArray();
        j.Key("registry");
        j.BeginArray();
        for (const builder::RegistryEntry& r : l.registry) {
            j.BeginObject();
            j.Key("root"); j.String(RootName(r.root));
            j.Key("key"); j.String(r.key);
            j.Key("value"); j.String(r.valueName);
            j.Key("data"); j.String(r.data);
            j.Key("type"); j.String(RegistryType(r));
            j.Key("only_if_missing"); j.Bool(r.flags & 1);
            j.EndObject();
        }
        j.EndArray();
        j.Key("ini");
        j.BeginArray();
        for (const builder::IniEntry& e : l.ini) {
            j.BeginObject();
            j.Key("file"); j.String(e.file);
            j.Key("section"); j.String(e.section);
            j.Key("key"); j.String(e.key);
            j.Key("value"); j.String(e.value);
            j.Key("only_if_missing"); j.Bool(e.flags & 1);
            j.EndObject();
        }
        j.EndArray();
        // uninstallers was filled in the order of v.languages, so this lookup by slot needs each
        // language's slot to equal its position in that list.
        UninstallerJson(l, uninstallers[l.slot], j);
        j.Key("text_edits");
        j.BeginArray();
        for (const builder::TextEditEntry& e : l.textEdits) {
            j.BeginObject();
            j.Key("file"); j.String(e.file);
            j.Key("text"); j.String(e.text);
            // pattern holds raw bytes and is copied into a string before it is converted and
            // quoted.
            j.Key("after"); j.String(std::string(e.pattern.begin(), e.pattern.end()));
            j.Key("append"); j.Bool(e.flags & 0x8);
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

}  // namespace

int ListPackage(const std::string& setup, bool json, std::ostream& out, std::ostream& err) {
    PackageView v;
    std::string why;
    // On failure the reason goes to err and 1 is returned, while success returns 0 in both output
    // modes.
    if (!OpenPackage(setup, &v, &why)) {
        err << setup << ": " << why << "\n";
        return 1;
    }
    std::vector<UninstallerInfo> uninstallers;
    // All uninstaller data is read while the package is open. After ClosePackage only the fields
    // of v and the gathered infos are used.
    for (const LanguageView& l : v.languages) uninstallers.push_back(ReadUninstallerInfo(v, l));
    ClosePackage();
    if (json) {
        JsonWriter j;
        Json(v, uninstallers, j);
        // JSON output is a single line followed by a newline, while the text listing is built in
        // one string and written at the end.
        out << j.text() << "\n";
        return 0;
    }
    std::string o = setup + ": " + std::to_string(v.languages.size()) + " language(s), wizard " +
                    std::to_string(v.pageWidth) + "x" + std::to_string(v.pageHeight);
    if (v.uninstallerSize) o += ", uninstaller " + std::to_string(v.uninstallerSize) + " bytes";
    o += "\n";
    if (v.previewPage >= 0)
        o += "preview: page " + PageName((uint8_t)v.previewPage) + " of language " +
             std::to_string(v.previewLanguage) + ", installs nothing\n";
    if (!v.title.empty()) o += "title: " + PackageTextToUtf8(v.title) + "\n";
    if (v.targetFlags & target::kX64) o += "a 64-bit product: installs on 64-bit Windows only\n";
    // Each id prints as four uppercase hex digits after a space, so 0x0409 gives " 0409".
    if (v.targetFlags & target::kAutoLanguage) {
        o += "language: the user's interface language chooses among";
        char id[8];
        for (uint16_t l : v.languageIds) {
            snprintf(id, sizeof id, " %04X", l);
            o += id;
        }
        o += "\n";
    }
    if (!v.requiredFile.empty()) o += "required file: " + PackageTextToUtf8(v.requiredFile) + "\n";
    if (!v.downloadBase.empty()) o += "download base: " + PackageTextToUtf8(v.downloadBase) + "\n";
    o += BackgroundText(v);
    for (size_t i = 0; i < v.pictures.size(); ++i)
        o += "picture " + std::to_string(i + 1) + ": " + PictureText(v.pictures[i]) + "\n";
    // The default scope prints nothing, and only the user and highest scopes get a line.
    if (v.privileges == scope::kUser) o += "installs for the user alone\n";
    if (v.privileges == scope::kHighest) o += "installs for all users when elevated, else for the user\n";
    if (v.configFlags & config::kRemoveOtherLanguages)
        o += "removes the other languages' installations first\n";
    if (v.configFlags & config::kRemoveEarlierInstall)
        o += "removes the earlier installation of its language first\n";
    for (const LanguageView& l : v.languages) {
        o += "\nlanguage " + std::to_string(l.slot) + ": " + PackageTextToUtf8(l.languageName) +
             " - " + PackageTextToUtf8(l.displayName) + "\n";
        o += "  folder: " + PackageTextToUtf8(l.defaultFolder) + "\n";
        std::string options;
        for (const std::string& n : LanguageFlagNames(l.flags)) options += " " + n;
        if (!options.empty()) o += "  options:" + options + "\n";
        if (!l.licence.empty()) {
            std::string text = PackageTextToUtf8(l.licence);
            // Example: "a\r\nb\r\n" becomes "a\nb\n", and the trailing newline is then dropped.
            // That way the loop below, which runs until start passes the end, prints "a" and "b"
            // without an extra empty line.
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
            // licence is not empty here and replacing CRLF keeps at least one character, so back()
            // has a character to read.
            if (text.back() == '\n') text.pop_back();
            o += "  licence:\n";
            for (size_t start = 0; start <= text.size();) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                o += "    | " + text.substr(start, end - start) + "\n";
                start = end + 1;
            }
        }
        o += "  pages:";
        for (uint8_t p : l.pages) o += " " + PageName(p);
        // The solid block count is added to the pages line, and only when it is nonzero.
        if (l.solidBlocks) o += "\n  solid blocks: " + std::to_string(l.solidBlocks);
        o += "\n  files (size, packed, name -> destination):\n";
        for (const EntryView& e : l.files) Text(e, &o);
        for (const builder::RegistryEntry& r : l.registry)
            o += "  registry: " + RootName(r.root) + "\\" + PackageTextToUtf8(r.key) + " [" +
                 PackageTextToUtf8(r.valueName) + "] = " + PackageTextToUtf8(r.data) + " (" +
                 RegistryType(r) + ")\n";
        for (const builder::IniEntry& e : l.ini)
            o += "  ini: " + PackageTextToUtf8(e.file) + " [" + PackageTextToUtf8(e.section) + "] " +
                 PackageTextToUtf8(e.key) + " = " + PackageTextToUtf8(e.value) + "\n";
        for (const builder::TextEditEntry& e : l.textEdits)
            o += "  text edit: " + PackageTextToUtf8(e.file) + "\n";
        UninstallerText(l, uninstallers[l.slot], &o);
    }
    out << o;
    return 0;
}

}  // namespace mksetup
