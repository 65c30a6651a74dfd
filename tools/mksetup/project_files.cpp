// The file entries of a package: [[files]] tables (one entry per matched
// source, with its destination, options, packing, shortcuts and action),
// [[folders]], and the checks across entries: one name per destination and
// system, patch bases.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "glob.h"
#include "project_parser.h"

namespace mksetup {

namespace {

// Pairs a 'destination' value with the number stored in FileSpec::destType. Two names share type
// 0: "install-folder" and "beside-setup". ParseDestination tells them apart by also setting
// kStaysBesideSetup for the latter.
struct Destination {
    const char* name;
    uint32_t type;
};
// The order here is also the order of the candidates DidYouMean is given for an unknown
// destination.
const Destination kDestinations[] = {
    {"install-folder", 0}, {"windows", 1}, {"system-shared", 2}, {"fonts", 3},
    {"desktop", 5}, {"common-desktop", 6}, {"temp", 7}, {"custom", 8},
    {"documents", 9}, {"app-data", 10}, {"beside-setup", 0},
};

// One file option may set bits in both flag words. "reg-file" and "type-library" set kRegister in
// flags plus their own flags2 bit. "read-only" and "hidden" touch only flags2.
struct FlagName {
    const char* name;
    uint32_t flags;
    uint32_t flags2;
};
const FlagName kFileOptions[] = {
    {"must-not-be-in-use", entry::kMustNotBeInUse, 0},
    {"version-check", entry::kCheckVersion, 0},
    {"language-check", entry::kCheckLanguage, 0},
    {"keep-times", entry::kSetTimes, 0},
    {"no-cancel-after", entry::kNoCancelAfter, 0},
    {"from-setup-folder", entry::kFromSetupFolder, 0},
    {"only-if-missing", entry::kOnlyIfMissing, 0},
    {"keep-at-uninstall", entry::kKeepAtUninstall, 0},
    {"shared", entry::kShared, 0},
    {"screen-saver", entry::kScreenSaver, 0},
    {"register", entry::kRegister, 0},
    {"reg-file", entry::kRegister, entry::kRegisterRegFile},
    {"type-library", entry::kRegister, entry::kRegisterTypeLibrary},
    {"read-only", 0, 0x1000},
    {"hidden", 0, 0x800},
};

// Each system name is one bit of the entry's flags. ParseFileOptions ORs in the listed ones, and
// CheckNameClashes compares entries through these bits masked with kSystemMaskBits.
const std::pair<const char*, uint32_t> kSystems[] = {
    {"95", 0x2000}, {"98", 0x4000}, {"me", 0x8000}, {"nt4", 0x10000},
    {"2000", 0x20000}, {"xp", 0x40000}, {"vista", 0x80000},
};

}  // namespace

// Turns a Unix mtime into FILETIME units, e.g. tv_sec = 0, tv_nsec = 0 gives 11644473600 * 10^7 =
// 116444736000000000.
static uint64_t FileTimeOf(const struct stat& st) {
    // 100 ns units since 1601-01-01; never later than SOURCE_DATE_EPOCH, so
    // that a reproducible build embeds the same times.
    uint64_t t = ((uint64_t)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull +
                 (uint64_t)st.st_mtim.tv_nsec / 100;
    // A zero limit means no cap: the stat time is returned as it is.
    uint64_t limit = SourceDateLimit();
    return limit && t > limit ? limit : t;
}

// Parse has already checked that 'files' is an array of tables, so as_table is never null here.
// The name check runs once, after every table, so clashes between different [[files]] tables are
// seen; [[folders]] entries, read earlier, are skipped by it.
void Parser::ParseFiles(const toml::array& files) {
    for (const toml::node& node : files) ParseFileTable(*node.as_table());
    CheckNameClashes();
}

// One [[files]] table: its entries, one per source file it matches, or one
// without data for a file that is not in the package.
void Parser::ParseFileTable(const toml::table& t) {
    // The order of the steps matters: ParseFileOptions reads destType set by ParseDestination (the
    // 'shared' check), and AddFileEntries reads the no-data flags both of them set.
    CheckKeys(t, "files", "[[files]]");
    // plan is a template: AddFileEntries copies it once per matched source, so every option below
    // applies to every file the table matches.
    FilePlan plan;
    plan.pos = Pos(t);
    // The table's own 'compression' key, read in ParsePacking, overrides this default.
    plan.compression = defaultCompression_;
    ParseDestination(t, &plan.desc);
    ParseFileOptions(t, &plan.desc);
    ParsePacking(t, &plan);
    // A start-menu shortcut and a desktop link write to separate fields and separate show bits, so
    // one table may have both.
    if (const toml::table* s = Table(t, "shortcut")) ParseShortcut(*s, false, &plan);
    if (const toml::table* s = Table(t, "desktop")) ParseShortcut(*s, true, &plan);
    if (const toml::table* a = Table(t, "action")) ParseAction(*a, &plan);
    // An empty list means the entries belong to every language.
    plan.languages = LanguageFilter(t);
    AddFileEntries(t, plan);
}

// 'destination' and, for a custom one, 'custom_folder'.
void Parser::ParseDestination(const toml::table& t, builder::FileSpec* f) {
    std::vector<std::string> destNames;
    for (const Destination& d : kDestinations) destNames.push_back(d.name);
    // The default when 'destination' is absent; Str leaves it unchanged then.
    std::string dest = "install-folder";
    SourcePos destPos;
    Str(t, "destination", &dest, &destPos);
    bool known = false;
    for (const Destination& d : kDestinations)
        if (dest == d.name) {
            known = true;
            f->destType = d.type;
            // Only this flag distinguishes beside-setup from install-folder; AddFileEntries treats
            // such an entry as one that may have no 'source'.
            if (dest == "beside-setup") f->flags |= entry::kStaysBesideSetup;
        }
    if (!known)
        Error(destPos, "unknown destination '" + dest + "'" + DidYouMean(dest, destNames));
    std::string custom;
    SourcePos customPos;
    // custom_folder given with another destination is reported but still stored.
    if (Str(t, "custom_folder", &custom, &customPos)) {
        if (dest != "custom")
            Error(customPos, "'custom_folder' needs destination = \"custom\"");
        f->customFolder = PathText(custom, customPos);
        CheckVariables(t, "custom_folder");
    } else if (dest == "custom") {
        // A custom destination without a folder is reported at the 'destination' string.
        Error(destPos, "destination \"custom\" needs a 'custom_folder'");
    }
}

// 'options' and 'systems' into the entry's flags; the destination is known.
void Parser::ParseFileOptions(const toml::table& t, builder::FileSpec* f) {
    std::vector<std::string> optionNames;
    for (const FlagName& fl : kFileOptions) optionNames.push_back(fl.name);
    std::vector<std::string> systemNames;
    for (auto& s : kSystems) systemNames.push_back(s.first);
    std::vector<std::pair<std::string, SourcePos>> list;
    StrList(t, "options", &list);
    for (auto& o : list) {
        bool found = false;
        for (const FlagName& fl : kFileOptions)
            if (o.first == fl.name) {
                f->flags |= fl.flags;
                f->flags2 |= fl.flags2;
                found = true;
            }
        if (!found)
            Error(o.second, "unknown file option '" + o.first + "'" +
                                DidYouMean(o.first, optionNames));
        // The check runs after each option found, so with ["reg-file", "type-library"] the error
        // is placed at the second one, the option that completes the pair.
        if (found && (f->flags2 & entry::kRegisterRegFile) && (f->flags2 & entry::kRegisterTypeLibrary))
            Error(o.second, "a file is registered one way: 'register' (self-registration), "
                            "'reg-file' or 'type-library'");
        // Type 0 covers both install-folder and beside-setup, so 'shared' is rejected for either.
        if (found && (f->flags & entry::kShared) && f->destType == 0)
            Error(o.second, "'shared' counts the users of a file outside the installation "
                            "folder; give it another destination (\"system-shared\" for "
                            "the shared system folder)");
    }
    list.clear();
    // Only the listed systems' bits are set; without a 'systems' key the entry gets the whole mask
    // and so claims every system.
    if (StrList(t, "systems", &list)) {
        for (auto& s : list) {
            bool found = false;
            for (auto& sys : kSystems)
                if (s.first == sys.first) {
                    f->flags |= sys.second;
                    found = true;
                }
            if (!found)
                Error(s.second, "unknown system '" + s.first + "'" +
                                    DidYouMean(s.first, systemNames) +
                                    "; systems are 95, 98, me, nt4, 2000, xp, vista");
        }
    } else {
        f->flags |= entry::kSystemMaskBits;
    }
}

// How the entry is packed and checked: 'compression', 'external',
// 'version', 'language_id' and 'patch_base'.
void Parser::ParsePacking(const toml::table& t, FilePlan* plan) {
    builder::FileSpec& f = plan->desc;
    std::string c;
    SourcePos cpos;
    if (Str(t, "compression", &c, &cpos)) {
        if (c == "zlib") plan->compression = Compression::kZlib;
        else if (c == "bzip2") plan->compression = Compression::kBzip2;
        else if (c == "lzma") plan->compression = Compression::kLzma;
        else if (c == "smallest") plan->compression = Compression::kSmallest;
        else Error(cpos, "unknown compression '" + c + "'" +
                             DidYouMean(c, {"zlib", "bzip2", "lzma", "smallest"}));
    }
    bool external = false;
    if (Bool(t, "external", &external) && external) f.flags |= entry::kExternalData;
    std::string version;
    SourcePos vpos;
    if (Str(t, "version", &version, &vpos)) {
        unsigned a = 0, b = 0, cc = 0, d = 0;
        char extra;
        int n = sscanf(version.c_str(), "%u.%u.%u.%u%c", &a, &b, &cc, &d, &extra);
        if (n < 1 || n > 4 || a > 0xFFFF || b > 0xFFFF || cc > 0xFFFF || d > 0xFFFF)
            Error(vpos, "'version' must look like \"1.2.3.4\"");
        f.version.versionMS = (a << 16) | b;
        f.version.versionLS = (cc << 16) | d;
    }
    int64_t lid;
    // Int itself enforces the 0 to 0xFFFF range and reports a value outside it.
    if (Int(t, "language_id", &lid, 0, 0xFFFF)) f.version.languageId = (uint32_t)lid;
    Str(t, "patch_base", &plan->patchBase, &plan->patchPos);
    // Backslashes make the base comparable with entry names, which are built with backslashes;
    // ResolvePatchBases matches them ignoring case.
    std::replace(plan->patchBase.begin(), plan->patchBase.end(), '/', '\\');
}

// The entries of one [[files]] table, named from 'into' and 'name': one per
// file its 'source' patterns match, or one without data.
void Parser::AddFileEntries(const toml::table& t, const FilePlan& plan) {
    const builder::FileSpec& f = plan.desc;
    std::string into, name;
    SourcePos intoPos, namePos;
    if (Str(t, "into", &into, &intoPos)) CheckEntryName(into, intoPos);
    bool named = Str(t, "name", &name, &namePos);
    if (named) CheckEntryName(name, namePos);
    // Trailing separators are dropped so that "bin/" and "bin" both give entries like "bin\a.dll".
    std::replace(into.begin(), into.end(), '/', '\\');
    while (!into.empty() && into.back() == '\\') into.pop_back();
    std::replace(name.begin(), name.end(), '/', '\\');
    // Joins 'into' and a relative name: into "bin", relative "sub/a.dll" gives "bin\sub\a.dll";
    // without 'into' the name is used alone.
    auto entryName = [&](const std::string& relative) {
        std::string n = relative;
        std::replace(n.begin(), n.end(), '/', '\\');
        return into.empty() ? n : into + "\\" + n;
    };

    std::vector<std::pair<std::string, SourcePos>> list;
    bool hasSource = StrList(t, "source", &list);
    // from-setup-folder and beside-setup entries take their file at install time, so only they may
    // lack a 'source'; with one, they still go through the glob path below.
    bool noData = (f.flags & (entry::kFromSetupFolder | entry::kStaysBesideSetup)) != 0;
    if (!hasSource) {
        if (!noData) {
            Error(plan.pos, "[[files]] needs a 'source' (a file or a pattern such as "
                            "\"bin/*.dll\")");
            return;
        }
        if (!named) {
            Error(plan.pos, "a file that is not in the package needs a 'name'");
            return;
        }
        // The no-data entry keeps an empty source, which ResolvePatchBases rejects as a patch
        // base.
        FilePlan one = plan;
        one.desc.name = Text(entryName(name), namePos);
        p_.files.push_back(one);
        return;
    }
    std::vector<std::pair<GlobMatch, SourcePos>> matches;
    for (auto& s : list) {
        // Patterns are expanded relative to the project's folder, not the working directory.
        std::vector<GlobMatch> found = ExpandGlob(p_.folder, s.first);
        // A pattern that matches nothing is reported and skipped; the other patterns still produce
        // entries.
        if (found.empty()) {
            Error(s.second, HasWildcards(s.first)
                                ? "'" + s.first + "' matches no file"
                                : "source file '" + s.first + "' does not exist" +
                                      SuggestFile(s.first));
            continue;
        }
        for (GlobMatch& m : found) matches.push_back({m, s.second});
    }
    // Both checks count matches across all patterns and add no entry at all when they fail.
    if (named && matches.size() > 1) {
        Error(namePos, "'name' renames one file, but the sources match " +
                           std::to_string(matches.size()) + " files; use 'into' instead");
        return;
    }
    if (!plan.patchBase.empty() && matches.size() > 1) {
        Error(plan.patchPos, "'patch_base' applies to one file, but the sources match " +
                                 std::to_string(matches.size()) + " files");
        return;
    }
    for (auto& m : matches) {
        FilePlan one = plan;
        one.source = m.first.path;
        // Each entry points at the pattern that matched it, so later diagnostics (name clashes,
        // patch bases) name that string.
        one.pos = m.second;
        one.desc.name = Text(named ? entryName(name) : entryName(m.first.relative), m.second);
        // All three times get the same value; if stat fails, the times keep the FileSpec defaults.
        if (one.desc.flags & entry::kSetTimes) {
            struct stat st;
            if (stat(one.source.c_str(), &st) == 0) {
                uint64_t t = FileTimeOf(st);
                one.desc.times = {t, t, t};
            }
        }
        p_.files.push_back(one);
    }
}

// One name per destination folder and system: entries for different
// systems (one build for the 95 family, one for NT) may share a name.
void Parser::CheckNameClashes() {
    struct Claim {
        uint32_t systems;
        SourcePos pos;
    };
    // Keyed by destination type, custom folder and name, lowercased, so "0||BIN\A.DLL" and
    // "0||bin\a.dll" are the same place.
    std::map<std::string, std::vector<Claim>> seen;
    for (const FilePlan& f : p_.files) {
        if (f.desc.flags & entry::kFolderEntry) continue;
        std::string key = std::to_string(f.desc.destType) + "|" + f.desc.customFolder + "|" +
                          f.desc.name;
        for (char& ch : key) ch = (char)tolower((unsigned char)ch);
        uint32_t systems = f.desc.flags & entry::kSystemMaskBits;
        std::vector<Claim>& claims = seen[key];
        const Claim* clash = nullptr;
        // Systems clash when their bit sets overlap; when several claims overlap, the last one is
        // the one reported.
        for (const Claim& c : claims)
            if (c.systems & systems) clash = &c;
        // An entry with a language filter is never reported and is always recorded, so a later
        // all-language entry of the same name and systems is reported against it. A reported entry
        // is not recorded.
        if (clash && f.languages.empty())
            Error(f.pos, "'" + f.desc.name + "' is already installed there by the entry at " +
                             std::to_string(clash->pos.line) + ":" +
                             std::to_string(clash->pos.column) +
                             " (entries of one name need different 'systems')");
        else
            claims.push_back({systems, f.pos});
    }
}

void Parser::ParseShortcut(const toml::table& t, bool desktop, FilePlan* plan) {
    std::string where = desktop ? "'desktop'" : "'shortcut'";
    CheckKeys(t, desktop ? "files.desktop" : "files.shortcut", where);
    builder::FileSpec& f = plan->desc;
    std::string name, args, icon, show;
    SourcePos pos = Pos(t), showPos;
    // When 'name' is present, pos becomes the name string's position and is used for every text
    // stored below.
    if (!Str(t, "name", &name, &pos)) {
        Error(Pos(t), where + " needs a 'name' (the link's file name)");
        return;
    }
    // "App" becomes "App.lnk"; a name with any dot, like "App.v2", is kept as written.
    if (name.find('.') == std::string::npos) name += ".lnk";
    Str(t, "args", &args);
    CheckVariables(t, "args");
    Str(t, "icon", &icon);
    // 0 is normal, 1 minimized, 2 maximized; an unknown value is reported and left at 0.
    uint32_t showValue = 0;
    if (Str(t, "show", &show, &showPos)) {
        if (show == "minimized") showValue = 1;
        else if (show == "maximized") showValue = 2;
        else if (show != "normal")
            Error(showPos, "'show' is normal, minimized or maximized" +
                               DidYouMean(show, {"normal", "minimized", "maximized"}));
    }
    // Shortcuts follow the registration: for all users unless the package
    // installs for the user alone.
    bool perUser = p_.privileges == Privileges::kUser;
    bool allUsers = !perUser;
    // The default follows the privileges; all_users = false is accepted in any package, only true
    // in a per-user one is reported.
    if (Bool(t, "all_users", &allUsers) && allUsers && perUser)
        Error(Pos(*t.get("all_users")), "a per-user package ([setup] privileges = \"user\") "
                                        "writes the user's shortcuts; leave out 'all_users'");
    if (desktop) {
        f.desktopName = PathText(name, pos);
        f.desktopArgs = Text(args, pos);
        f.desktopIcon = PathText(icon, pos);
        // The desktop link's show value sits two bits above the start-menu one, e.g. maximized
        // gives 2 << 2 = 8, so both shortcuts of one entry can differ.
        f.flags2 |= showValue << 2;
        if (allUsers) f.flags |= entry::kAllUsersDesktop;
        return;
    }
    std::vector<std::pair<std::string, SourcePos>> folders;
    // Only the start-menu shortcut needs a folder; the desktop link returned above without one.
    if (!StrList(t, "folder", &folders)) {
        Error(Pos(t), "'shortcut' needs a 'folder' in the Start Menu (\"#Start Menu#\" for the "
                      "Start Menu itself)");
        return;
    }
    std::string joined;
    // Folders are joined with ';', e.g. ["Acme", "Tools"] gives "Acme;Tools".
    for (auto& fo : folders) joined += (joined.empty() ? "" : ";") + fo.first;
    f.startMenuFolders = PathText(joined, pos);
    f.startMenuName = PathText(name, pos);
    f.startMenuArgs = Text(args, pos);
    f.startMenuIcon = PathText(icon, pos);
    int64_t index = 0;
    if (Int(t, "icon_index", &index, 0, 0xFFFF)) f.iconIndex = (uint16_t)index;
    f.flags2 |= showValue;
    if (allUsers) f.flags |= entry::kAllUsersStartMenu;
}

void Parser::ParseAction(const toml::table& t, FilePlan* plan) {
    CheckKeys(t, "files.action", "'action'");
    builder::FileSpec& f = plan->desc;
    const char* const stages[] = {"install", "finish-page", "exit", "finish-option"};
    // Stage 1 (install) is the default when 'stage' is absent; a present key starts at 0 so an
    // invalid value is detected.
    uint32_t stage = 1;
    if (const toml::node* n = t.get("stage")) {
        stage = 0;
        if (n->is_integer() && n->as_integer()->get() >= 1 && n->as_integer()->get() <= 4)
            stage = (uint32_t)n->as_integer()->get();
        if (n->is_string())
            for (int i = 0; i < 4; ++i)
                if (n->as_string()->get() == stages[i]) stage = (uint32_t)i + 1;
        if (!stage) {
            std::string s = n->is_string() ? n->as_string()->get() : "";
            Error(Pos(*n), "'stage' is install, finish-page, exit or finish-option (or 1 to 4)" +
                               DidYouMean(s, Names(stages, 4)));
            // An invalid stage stops here, so none of the action's other keys are read or flagged.
            return;
        }
    }
    // The stage occupies the bits from 24 up, e.g. stage 3 gives 0x03000000.
    f.flags |= stage << 24;
    std::string kind = "run", args;
    SourcePos kindPos;
    // An unknown kind is reported and then treated as a program, since document stays false.
    if (Str(t, "kind", &kind, &kindPos) && kind != "run" && kind != "open")
        Error(kindPos, "'kind' is run (a program) or open (a document)" +
                           DidYouMean(kind, {"run", "open"}));
    bool document = kind == "open";
    if (document) f.flags |= entry::kActionDocument;
    // A document is handed to the shell: nothing waits for it or deletes it.
    auto programOnly = [&](const char* key) {
        if (!document) return true;
        if (const toml::node* n = t.get(key))
            Error(Pos(*n), std::string("'") + key + "' applies to programs; a document (kind = "
                           "\"open\") is opened by the shell and never waited for or deleted");
        return false;
    };
    bool b = false;
    if (Bool(t, "wait", &b) && b && programOnly("wait")) f.flags |= entry::kActionWait;
    if (Bool(t, "delete_after", &b) && b && programOnly("delete_after"))
        f.flags |= entry::kActionWait | entry::kActionDelete;  // deleting needs the wait
    if (Bool(t, "ask", &b) && b) f.flags |= entry::kActionAsk;
    if (Bool(t, "after_restart", &b) && b) {
        // Stage values 1 and 2 are install and finish-page.
        if (stage == 1 || stage == 2)
            f.flags |= entry::kActionAfterRestart;
        else
            Error(Pos(*t.get("after_restart")),
                  "'after_restart' applies to the install and finish-page stages; the exit stage "
                  "runs after a restart by itself");
    }
    if (Str(t, "args", &args)) {
        // The args of a document are reported but still stored.
        if (document) Error(Pos(*t.get("args")), "'args' applies to programs, not documents");
        f.actionArgs = Text(args, Pos(t));
        CheckVariables(t, "args");
    }
    if (const toml::node* n = t.get("dotnet")) {
        // The framework whose presence makes this installer unneeded.
        static const char* const versions[] = {"1.0", "1.1", "2.0", "3.0", "3.5", "4.0"};
        int number = -1;
        // A number from 0 to 7 is taken as it stands; a string maps to its index plus one, e.g.
        // "3.5" gives 5.
        if (n->is_integer() && n->as_integer()->get() >= 0 && n->as_integer()->get() <= 7)
            number = (int)n->as_integer()->get();
        if (n->is_string())
            for (int i = 0; i < 6; ++i)
                if (n->as_string()->get() == versions[i]) number = i + 1;
        if (number < 0) {
            std::string s = n->is_string() ? n->as_string()->get() : "";
            Error(Pos(*n), "'dotnet' is a .NET Framework version: \"1.0\", \"1.1\", \"2.0\", "
                           "\"3.0\", \"3.5\" or \"4.0\" (or its number, 0 to 7)" +
                               DidYouMean(s, Names(versions, 6)));
        } else {
            f.flags2 |= (uint32_t)number << entry::kDotNetShift;
        }
    }
}

void Parser::ParseFolders(const toml::array& folders) {
    for (const toml::node& node : folders) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, "folders", "[[folders]]");
        FilePlan plan;
        plan.pos = Pos(t);
        std::string path;
        SourcePos pos;
        if (!Str(t, "path", &path, &pos)) {
            Error(plan.pos, "[[folders]] needs a 'path' below the installation folder");
            continue;
        }
        CheckEntryName(path, pos);
        std::replace(path.begin(), path.end(), '/', '\\');
        // Folder entries always end in a separator: "data/logs" becomes "data\logs\", which keeps
        // them apart from file names.
        if (path.empty() || path.back() != '\\') path += '\\';
        plan.desc.name = Text(path, pos);
        // A folder entry claims every system and has no source, so it can never serve as a patch
        // base and CheckNameClashes skips it.
        plan.desc.flags = entry::kFolderEntry | entry::kSystemMaskBits;
        std::vector<std::pair<std::string, SourcePos>> list;
        StrList(t, "options", &list);
        for (auto& o : list) {
            if (o.first == "keep-at-uninstall") plan.desc.flags |= entry::kKeepAtUninstall;
            else Error(o.second, "unknown folder option '" + o.first + "'" +
                                     DidYouMean(o.first, {"keep-at-uninstall"}));
        }
        plan.languages = LanguageFilter(t);
        p_.files.push_back(plan);
    }
}

void Parser::ResolvePatchBases() {
    // Runs after all entries are read, so a base may be declared after the file that patches it.
    for (FilePlan& f : p_.files) {
        if (f.patchBase.empty()) continue;
        const FilePlan* base = nullptr;
        std::vector<std::string> names;
        for (const FilePlan& b : p_.files) {
            if (&b == &f) continue;
            names.push_back(b.desc.name);
            // Case is ignored; if several entries match, the last one is taken.
            if (strcasecmp(b.desc.name.c_str(), f.patchBase.c_str()) == 0) base = &b;
        }
        if (!base) {
            Error(f.patchPos, "'patch_base' names no other file entry: '" + f.patchBase + "'" +
                                  DidYouMean(f.patchBase, names));
        } else if (!base->patchBase.empty() || base->source.empty()) {
            Error(f.patchPos, "the base '" + f.patchBase +
                                  "' must be a plain file carried in the package");
        } else if ((base->desc.flags | f.desc.flags) & entry::kExternalData) {
            Error(f.patchPos, "a patch entry and its base must both be in the package, not "
                              "in external data files");
        } else if (!base->languages.empty() &&
                   (f.languages.empty() || f.languages != base->languages)) {
            Error(f.patchPos, "the base '" + f.patchBase + "' must belong to every language "
                              "the patched file belongs to");
        }
    }
}

}  // namespace mksetup
