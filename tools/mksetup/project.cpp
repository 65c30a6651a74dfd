// Reading a project file: toml tables into the package description, with
// every mistake reported at its line and column.
#include "project.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <toml++/toml.h>

#include "default_art.h"
#include "glob.h"
#include "texts.h"

namespace mksetup {

using builder::Bytes;

std::string UninstallKeyPath(const std::string& displayName) {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + displayName;
}

// Windows-1252 places of the code points 0x80..0x9F it maps elsewhere.
static const uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

bool ToPackageCodePage(const std::string& utf8, std::string* out, uint32_t* bad) {
    out->clear();
    const unsigned char* s = (const unsigned char*)utf8.data();
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        int len;
        if (s[i] < 0x80) { cp = s[i]; len = 1; }
        else if ((s[i] & 0xE0) == 0xC0) { cp = s[i] & 0x1F; len = 2; }
        else if ((s[i] & 0xF0) == 0xE0) { cp = s[i] & 0x0F; len = 3; }
        else if ((s[i] & 0xF8) == 0xF0) { cp = s[i] & 0x07; len = 4; }
        else { *bad = s[i]; return false; }
        if (i + len > n) { *bad = s[i]; return false; }
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out->push_back((char)cp);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp) found = k;
        if (found < 0) { *bad = cp; return false; }
        out->push_back((char)(0x80 + found));
    }
    return true;
}

static bool ValidUtf8(const std::string& s) {
    std::string ignored;
    uint32_t bad;
    // Anything that converts is valid UTF-8 for our purpose; a file that does
    // not is taken as already being in the package code page.
    return ToPackageCodePage(s, &ignored, &bad) || bad > 0xFF;
}

namespace {

const char* const kPageNames[] = {"welcome", "information", "licence", "folder", "ready",
                                  "progress", "finish"};
const int kLanguagePage = 10;

struct Destination {
    const char* name;
    uint32_t type;
};
const Destination kDestinations[] = {
    {"install-folder", 0}, {"windows", 1}, {"system-shared", 2}, {"fonts", 3},
    {"desktop", 5}, {"common-desktop", 6}, {"temp", 7}, {"custom", 8},
    {"documents", 9}, {"app-data", 10}, {"beside-setup", 0},
};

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

const std::pair<const char*, uint32_t> kSystems[] = {
    {"95", 0x2000}, {"98", 0x4000}, {"me", 0x8000}, {"nt4", 0x10000},
    {"2000", 0x20000}, {"xp", 0x40000}, {"vista", 0x80000},
};

const char* const kRoots[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM-or-HKCU"};

std::vector<std::string> Names(const char* const* names, size_t n) {
    return std::vector<std::string>(names, names + n);
}

class Parser {
  public:
    explicit Parser(Project* p) : p_(*p) {}

    SourcePos Pos(const toml::node& n) const {
        return {p_.path, (int)n.source().begin.line, (int)n.source().begin.column};
    }
    SourcePos Pos(const toml::key& k) const {
        return {p_.path, (int)k.source().begin.line, (int)k.source().begin.column};
    }
    SourcePos FilePos() const { return {p_.path, 0, 0}; }

    void Error(const SourcePos& pos, const std::string& message) {
        diags_.push_back({pos, message});
    }
    std::vector<Diagnostic>& diagnostics() { return diags_; }

    // A required key is missing; not said again when it was given under a
    // misspelt name or with a wrong type (those have their own message).
    void Missing(const toml::table& t, const char* key, const std::string& message) {
        if (t.get(key)) return;
        if (std::find(suggested_.begin(), suggested_.end(), key) != suggested_.end()) return;
        Error(Pos(t), message);
    }

    // Reports keys of t that are not in allowed, suggesting the closest.
    void CheckKeys(const toml::table& t, const std::vector<std::string>& allowed,
                   const std::string& where) {
        for (auto&& [k, v] : t) {
            std::string key(k.str());
            if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
            std::string close = ClosestMatch(key, allowed);
            if (!close.empty()) suggested_.push_back(close);
            Error(Pos(k), "unknown key '" + key + "' in " + where + DidYouMean(key, allowed));
        }
    }

    const toml::node* Get(const toml::table& t, const char* key) { return t.get(key); }

    bool Str(const toml::table& t, const char* key, std::string* out, SourcePos* pos = nullptr) {
        const toml::node* n = t.get(key);
        if (!n) return false;
        if (pos) *pos = Pos(*n);
        if (!n->is_string()) {
            Error(Pos(*n), std::string("'") + key + "' must be a string");
            return false;
        }
        *out = n->as_string()->get();
        return true;
    }
    bool Int(const toml::table& t, const char* key, int64_t* out, int64_t lo, int64_t hi) {
        const toml::node* n = t.get(key);
        if (!n) return false;
        if (!n->is_integer()) {
            Error(Pos(*n), std::string("'") + key + "' must be a whole number");
            return false;
        }
        int64_t v = n->as_integer()->get();
        if (v < lo || v > hi) {
            Error(Pos(*n), std::string("'") + key + "' must be between " + std::to_string(lo) +
                               " and " + std::to_string(hi));
            return false;
        }
        *out = v;
        return true;
    }
    bool Bool(const toml::table& t, const char* key, bool* out) {
        const toml::node* n = t.get(key);
        if (!n) return false;
        if (!n->is_boolean()) {
            Error(Pos(*n), std::string("'") + key + "' must be true or false");
            return false;
        }
        *out = n->as_boolean()->get();
        return true;
    }
    const toml::table* Table(const toml::table& t, const char* key) {
        const toml::node* n = t.get(key);
        if (!n) return nullptr;
        if (!n->is_table()) {
            Error(Pos(*n), std::string("'") + key + "' must be a table");
            return nullptr;
        }
        return n->as_table();
    }
    // Strings of a string or an array of strings.
    bool StrList(const toml::table& t, const char* key,
                 std::vector<std::pair<std::string, SourcePos>>* out) {
        const toml::node* n = t.get(key);
        if (!n) return false;
        if (n->is_string()) {
            out->push_back({n->as_string()->get(), Pos(*n)});
            return true;
        }
        if (n->is_array()) {
            for (const toml::node& e : *n->as_array()) {
                if (!e.is_string()) {
                    Error(Pos(e), std::string("'") + key + "' must list strings");
                    continue;
                }
                out->push_back({e.as_string()->get(), Pos(e)});
            }
            return true;
        }
        Error(Pos(*n), std::string("'") + key + "' must be a string or a list of strings");
        return false;
    }

    // A string of the package: converted to its code page, line breaks as
    // the system writes them.
    std::string Text(const std::string& utf8, const SourcePos& pos) {
        std::string out;
        uint32_t bad = 0;
        if (!ToPackageCodePage(utf8, &out, &bad)) {
            char cp[16];
            snprintf(cp, sizeof cp, "U+%04X", bad);
            Error(pos, std::string("character ") + cp +
                           " cannot be written in the Windows-1252 code page of the package");
            return std::string();
        }
        return CrLf(out);
    }
    static std::string CrLf(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out.push_back('\r');
            out.push_back(s[i]);
        }
        return out;
    }

    bool Color(const toml::table& t, const char* key, uint32_t* out) {
        const toml::node* n = t.get(key);
        return n && ColorValue(*n, key, out);
    }
    bool ColorValue(const toml::node& n, const char* what, uint32_t* out) {
        std::string s = n.is_string() ? n.as_string()->get() : "";
        bool ok = s.size() == 7 && s[0] == '#';
        for (size_t i = 1; ok && i < 7; ++i) ok = isxdigit((unsigned char)s[i]) != 0;
        if (!ok) {
            Error(Pos(n), std::string("'") + what + "' must be a colour like \"#RRGGBB\"");
            return false;
        }
        uint32_t rgb = (uint32_t)strtoul(s.c_str() + 1, nullptr, 16);
        *out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);  // COLORREF
        return true;
    }

    int RootIndex(const std::string& s, const SourcePos& pos, bool allowFallback) {
        size_t n = allowFallback ? 5 : 4;
        for (size_t i = 0; i < n; ++i)
            if (s == kRoots[i]) return (int)i;
        Error(pos, "unknown registry root '" + s + "'" +
                       DidYouMean(s, std::vector<std::string>(kRoots, kRoots + n)) +
                       "; roots are HKCR, HKCU, HKLM, HKU" + (allowFallback ? ", HKLM-or-HKCU" : ""));
        return -1;
    }

    // {root, key}: a predefined key handle value and a path.
    bool KeyRef(const toml::table& t, const std::string& where, uint32_t* root,
                std::string* path) {
        CheckKeys(t, {"root", "key"}, where);
        std::string r;
        SourcePos rp;
        bool ok = true;
        if (!Str(t, "root", &r, &rp)) {
            Error(Pos(t), where + " needs a 'root'");
            ok = false;
        } else {
            int i = RootIndex(r, rp, false);
            ok = i >= 0;
            *root = 0x80000000u + (uint32_t)(i < 0 ? 0 : i);
        }
        if (!Str(t, "key", path)) {
            Error(Pos(t), where + " needs a 'key'");
            ok = false;
        }
        return ok;
    }

    builder::LogFont Font(const toml::table& t, const std::string& where,
                          const builder::LogFont& fallback) {
        CheckKeys(t, {"face", "size", "bold"}, where);
        std::string face = "MS Shell Dlg";
        int64_t size = 8;
        bool bold = false;
        Str(t, "face", &face);
        Int(t, "size", &size, 4, 96);
        Bool(t, "bold", &bold);
        if (!t.get("face") && !t.get("size") && !t.get("bold")) return fallback;
        // Points at 96 dots per inch, as a character height.
        int32_t height = -(int32_t)((size * 96 + 36) / 72);
        return builder::MakeLogFont(face, height, bold ? 700 : 400);
    }

    // The side panels (welcome, finish) get a gradient in their colour.
    void AddDefaultSidePicture() {
        const builder::ConfigSpec& c = p_.desc.config;
        const builder::PageLayout* side = nullptr;
        for (const auto& l : c.layouts)
            if (l && l->sideWidth && !side) side = &*l;
        if (!side || side->sideColor == 0xFFFFFFFF) return;
        p_.desc.pictures.push_back(
            DefaultSidePicture(side->sideWidth, c.pageHeight - c.barHeight, side->sideColor));
        for (auto& l : p_.desc.config.layouts)
            if (l && l->sideWidth) l->sidePicture = (uint32_t)p_.desc.pictures.size();
    }

    Bytes Picture(const std::string& file, const SourcePos& pos, bool asDib) {
        Bytes bmp, dib;
        std::string path = Resolve(file);
        if (!builder::ReadFileBytes(path, &bmp)) {
            Error(pos, "cannot read picture '" + file + "'");
            return {};
        }
        if (!builder::DibFromBmpFile(bmp, &dib)) {
            Error(pos, "'" + file + "' is not a BMP picture");
            return {};
        }
        return asDib ? dib : bmp;
    }

    std::string Resolve(const std::string& file) const {
        if (!file.empty() && file[0] == '/') return file;
        return p_.folder.empty() ? file : p_.folder + "/" + file;
    }

    bool ReadText(const std::string& file, const SourcePos& pos, std::string* out) {
        std::ifstream in(Resolve(file), std::ios::binary);
        if (!in) {
            Error(pos, "cannot read '" + file + "'" + SuggestFile(file));
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string raw = ss.str();
        *out = ValidUtf8(raw) ? Text(raw, pos) : CrLf(raw);
        return true;
    }

    // " (did you mean 'x'?)" from the names in the file's folder.
    std::string SuggestFile(const std::string& file) const {
        size_t slash = file.find_last_of('/');
        std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        std::vector<std::string> names;
        for (const GlobMatch& m : ExpandGlob(p_.folder, dir + "*")) names.push_back(dir + m.relative);
        return DidYouMean(dir + name, names);
    }

    void Parse(const toml::table& root);

  private:
    void ParseProduct(const toml::table& t, std::vector<std::string>* languageIds);
    void ParseLanguages(const toml::table& root, const std::vector<std::string>& ids,
                        const toml::node* idsNode);
    void ParsePages(const toml::table& product);
    void ParseSetup(const toml::table& t);
    void ParsePackage(const toml::table& t);
    void ParseFolderLookup(const toml::table& t);
    void ParseUninstall(const toml::table& t);
    bool KeyText(const std::string& text, const SourcePos& pos, builder::UninstallKey* k);
    bool KeyPathIsSafe(const std::string& path, const SourcePos& pos);
    bool DeletionPattern(std::string* pattern, const SourcePos& pos);
    void ParseFinish(const toml::table& t);
    void ParseWizard(const toml::table& t);
    void ParseBackground(const toml::table& t);
    void ParseFiles(const toml::array& files);
    void ParseFolders(const toml::array& folders);
    void ParseRegistry(const toml::array& entries);
    void ParseIni(const toml::array& entries);
    void ParseTextEdits(const toml::array& entries);
    void ParseShortcut(const toml::table& t, bool desktop, FilePlan* f);
    void ParseAction(const toml::table& t, FilePlan* f);
    void ApplyOverrides(const toml::table& strings, LanguagePlan* l);
    void ApplyUninstallerOverrides(const toml::table& strings, LanguagePlan* l);
    std::vector<std::string> LanguageFilter(const toml::table& t);
    void CheckEntryName(const std::string& name, const SourcePos& pos);
    void ResolveFinishEntries();
    void ResolvePatchBases();
    void CheckUninstallerName();

    Project& p_;
    std::vector<Diagnostic> diags_;
    std::vector<std::string> suggested_;
    std::string productName_;
    std::string licence_, information_;
    SourcePos licencePos_, informationPos_;
    const toml::table* productTable_ = nullptr;
    Compression defaultCompression_ = Compression::kZlib;
};

void Parser::Parse(const toml::table& root) {
    CheckKeys(root,
              {"product", "package", "setup", "folder_lookup", "uninstall", "finish", "wizard",
               "background", "language", "files", "folders", "registry", "ini", "text_edits"},
              "the project");
    const toml::table* product = Table(root, "product");
    if (!product) {
        Error(FilePos(), "the project needs a [product] table with 'name' and 'folder'");
        return;
    }
    productTable_ = product;
    std::vector<std::string> ids;
    ParseProduct(*product, &ids);
    ParseLanguages(root, ids, product->get("languages"));

    if (const toml::table* t = Table(root, "package")) ParsePackage(*t);
    // The look first: the default layouts are made for the wizard's size.
    const toml::table* wizard = Table(root, "wizard");
    if (wizard) ParseWizard(*wizard);
    builder::ApplyDefaultLayouts(&p_.desc.config, (int)p_.languages.size());
    // The information text fills the page: one boxed text, control 1000
    // (item 3 of that page is the caption of Next, not a text).
    if (auto& info = p_.desc.config.layouts[1]) {
        builder::ControlEntry box = info->body.back();
        box.id = 1000;
        box.top = 12;
        info->body = {box};
    }
    bool sidePicture = false;
    if (wizard) {
        // Colours and pictures of the standard layouts.
        uint32_t color;
        for (int page = 0; page < kPageCount - 1; ++page) {
            auto& l = p_.desc.config.layouts[page];
            if (!l) continue;
            bool side = l->sideWidth != 0;
            if (side && Color(*wizard, "side_color", &color)) l->sideColor = color;
            if (!side && Color(*wizard, "header_color", &color)) l->headerColor = color;
            if (Color(*wizard, "body_color", &color)) l->bodyColor = color;
            if (Color(*wizard, "text_color", &color)) l->bodyTextColor = color;
        }
        std::string file;
        SourcePos pos;
        if (Str(*wizard, "side_picture", &file, &pos)) {
            sidePicture = true;
            Bytes dib = Picture(file, pos, true);
            if (!dib.empty()) {
                p_.desc.pictures.push_back(dib);
                for (auto& l : p_.desc.config.layouts)
                    if (l && l->sideWidth) l->sidePicture = (uint32_t)p_.desc.pictures.size();
            }
        }
        if (Str(*wizard, "header_picture", &file, &pos)) {
            Bytes dib = Picture(file, pos, true);
            if (!dib.empty()) {
                p_.desc.pictures.push_back(dib);
                for (auto& l : p_.desc.config.layouts)
                    if (l && l->headerHeight) {
                        l->headerPicture = (uint32_t)p_.desc.pictures.size();
                        l->flags |= 0x200 | 0x800;  // centred vertically, at the right
                    }
            }
        }
    }
    if (!sidePicture) AddDefaultSidePicture();
    ParsePages(*product);

    if (const toml::table* t = Table(root, "setup")) ParseSetup(*t);
    if (const toml::table* t = Table(root, "folder_lookup")) ParseFolderLookup(*t);
    if (const toml::table* t = Table(root, "uninstall")) ParseUninstall(*t);
    if (const toml::table* t = Table(root, "background")) ParseBackground(*t);

    auto arrayOf = [&](const char* key) -> const toml::array* {
        const toml::node* n = root.get(key);
        if (!n) return nullptr;
        if (!n->is_array_of_tables()) {
            Error(Pos(*n), std::string("'") + key + "' must be written as [[" + key + "]] tables");
            return nullptr;
        }
        return n->as_array();
    };
    if (const toml::array* a = arrayOf("folders")) ParseFolders(*a);
    if (const toml::array* a = arrayOf("files")) ParseFiles(*a);
    if (const toml::array* a = arrayOf("registry")) ParseRegistry(*a);
    if (const toml::array* a = arrayOf("ini")) ParseIni(*a);
    if (const toml::array* a = arrayOf("text_edits")) ParseTextEdits(*a);
    ResolvePatchBases();
    CheckUninstallerName();
    if (const toml::table* t = Table(root, "finish")) ParseFinish(*t);
}

void Parser::ParseProduct(const toml::table& t, std::vector<std::string>* ids) {
    CheckKeys(t,
              {"name", "folder", "languages", "pages", "licence", "information", "title",
               "folder_changeable", "append_name_after_browse", "titles_in_caption"},
              "[product]");
    if (!Str(t, "name", &productName_)) Missing(t, "name", "[product] needs a 'name'");
    std::string folder;
    if (!Str(t, "folder", &folder))
        Missing(t, "folder", "[product] needs a 'folder' (the default installation folder, e.g. "
                             "\"#Program Files#\\\\My Product\")");
    std::vector<std::pair<std::string, SourcePos>> langs;
    if (!StrList(t, "languages", &langs)) langs.push_back({"en", Pos(t)});
    for (auto& l : langs) ids->push_back(l.first);
    if (ids->size() > (size_t)kMaxLanguages)
        Error(langs[kMaxLanguages].second,
              "a package holds at most 16 languages; this project lists " +
                  std::to_string(ids->size()));
    Str(t, "licence", &licence_, &licencePos_);
    Str(t, "information", &information_, &informationPos_);
    std::string title;
    SourcePos titlePos;
    if (Str(t, "title", &title, &titlePos)) p_.desc.title = Text(title, titlePos);
}

void Parser::ParseLanguages(const toml::table& root, const std::vector<std::string>& ids,
                            const toml::node* idsNode) {
    const toml::table* languages = Table(root, "language");
    if (languages) {
        for (auto&& [k, v] : *languages) {
            std::string id(k.str());
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                Error(Pos(k), "[language." + id + "] names a language that [product] "
                              "'languages' does not list" + DidYouMean(id, ids));
        }
    }
    std::string folder;
    if (productTable_) Str(*productTable_, "folder", &folder);
    bool changeable = true, appendName = true, titles = false;
    Bool(*productTable_, "folder_changeable", &changeable);
    Bool(*productTable_, "append_name_after_browse", &appendName);
    Bool(*productTable_, "titles_in_caption", &titles);

    size_t n = std::min(ids.size(), (size_t)kMaxLanguages);
    for (size_t i = 0; i < n; ++i) {
        const std::string& id = ids[i];
        const toml::table* lt = languages ? Table(*languages, id.c_str()) : nullptr;
        std::string base = id;
        SourcePos basePos = idsNode ? Pos(*idsNode) : Pos(*productTable_);
        if (lt) {
            CheckKeys(*lt,
                      {"base", "name", "product", "folder", "licence", "information", "strings",
                       "uninstall_strings"},
                      "[language." + id + "]");
            Str(*lt, "base", &base, &basePos);
        }
        const TextSet* set = FindTextSet(base);
        if (!set) {
            Error(basePos, "no built-in texts for language '" + base + "'" +
                               DidYouMean(base, TextSetIds()) +
                               "; give [language." + id + "] a 'base' of en or fr");
            continue;
        }
        LanguagePlan l;
        l.id = id;
        std::string product = productName_, name = set->name, langFolder = folder;
        std::string licence = licence_, information = information_;
        SourcePos licencePos = licencePos_, informationPos = informationPos_;
        if (lt) {
            Str(*lt, "product", &product);
            Str(*lt, "name", &name);
            Str(*lt, "folder", &langFolder);
            Str(*lt, "licence", &licence, &licencePos);
            Str(*lt, "information", &information, &informationPos);
        }
        builder::LanguageSpec& s = l.desc;
        s.displayName = Text(product, Pos(*productTable_));
        s.languageName = Text(name, Pos(*productTable_));
        s.defaultFolder = Text(langFolder, Pos(*productTable_));
        s.flags = (changeable ? lang::kFolderChangeable : 0) |
                  (appendName ? lang::kAppendDisplayName : 0) | lang::kUninstallRegistration |
                  lang::kAllUsersRegistration;
        if (titles) s.pageOptions |= lang::kTitleInCaption;
        s.packing.language = kMethodZlib;
        s.packing.fileList = kMethodZlib;

        // The built-in texts with the product's name, then the overrides.
        std::vector<std::string> groups[kStringGroupCount];
        for (int g = 0; g < kStringGroupCount; ++g) groups[g] = set->groups[g];
        std::vector<std::string> uninstaller = set->uninstaller;
        auto substitute = [&product](std::string& text) {
            // In a format, a '%' of the name must stay a literal percent sign.
            std::string name = product;
            if (!Placeholders(text).empty()) {
                std::string escaped;
                for (char c : name) escaped += c == '%' ? "%%" : std::string(1, c);
                name = escaped;
            }
            for (size_t at; (at = text.find("{product}")) != std::string::npos;)
                text.replace(at, 9, name);
        };
        for (auto& g : groups)
            for (std::string& s : g) substitute(s);
        for (std::string& s : uninstaller) substitute(s);
        for (int g = 0; g < kStringGroupCount; ++g) {
            if (groups[g].empty()) continue;
            std::vector<std::string> converted;
            for (const std::string& s : groups[g]) converted.push_back(Text(s, basePos));
            s.groups[g] = converted;
        }
        for (const std::string& u : uninstaller) l.uninstallerTexts.push_back(Text(u, basePos));
        std::string text;
        if (!licence.empty() && ReadText(licence, licencePos, &text)) (*s.groups[2])[3] = text;
        if (!information.empty() && ReadText(information, informationPos, &text))
            (*s.groups[1])[2] = text;
        if (lt) {
            if (const toml::table* st = Table(*lt, "strings")) ApplyOverrides(*st, &l);
            if (const toml::table* st = Table(*lt, "uninstall_strings"))
                ApplyUninstallerOverrides(*st, &l);
        }
        p_.languages.push_back(std::move(l));
    }
}

// A replacement must keep the placeholders the program fills in.
static std::string PlaceholderProblem(const std::string& wanted, const std::string& given) {
    std::vector<std::string> w = Placeholders(wanted), g = Placeholders(given);
    if (w == g) return "";
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
        return s.empty() ? std::string("none") : s;
    };
    if (w.empty())
        return "takes no placeholder but the text has " + list(g) +
               " (write %% for a percent sign)";
    return "needs the placeholder" + std::string(w.size() > 1 ? "s " : " ") + list(w) +
           " but the text has " + list(g);
}

void Parser::ApplyOverrides(const toml::table& strings, LanguagePlan* l) {
    const TextSet* set = FindTextSet(l->id);
    std::vector<std::string> known;
    for (const StringName& n : StringNames()) known.push_back(n.name);
    for (auto&& [k, v] : strings) {
        std::string key(k.str());
        int g = 0, i = 0;
        if (!ResolveStringKey(key, &g, &i)) {
            Error(Pos(k), "unknown string '" + key + "'" + DidYouMean(key, known) +
                              "; name a string like \"welcome.title\" or by group and index "
                              "like \"7/10\"");
            continue;
        }
        if (!v.is_string()) {
            Error(Pos(v), "string '" + key + "' must be text");
            continue;
        }
        std::string text = v.as_string()->get();
        const std::vector<std::string>& defaults = set ? set->groups[g] : std::vector<std::string>();
        std::string wanted = i < (int)defaults.size() ? defaults[i] : "";
        std::string problem = PlaceholderProblem(wanted, text);
        if (!problem.empty()) {
            Error(Pos(v), "string " + StringLabel(g, i) + " " + problem);
            continue;
        }
        auto& group = l->desc.groups[g];
        if (!group) group = std::vector<std::string>();
        if ((size_t)i >= group->size()) group->resize(i + 1);
        (*group)[i] = Text(text, Pos(v));
    }
}

void Parser::ApplyUninstallerOverrides(const toml::table& strings, LanguagePlan* l) {
    const TextSet* set = FindTextSet(l->id);
    for (auto&& [k, v] : strings) {
        std::string key(k.str());
        int i = ResolveUninstallerKey(key);
        if (i < 0) {
            Error(Pos(k), "unknown uninstaller string '" + key + "'" +
                              DidYouMean(key, UninstallerNames()));
            continue;
        }
        if (!v.is_string()) {
            Error(Pos(v), "string '" + key + "' must be text");
            continue;
        }
        std::string text = v.as_string()->get();
        std::string problem = PlaceholderProblem(set ? set->uninstaller[i] : "", text);
        if (!problem.empty()) {
            Error(Pos(v), "uninstaller string " + UninstallerNames()[i] + " " + problem);
            continue;
        }
        l->uninstallerTexts[i] = Text(text, Pos(v));
    }
}

void Parser::ParsePages(const toml::table& product) {
    std::vector<uint8_t> pages;
    const toml::node* n = product.get("pages");
    const builder::ConfigSpec& config = p_.desc.config;
    if (n) {
        if (!n->is_array()) {
            Error(Pos(*n), "'pages' must list page names");
            return;
        }
        std::vector<std::string> names = Names(kPageNames, 7);
        names.push_back("language");
        for (const toml::node& e : *n->as_array()) {
            int page = -1;
            if (e.is_string()) {
                std::string s = e.as_string()->get();
                page = PageNumber(s);
                if (page < 0) {
                    Error(Pos(e), "unknown page '" + s + "'" + DidYouMean(s, names) +
                                      "; pages are welcome, information, licence, folder, ready, "
                                      "progress, finish, language");
                    continue;
                }
            } else if (e.is_integer()) {
                int64_t v = e.as_integer()->get();
                if (v < 0 || v > 12) {
                    Error(Pos(e), "page numbers run from 0 to 12");
                    continue;
                }
                page = (int)v;
            } else {
                Error(Pos(e), "a page is a name such as \"welcome\" or a page number");
                continue;
            }
            if (!config.layouts[page]) {
                Error(Pos(e), "page " + std::to_string(page) +
                                  " has no layout, so the wizard cannot show it; pages with "
                                  "a layout are 0-6 and 10 (welcome ... finish, language)");
                continue;
            }
            pages.push_back((uint8_t)page);
        }
        if (pages.size() > 14) Error(Pos(*n), "at most 14 pages can be shown");
    } else {
        if (p_.languages.size() > 1) pages.push_back(kLanguagePage);
        pages.push_back(0);
        if (!information_.empty()) pages.push_back(1);
        if (!licence_.empty()) pages.push_back(2);
        for (uint8_t page : {3, 4, 5, 6}) pages.push_back(page);
    }
    // Without a progress page the installation runs when Next leads to the
    // finish page; otherwise nothing would be installed.
    bool progress = std::find(pages.begin(), pages.end(), 5) != pages.end();
    for (LanguagePlan& l : p_.languages) {
        l.desc.pages = pages;
        if (!progress) l.desc.pageOptions |= lang::kInstallBetweenPages;
    }
}

void Parser::ParsePackage(const toml::table& t) {
    CheckKeys(t, {"compression", "split_size", "download_base"}, "[package]");
    std::string c;
    SourcePos pos;
    if (Str(t, "compression", &c, &pos)) {
        if (c == "zlib") defaultCompression_ = Compression::kZlib;
        else if (c == "bzip2") defaultCompression_ = Compression::kBzip2;
        else if (c == "smallest") defaultCompression_ = Compression::kSmallest;
        else Error(pos, "unknown compression '" + c + "'" +
                            DidYouMean(c, {"zlib", "bzip2", "smallest"}) +
                            "; use zlib, bzip2 or smallest");
    }
    if (const toml::node* n = t.get("split_size")) {
        int64_t size = -1;
        if (n->is_integer()) {
            size = n->as_integer()->get();
        } else if (n->is_string()) {
            // "1440k", "650M": binary multiples.
            std::string s = n->as_string()->get();
            char* end = nullptr;
            long long v = strtoll(s.c_str(), &end, 10);
            std::string unit = end ? end : "";
            if (end != s.c_str() && (unit == "" || unit == "k" || unit == "K" || unit == "M"))
                size = v * (unit == "M" ? 1048576 : unit.empty() ? 1 : 1024);
        }
        if (size < 1024 || size > 0x7FFFFFFF)
            Error(Pos(*n), "'split_size' must be a size from 1024 bytes to 2 GiB, such as "
                           "1457664 or \"1440k\" or \"650M\"");
        else
            p_.desc.maxVolumeSize = (uint32_t)size;
    }
    std::string base;
    if (Str(t, "download_base", &base, &pos)) p_.desc.config.downloadBase = Text(base, pos);
}

void Parser::ParseSetup(const toml::table& t) {
    CheckKeys(t, {"required_file", "run_only_if_key", "remove_earlier", "visual_styles"},
              "[setup]");
    std::string s;
    SourcePos pos;
    if (Str(t, "required_file", &s, &pos)) p_.desc.config.requiredFile = Text(s, pos);
    if (const toml::table* k = Table(t, "run_only_if_key")) {
        uint32_t root = 0;
        std::string path;
        if (KeyRef(*k, "'run_only_if_key'", &root, &path)) {
            p_.desc.config.condRoot = root;
            p_.desc.config.condSubkey = Text(path, Pos(*k));
        }
    }
    // The older spelling of [uninstall] remove_earlier / remove_other_languages,
    // still read so that existing projects build unchanged.
    if (Str(t, "remove_earlier", &s, &pos)) {
        if (s == "language") p_.desc.config.flags |= config::kRemoveEarlierInstall;
        else if (s == "all") p_.desc.config.flags |= config::kRemoveOtherLanguages |
                                                     config::kRemoveEarlierInstall;
        else if (s != "none")
            Error(pos, "'remove_earlier' is none, language or all" +
                           DidYouMean(s, {"none", "language", "all"}));
    }
    bool styles = true;
    Bool(t, "visual_styles", &styles);
    if (styles) p_.desc.config.flags2 |= config::kVisualStyles;
}

void Parser::ParseFolderLookup(const toml::table& t) {
    CheckKeys(t, {"registry", "ini", "write_back"}, "[folder_lookup]");
    bool writeBack = false;
    Bool(t, "write_back", &writeBack);
    uint16_t flags = 0;
    if (const toml::table* r = Table(t, "registry")) {
        CheckKeys(*r, {"root", "key", "value"}, "'registry'");
        std::string root, key, value;
        SourcePos rootPos;
        int index = -1;
        if (Str(*r, "root", &root, &rootPos)) index = RootIndex(root, rootPos, true);
        else Error(Pos(*r), "'registry' needs a 'root'");
        if (!Str(*r, "key", &key)) Error(Pos(*r), "'registry' needs a 'key'");
        Str(*r, "value", &value);
        if (index >= 0)
            for (LanguagePlan& l : p_.languages) {
                l.desc.folderRoot = (uint32_t)index;
                l.desc.folderSubkey = Text(key, Pos(*r));
                l.desc.folderValue = Text(value, Pos(*r));
            }
        if (writeBack) flags |= lang::kWriteFolderRegistry;
    }
    if (const toml::table* i = Table(t, "ini")) {
        CheckKeys(*i, {"file", "section", "key"}, "'ini'");
        std::string file, section, key;
        bool ok = Str(*i, "file", &file) & Str(*i, "section", &section) & Str(*i, "key", &key);
        if (!ok) Error(Pos(*i), "'ini' needs 'file', 'section' and 'key'");
        for (LanguagePlan& l : p_.languages) {
            l.desc.folderIniFile = Text(file, Pos(*i));
            l.desc.folderIniSection = Text(section, Pos(*i));
            l.desc.folderIniKey = Text(key, Pos(*i));
        }
        if (writeBack) flags |= lang::kWriteFolderIni;
    }
    for (LanguagePlan& l : p_.languages) l.desc.flags |= flags;
}

// The variables the uninstaller expands in its deletion patterns.
static const std::vector<std::string>& UninstallerVariables() {
    static const std::vector<std::string> names = {
        "InstallDir", "AllUsersDir", "UserDir", "AllUsersDesktop", "AllUsersDocuments",
        "AllUsersAppData", "LocalAppData", "AppData", "Desktop", "MyDocuments",
        "Program Files", "CommonFiles", "TempDir", "System", "Windows"};
    return names;
}

void Parser::ParseUninstall(const toml::table& t) {
    CheckKeys(t,
              {"enabled", "register", "append", "file", "command", "wait_for_command",
               "document", "delete", "keys", "default_keys", "visual_styles", "remove_earlier",
               "remove_other_languages"},
              "[uninstall]");
    Bool(t, "enabled", &p_.hasUninstaller);
    std::string reg;
    SourcePos pos;
    uint16_t clear = 0, set = 0;
    if (Str(t, "register", &reg, &pos)) {
        if (reg == "per-user") clear = lang::kAllUsersRegistration;
        else if (reg == "none") clear = lang::kUninstallRegistration | lang::kAllUsersRegistration;
        else if (reg != "all-users")
            Error(pos, "'register' is all-users, per-user or none" +
                           DidYouMean(reg, {"all-users", "per-user", "none"}));
    }
    bool append = false;
    if (Bool(t, "append", &append) && append) set |= lang::kAppendMode;
    for (LanguagePlan& l : p_.languages) l.desc.flags = (uint16_t)((l.desc.flags & ~clear) | set);

    builder::UninstallerBlockSpec& u = p_.uninstall;
    std::string file;
    if (Str(t, "file", &file, &pos)) {
        for (char& c : file)
            if (c == '/') c = '\\';
        if (file.empty() || file.back() == '\\') {
            Error(pos, "'file' names the uninstaller's file, such as \"uninst.exe\"");
        } else {
            size_t before = diags_.size();
            CheckEntryName(file, pos);
            if (diags_.size() == before) p_.uninstallerName = Text(file, pos);
        }
    }
    std::string text;
    if (Str(t, "command", &text, &pos)) {
        if (text.empty()) Error(pos, "'command' is empty; leave it out to run nothing");
        else u.command = Text(text, pos);
    }
    bool wait = true;
    const toml::node* waitNode = t.get("wait_for_command");
    if (Bool(t, "wait_for_command", &wait) && !t.get("command"))
        Error(Pos(*waitNode), "'wait_for_command' needs a 'command'");
    if (wait && !u.command.empty()) u.flags |= kUninstallWaitForCommand;
    if (Str(t, "document", &text, &pos)) {
        if (text.empty()) Error(pos, "'document' is empty; leave it out to open nothing");
        else u.document = Text(text, pos);
    }
    bool styles = true;
    Bool(t, "visual_styles", &styles);
    u.flags = styles ? u.flags | kUninstallVisualStyles : u.flags & ~kUninstallVisualStyles;

    std::vector<std::pair<std::string, SourcePos>> patterns;
    StrList(t, "delete", &patterns);
    for (auto& [pattern, at] : patterns)
        if (DeletionPattern(&pattern, at)) u.extraPatterns.push_back(Text(pattern, at));

    Bool(t, "default_keys", &p_.defaultUninstallKeys);
    if (const toml::node* n = t.get("keys")) {
        if (!n->is_array()) {
            Error(Pos(*n), "'keys' lists registry keys like \"HKCU\\\\Software\\\\Acme\\\\Notes\"");
        } else {
            for (const toml::node& e : *n->as_array()) {
                builder::UninstallKey k;
                bool ok = false;
                if (e.is_string()) {
                    ok = KeyText(e.as_string()->get(), Pos(e), &k);
                } else if (e.is_table()) {
                    ok = KeyRef(*e.as_table(), "an uninstall key", &k.root, &k.path) &&
                         KeyPathIsSafe(k.path, Pos(e));
                } else {
                    Error(Pos(e), "an uninstall key is a string like \"HKLM\\\\Software\\\\Acme\" "
                                  "or a table { root = \"HKLM\", key = \"Software\\\\Acme\" }");
                }
                if (ok) {
                    k.path = Text(k.path, Pos(e));
                    u.keys.push_back(k);
                }
            }
        }
    }

    // Earlier installations the installer removes before it copies files.
    bool remove = false;
    if (Bool(t, "remove_earlier", &remove) && remove)
        p_.desc.config.flags |= config::kRemoveEarlierInstall;
    if (Bool(t, "remove_other_languages", &remove) && remove)
        p_.desc.config.flags |= config::kRemoveOtherLanguages;
}

// "HKLM\\Software\\Acme": a root, then the key path.
bool Parser::KeyText(const std::string& text, const SourcePos& pos, builder::UninstallKey* k) {
    size_t slash = text.find('\\');
    std::string root = text.substr(0, slash);
    int i = -1;
    for (int r = 0; r < 4; ++r)
        if (root == kRoots[r]) i = r;
    if (i < 0 || slash == std::string::npos) {
        Error(pos, "'" + text + "' must begin with HKCR, HKCU, HKLM or HKU and a backslash" +
                       DidYouMean(root, Names(kRoots, 4)));
        return false;
    }
    k->root = 0x80000000u + (uint32_t)i;
    k->path = text.substr(slash + 1);
    return KeyPathIsSafe(k->path, pos);
}

// The uninstaller deletes a listed key with all its subkeys (a path with a
// double backslash names a value instead). A key of one component, such as
// "Software" or "Environment", is never a product's own key.
bool Parser::KeyPathIsSafe(const std::string& path, const SourcePos& pos) {
    std::string key = path.substr(0, path.find("\\\\"));
    int parts = 0;
    bool empty = key.empty();
    for (size_t start = 0; start <= key.size();) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end == start) empty = true;
        else ++parts;
        start = end + 1;
    }
    if (empty || parts < 2) {
        Error(pos, "the uninstaller would delete the whole key '" + path +
                       "'; name the product's own key, such as \"Software\\\\Acme\\\\Notes\"");
        return false;
    }
    return true;
}

// A pattern of files the uninstaller deletes, recursively, in its folder:
// relative to the installation folder, or below an install variable. A
// bare variable folder ("#MyDocuments#\\*.*") would empty a folder the
// product does not own, so a sub-folder is required there.
bool Parser::DeletionPattern(std::string* pattern, const SourcePos& pos) {
    std::string& p = *pattern;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.empty() || p.back() == '\\') {
        Error(pos, "a deletion pattern names files, such as \"settings.ini\" or \"logs\\\\*.log\"");
        return false;
    }
    std::string rest = p;
    if (p[0] == '#') {
        size_t close = p.find('#', 1);
        std::string name = close == std::string::npos ? p.substr(1) : p.substr(1, close - 1);
        const std::vector<std::string>& vars = UninstallerVariables();
        if (close == std::string::npos || std::find(vars.begin(), vars.end(), name) == vars.end()) {
            Error(pos, "'#" + name + "#' is not a variable the uninstaller knows" +
                           DidYouMean(name, vars));
            return false;
        }
        rest = p.substr(close + 1);
        size_t last = rest.rfind('\\');
        bool ownFolder = name == "InstallDir" || (rest.size() > 1 && rest[0] == '\\' &&
                                                  last != std::string::npos && last > 1);
        if (!ownFolder) {
            Error(pos, "'" + p + "' would delete files directly in #" + name +
                           "#; name the product's own folder below it");
            return false;
        }
        rest = rest.substr(rest.empty() || rest[0] != '\\' ? 0 : 1);
        if (rest.empty()) {
            Error(pos, "'" + p + "' names a folder; add the files to delete, such as \"\\\\*.*\"");
            return false;
        }
    } else if (p.find('#') != std::string::npos) {
        Error(pos, "'" + p + "': a variable can only begin a deletion pattern");
        return false;
    }
    size_t before = diags_.size();
    if (!rest.empty()) CheckEntryName(rest, pos);
    return diags_.size() == before;
}

// The installer writes the uninstaller over any file of the same name in
// the installation folder, and its log would then list that file for removal.
void Parser::CheckUninstallerName() {
    if (!p_.hasUninstaller) return;
    for (const FilePlan& f : p_.files)
        if (f.desc.destType == 0 && !(f.desc.flags & entry::kStaysBesideSetup) &&
            strcasecmp(f.desc.name.c_str(), p_.uninstallerName.c_str()) == 0)
            Error(f.pos, "'" + f.desc.name + "' is the uninstaller's file; give the uninstaller "
                         "another name with [uninstall] 'file'");
}

void Parser::ParseFinish(const toml::table& t) {
    CheckKeys(t, {"view", "launch", "restart"}, "[finish]");
    Str(t, "view", &p_.finishView, &p_.finishViewPos);
    Str(t, "launch", &p_.finishLaunch, &p_.finishLaunchPos);
    bool restart = false;
    if (Bool(t, "restart", &restart) && restart)
        for (LanguagePlan& l : p_.languages) {
            auto& g = l.desc.groups[6];
            if (g->size() < 10) g->resize(10);
            (*g)[9] = "1";
        }
    ResolveFinishEntries();
}

void Parser::ResolveFinishEntries() {
    struct Offer {
        const std::string* name;
        const SourcePos* pos;
        uint32_t action;
        uint16_t languageFlag;
    } offers[] = {
        {&p_.finishView, &p_.finishViewPos, 0x4000000 | 0x8000000, lang::kFinishView},
        {&p_.finishLaunch, &p_.finishLaunchPos, 0x4000000, lang::kFinishLaunch},
    };
    for (const Offer& o : offers) {
        if (o.name->empty()) continue;
        std::string wanted = *o.name;
        std::replace(wanted.begin(), wanted.end(), '/', '\\');
        FilePlan* found = nullptr;
        std::vector<std::string> names;
        for (FilePlan& f : p_.files) {
            names.push_back(f.desc.name);
            if (strcasecmp(f.desc.name.c_str(), wanted.c_str()) == 0) found = &f;
        }
        if (!found) {
            Error(*o.pos, "no file entry is named '" + *o.name + "'" + DidYouMean(wanted, names));
            continue;
        }
        if (found->desc.flags & 0xFF000000u) {
            Error(*o.pos, "'" + *o.name + "' already has an action");
            continue;
        }
        found->desc.flags |= o.action;
        for (LanguagePlan& l : p_.languages) l.desc.flags |= o.languageFlag;
    }
}

void Parser::ParseWizard(const toml::table& t) {
    CheckKeys(t,
              {"width", "height", "font", "bar_color", "bar_height", "side_picture",
               "header_picture", "side_color", "header_color", "body_color", "text_color"},
              "[wizard]");
    builder::ConfigSpec& c = p_.desc.config;
    int64_t v;
    if (Int(t, "width", &v, 320, 2000)) c.pageWidth = (int32_t)v;
    if (Int(t, "height", &v, 240, 1500)) c.pageHeight = (int32_t)v;
    if (Int(t, "bar_height", &v, 30, 120)) c.barHeight = (int32_t)v;
    Color(t, "bar_color", &c.barColor);
    if (const toml::table* f = Table(t, "font")) c.font = Font(*f, "'font'", c.font);
}

void Parser::ParseBackground(const toml::table& t) {
    CheckKeys(t,
              {"enabled", "maximised", "framed", "colors", "title_color", "title_shadow",
               "title_font", "title_align", "pictures"},
              "[background]");
    builder::ConfigSpec& c = p_.desc.config;
    bool on = true, b = false;
    Bool(t, "enabled", &on);
    if (on) c.flags |= config::kBackgroundWindow;
    if (Bool(t, "maximised", &b) && b) c.flags |= config::kBackgroundMaximised;
    if (Bool(t, "framed", &b) && b) c.flags |= config::kBackgroundFramed;
    if (const toml::node* n = t.get("colors")) {
        const toml::array* a = n->as_array();
        if (!a || a->size() != 2) {
            Error(Pos(*n), "'colors' lists two colours: top and bottom of the gradient");
        } else {
            ColorValue((*a)[0], "colors", &c.color1);
            ColorValue((*a)[1], "colors", &c.color2);
        }
    }
    uint32_t text = 0x00FFFFFF, shadow = 0x00000000;
    Color(t, "title_color", &text);
    Color(t, "title_shadow", &shadow);
    std::string align;
    SourcePos pos;
    uint32_t alignment = 0;
    if (Str(t, "title_align", &align, &pos)) {
        if (align == "right") alignment = 1;
        else if (align != "left") Error(pos, "'title_align' is left or right");
    }
    builder::LogFont font = builder::MakeLogFont("Times New Roman", -40, 700);
    if (const toml::table* f = Table(t, "title_font")) font = Font(*f, "'title_font'", font);
    if (p_.desc.title) p_.desc.titleStyle = builder::MakeTitleStyle(shadow, text, alignment, font);
    if (const toml::node* n = t.get("pictures")) {
        if (!n->is_array_of_tables()) {
            Error(Pos(*n), "'pictures' lists tables like { width = 800, height = 600, file = \"bg.bmp\" }");
            return;
        }
        for (const toml::node& e : *n->as_array()) {
            const toml::table& pt = *e.as_table();
            CheckKeys(pt, {"width", "height", "file"}, "a background picture");
            int64_t w = 0, h = 0;
            std::string file;
            SourcePos fp;
            bool ok = Int(pt, "width", &w, 1, 100000) & Int(pt, "height", &h, 1, 100000) &
                      Str(pt, "file", &file, &fp);
            if (!ok) {
                Error(Pos(e), "a background picture needs 'width', 'height' and 'file'");
                continue;
            }
            Bytes bmp = Picture(file, fp, false);
            if (!bmp.empty()) p_.desc.backgrounds.push_back({(int32_t)w, (int32_t)h, bmp});
        }
    }
}

std::vector<std::string> Parser::LanguageFilter(const toml::table& t) {
    std::vector<std::pair<std::string, SourcePos>> list;
    std::vector<std::string> out, ids;
    for (const LanguagePlan& l : p_.languages) ids.push_back(l.id);
    if (!StrList(t, "languages", &list)) return out;
    for (auto& e : list) {
        if (std::find(ids.begin(), ids.end(), e.first) == ids.end())
            Error(e.second, "'" + e.first + "' is not one of the project's languages" +
                                DidYouMean(e.first, ids));
        out.push_back(e.first);
    }
    return out;
}

void Parser::CheckEntryName(const std::string& name, const SourcePos& pos) {
    bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                      (name.size() > 1 && name[1] == ':'));
    if (absolute) {
        Error(pos, "'" + name + "' is an absolute path; entry names are relative to their "
                   "destination folder");
        return;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) {
            Error(pos, "'" + name + "' has a '..' component; entry names must stay inside "
                       "their destination folder");
            return;
        }
        start = end + 1;
    }
}

static uint64_t FileTimeOf(const struct stat& st) {
    // 100 ns units since 1601-01-01.
    return ((uint64_t)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull +
           (uint64_t)st.st_mtim.tv_nsec / 100;
}

void Parser::ParseFiles(const toml::array& files) {
    std::vector<std::string> destNames;
    for (const Destination& d : kDestinations) destNames.push_back(d.name);
    std::vector<std::string> optionNames;
    for (const FlagName& f : kFileOptions) optionNames.push_back(f.name);
    std::vector<std::string> systemNames;
    for (auto& s : kSystems) systemNames.push_back(s.first);

    for (const toml::node& node : files) {
        const toml::table& t = *node.as_table();
        CheckKeys(t,
                  {"source", "name", "into", "destination", "custom_folder", "options",
                   "systems", "compression", "external", "patch_base", "version",
                   "language_id", "shortcut", "desktop", "action", "languages"},
                  "[[files]]");
        FilePlan plan;
        plan.pos = Pos(t);
        plan.compression = defaultCompression_;
        builder::FileSpec& f = plan.desc;

        std::string dest = "install-folder";
        SourcePos destPos;
        Str(t, "destination", &dest, &destPos);
        bool known = false;
        for (const Destination& d : kDestinations)
            if (dest == d.name) {
                known = true;
                f.destType = d.type;
                if (dest == "beside-setup") f.flags |= entry::kStaysBesideSetup;
            }
        if (!known)
            Error(destPos, "unknown destination '" + dest + "'" + DidYouMean(dest, destNames));
        std::string custom;
        SourcePos customPos;
        if (Str(t, "custom_folder", &custom, &customPos)) {
            if (dest != "custom")
                Error(customPos, "'custom_folder' needs destination = \"custom\"");
            f.customFolder = Text(custom, customPos);
        } else if (dest == "custom") {
            Error(destPos, "destination \"custom\" needs a 'custom_folder'");
        }

        std::vector<std::pair<std::string, SourcePos>> list;
        StrList(t, "options", &list);
        for (auto& o : list) {
            bool found = false;
            for (const FlagName& fl : kFileOptions)
                if (o.first == fl.name) {
                    f.flags |= fl.flags;
                    f.flags2 |= fl.flags2;
                    found = true;
                }
            if (!found)
                Error(o.second, "unknown file option '" + o.first + "'" +
                                    DidYouMean(o.first, optionNames));
            if (found && (f.flags2 & entry::kRegisterRegFile) && (f.flags2 & entry::kRegisterTypeLibrary))
                Error(o.second, "a file is registered one way: 'register' (self-registration), "
                                "'reg-file' or 'type-library'");
            if (found && (f.flags & entry::kShared) && f.destType == 0)
                Error(o.second, "'shared' counts the users of a file outside the installation "
                                "folder; give it another destination (\"system-shared\" for "
                                "the shared system folder)");
        }
        list.clear();
        if (StrList(t, "systems", &list)) {
            for (auto& s : list) {
                bool found = false;
                for (auto& sys : kSystems)
                    if (s.first == sys.first) {
                        f.flags |= sys.second;
                        found = true;
                    }
                if (!found)
                    Error(s.second, "unknown system '" + s.first + "'" +
                                        DidYouMean(s.first, systemNames) +
                                        "; systems are 95, 98, me, nt4, 2000, xp, vista");
            }
        } else {
            f.flags |= entry::kSystemMaskBits;
        }
        std::string c;
        SourcePos cpos;
        if (Str(t, "compression", &c, &cpos)) {
            if (c == "zlib") plan.compression = Compression::kZlib;
            else if (c == "bzip2") plan.compression = Compression::kBzip2;
            else if (c == "smallest") plan.compression = Compression::kSmallest;
            else Error(cpos, "unknown compression '" + c + "'" +
                                 DidYouMean(c, {"zlib", "bzip2", "smallest"}));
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
        if (Int(t, "language_id", &lid, 0, 0xFFFF)) f.version.languageId = (uint32_t)lid;
        Str(t, "patch_base", &plan.patchBase, &plan.patchPos);
        std::replace(plan.patchBase.begin(), plan.patchBase.end(), '/', '\\');
        if (const toml::table* s = Table(t, "shortcut")) ParseShortcut(*s, false, &plan);
        if (const toml::table* s = Table(t, "desktop")) ParseShortcut(*s, true, &plan);
        if (const toml::table* a = Table(t, "action")) ParseAction(*a, &plan);
        plan.languages = LanguageFilter(t);

        std::string into, name;
        SourcePos intoPos, namePos;
        if (Str(t, "into", &into, &intoPos)) CheckEntryName(into, intoPos);
        bool named = Str(t, "name", &name, &namePos);
        if (named) CheckEntryName(name, namePos);
        std::replace(into.begin(), into.end(), '/', '\\');
        while (!into.empty() && into.back() == '\\') into.pop_back();
        std::replace(name.begin(), name.end(), '/', '\\');
        auto entryName = [&](const std::string& relative) {
            std::string n = relative;
            std::replace(n.begin(), n.end(), '/', '\\');
            return into.empty() ? n : into + "\\" + n;
        };

        list.clear();
        bool hasSource = StrList(t, "source", &list);
        bool noData = (f.flags & (entry::kFromSetupFolder | entry::kStaysBesideSetup)) != 0;
        if (!hasSource) {
            if (!noData) {
                Error(plan.pos, "[[files]] needs a 'source' (a file or a pattern such as "
                                "\"bin/*.dll\")");
                continue;
            }
            if (!named) {
                Error(plan.pos, "a file that is not in the package needs a 'name'");
                continue;
            }
            f.name = Text(entryName(name), namePos);
            p_.files.push_back(plan);
            continue;
        }
        std::vector<std::pair<GlobMatch, SourcePos>> matches;
        for (auto& s : list) {
            std::vector<GlobMatch> found = ExpandGlob(p_.folder, s.first);
            if (found.empty()) {
                Error(s.second, HasWildcards(s.first)
                                    ? "'" + s.first + "' matches no file"
                                    : "source file '" + s.first + "' does not exist" +
                                          SuggestFile(s.first));
                continue;
            }
            for (GlobMatch& m : found) matches.push_back({m, s.second});
        }
        if (named && matches.size() > 1) {
            Error(namePos, "'name' renames one file, but the sources match " +
                               std::to_string(matches.size()) + " files; use 'into' instead");
            continue;
        }
        if (!plan.patchBase.empty() && matches.size() > 1) {
            Error(plan.patchPos, "'patch_base' applies to one file, but the sources match " +
                                     std::to_string(matches.size()) + " files");
            continue;
        }
        for (auto& m : matches) {
            FilePlan one = plan;
            one.source = m.first.path;
            one.pos = m.second;
            one.desc.name = Text(named ? entryName(name) : entryName(m.first.relative), m.second);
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
    struct Claim {
        uint32_t systems;
        SourcePos pos;
    };
    std::map<std::string, std::vector<Claim>> seen;
    for (const FilePlan& f : p_.files) {
        if (f.desc.flags & entry::kFolderEntry) continue;
        std::string key = std::to_string(f.desc.destType) + "|" + f.desc.customFolder + "|" +
                          f.desc.name;
        for (char& ch : key) ch = (char)tolower((unsigned char)ch);
        uint32_t systems = f.desc.flags & entry::kSystemMaskBits;
        std::vector<Claim>& claims = seen[key];
        const Claim* clash = nullptr;
        for (const Claim& c : claims)
            if (c.systems & systems) clash = &c;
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
    if (desktop)
        CheckKeys(t, {"name", "args", "icon", "show", "all_users"}, where);
    else
        CheckKeys(t, {"folder", "name", "args", "icon", "icon_index", "show", "all_users"}, where);
    builder::FileSpec& f = plan->desc;
    std::string name, args, icon, show;
    SourcePos pos = Pos(t), showPos;
    if (!Str(t, "name", &name, &pos)) {
        Error(Pos(t), where + " needs a 'name' (the link's file name)");
        return;
    }
    if (name.find('.') == std::string::npos) name += ".lnk";
    Str(t, "args", &args);
    Str(t, "icon", &icon);
    uint32_t showValue = 0;
    if (Str(t, "show", &show, &showPos)) {
        if (show == "minimized") showValue = 1;
        else if (show == "maximized") showValue = 2;
        else if (show != "normal")
            Error(showPos, "'show' is normal, minimized or maximized" +
                               DidYouMean(show, {"normal", "minimized", "maximized"}));
    }
    bool allUsers = false;
    Bool(t, "all_users", &allUsers);
    if (desktop) {
        f.desktopName = Text(name, pos);
        f.desktopArgs = Text(args, pos);
        f.desktopIcon = Text(icon, pos);
        f.flags2 |= showValue << 2;
        if (allUsers) f.flags |= entry::kAllUsersDesktop;
        return;
    }
    std::vector<std::pair<std::string, SourcePos>> folders;
    if (!StrList(t, "folder", &folders)) {
        Error(Pos(t), "'shortcut' needs a 'folder' in the Start Menu (\"#Start Menu#\" for the "
                      "Start Menu itself)");
        return;
    }
    std::string joined;
    for (auto& fo : folders) joined += (joined.empty() ? "" : ";") + fo.first;
    f.startMenuFolders = Text(joined, pos);
    f.startMenuName = Text(name, pos);
    f.startMenuArgs = Text(args, pos);
    f.startMenuIcon = Text(icon, pos);
    int64_t index = 0;
    if (Int(t, "icon_index", &index, 0, 0xFFFF)) f.iconIndex = (uint16_t)index;
    f.flags2 |= showValue;
    if (allUsers) f.flags |= entry::kAllUsersStartMenu;
}

void Parser::ParseAction(const toml::table& t, FilePlan* plan) {
    CheckKeys(t, {"stage", "kind", "wait", "delete_after", "ask", "after_restart", "args",
                  "dotnet"},
              "'action'");
    builder::FileSpec& f = plan->desc;
    const char* const stages[] = {"install", "finish-page", "exit", "finish-option"};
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
            return;
        }
    }
    f.flags |= stage << 24;
    std::string kind = "run", args;
    SourcePos kindPos;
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
        if (stage == 1 || stage == 2)
            f.flags |= entry::kActionAfterRestart;
        else
            Error(Pos(*t.get("after_restart")),
                  "'after_restart' applies to the install and finish-page stages; the exit stage "
                  "runs after a restart by itself");
    }
    if (Str(t, "args", &args)) {
        if (document) Error(Pos(*t.get("args")), "'args' applies to programs, not documents");
        f.actionArgs = Text(args, Pos(t));
    }
    if (const toml::node* n = t.get("dotnet")) {
        // The framework whose presence makes this installer unneeded.
        static const char* const versions[] = {"1.0", "1.1", "2.0", "3.0", "3.5", "4.0"};
        int number = -1;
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
        CheckKeys(t, {"path", "options", "languages"}, "[[folders]]");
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
        if (path.empty() || path.back() != '\\') path += '\\';
        plan.desc.name = Text(path, pos);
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

void Parser::ParseRegistry(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, {"root", "key", "value", "data", "type", "only_if_missing", "languages"},
                  "[[registry]]");
        builder::RegistryEntry e;
        std::string root, type = "string";
        SourcePos rootPos, typePos;
        if (!Str(t, "root", &root, &rootPos) || !Str(t, "key", &e.key)) {
            Error(Pos(t), "[[registry]] needs a 'root' and a 'key'");
            continue;
        }
        int index = RootIndex(root, rootPos, true);
        e.root = index < 0 ? 1 : (uint32_t)index;
        Str(t, "value", &e.valueName);
        Str(t, "data", &e.data);
        Str(t, "type", &type, &typePos);
        if (type == "dword") {
            e.flags |= 0x02;
            bool digits = !e.data.empty();
            for (char c : e.data) digits = digits && c >= '0' && c <= '9';
            if (!digits) Error(Pos(t), "a dword value needs decimal 'data'");
        } else if (type == "delete") {
            e.flags |= 0x04;
        } else if (type != "string") {
            Error(typePos, "'type' is string, dword or delete" +
                               DidYouMean(type, {"string", "dword", "delete"}));
        }
        bool b = false;
        if (Bool(t, "only_if_missing", &b) && b) e.flags |= 0x01;
        e.key = Text(e.key, Pos(t));
        e.valueName = Text(e.valueName, Pos(t));
        e.data = Text(e.data, Pos(t));
        std::vector<std::string> only = LanguageFilter(t);
        for (LanguagePlan& l : p_.languages)
            if (only.empty() || std::find(only.begin(), only.end(), l.id) != only.end())
                l.desc.registry.push_back(e);
    }
}

void Parser::ParseIni(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, {"file", "section", "key", "value", "only_if_missing", "languages"},
                  "[[ini]]");
        builder::IniEntry e;
        if (!Str(t, "file", &e.file) || !Str(t, "section", &e.section) || !Str(t, "key", &e.key)) {
            Error(Pos(t), "[[ini]] needs 'file', 'section' and 'key'");
            continue;
        }
        Str(t, "value", &e.value);
        bool b = false;
        if (Bool(t, "only_if_missing", &b) && b) e.flags |= 0x01;
        for (std::string* s : {&e.file, &e.section, &e.key, &e.value}) *s = Text(*s, Pos(t));
        std::vector<std::string> only = LanguageFilter(t);
        for (LanguagePlan& l : p_.languages)
            if (only.empty() || std::find(only.begin(), only.end(), l.id) != only.end())
                l.desc.ini.push_back(e);
    }
}

void Parser::ParseTextEdits(const toml::array& entries) {
    for (const toml::node& node : entries) {
        const toml::table& t = *node.as_table();
        CheckKeys(t, {"file", "text", "after", "offset", "append", "newline", "languages"},
                  "[[text_edits]]");
        builder::TextEditEntry e;
        std::string text, after;
        if (!Str(t, "file", &e.file) || !Str(t, "text", &text)) {
            Error(Pos(t), "[[text_edits]] needs a 'file' and a 'text'");
            continue;
        }
        e.file = Text(e.file, Pos(t));
        e.text = Text(text, Pos(t));
        bool append = false, newline = false;
        Bool(t, "append", &append);
        Bool(t, "newline", &newline);
        if (append) e.flags |= 0x08 | (newline ? 0x10 : 0);
        int64_t offset;
        if (Str(t, "after", &after)) {
            std::string pattern = Text(after, Pos(t));
            e.pattern.assign(pattern.begin(), pattern.end());
        } else if (Int(t, "offset", &offset, 0, 0xFFFFFFFEll)) {
            e.offset = (uint32_t)offset;
        } else if (!append) {
            Error(Pos(t), "[[text_edits]] needs 'after' (text to write after), 'offset' or "
                          "append = true");
            continue;
        }
        std::vector<std::string> only = LanguageFilter(t);
        for (LanguagePlan& l : p_.languages)
            if (only.empty() || std::find(only.begin(), only.end(), l.id) != only.end())
                l.desc.textEdits.push_back(e);
    }
}

void Parser::ResolvePatchBases() {
    for (FilePlan& f : p_.files) {
        if (f.patchBase.empty()) continue;
        const FilePlan* base = nullptr;
        std::vector<std::string> names;
        for (const FilePlan& b : p_.files) {
            if (&b == &f) continue;
            names.push_back(b.desc.name);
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

}  // namespace

Project LoadProject(const std::string& path) {
    Project p;
    p.path = path;
    size_t slash = path.find_last_of('/');
    p.folder = slash == std::string::npos ? "" : path.substr(0, slash);
    if (slash == 0) p.folder = "/";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ProjectError({{{path, 0, 0}, "cannot read the project file"}});
    toml::table root;
    try {
        root = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        std::string what(e.description());
        SourcePos pos{path, (int)e.source().begin.line, (int)e.source().begin.column};
        if (pos.line == 0) pos = {path, 0, 0};
        throw ProjectError({{pos, what}});
    }
    Parser parser(&p);
    parser.Parse(root);
    if (!parser.diagnostics().empty()) {
        std::vector<Diagnostic> ds = parser.diagnostics();
        std::stable_sort(ds.begin(), ds.end(), [](const Diagnostic& a, const Diagnostic& b) {
            return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.column < b.pos.column;
        });
        throw ProjectError(ds);
    }
    return p;
}

int PageNumber(const std::string& name) {
    for (int i = 0; i < 7; ++i)
        if (name == kPageNames[i]) return i;
    return name == "language" ? kLanguagePage : -1;
}

}  // namespace mksetup
