// The languages of a package: for each one listed in [product], its record
// filled from the built-in texts of its base language, the product's name
// put in, and the overrides of [language.<id>] checked against the
// placeholders each text must keep.
#include <strings.h>

#include <algorithm>

#include "project_parser.h"
#include "texts.h"

namespace mksetup {

// Builds one LanguagePlan per id in [product] 'languages', up to kMaxLanguages, and appends each
// to p_.languages in list order. ParseTarget and LanguageFilter later read that vector. This
// method reads productTable_, licence_, information_ and their positions, so those must be set
// before it runs.
void Parser::ParseLanguages(const toml::table& root, const std::vector<std::string>& ids,
                            const toml::node* idsNode) {
    const toml::table* languages = Table(root, "language");
    if (languages) {
        for (auto&& [k, v] : *languages) {
            std::string id(k.str());
            // Skipped while languagesUnread_ is set. Otherwise any [language.X] whose X is not in
            // ids is an error, with a suggestion drawn from ids.
            if (!languagesUnread_ && std::find(ids.begin(), ids.end(), id) == ids.end())
                Error(Pos(k), "[language." + id + "] names a language that [product] "
                              "'languages' does not list" + DidYouMean(id, ids));
        }
    }
    std::string folder;
    bool folderGiven = productTable_ && Str(*productTable_, "folder", &folder);
    // These defaults stand when a key is absent, because Bool leaves its output unchanged then. A
    // [product] folder applies to every language that gives no folder of its own.
    bool changeable = true, appendName = true, titles = false;
    Bool(*productTable_, "folder_changeable", &changeable);
    Bool(*productTable_, "append_name_after_browse", &appendName);
    Bool(*productTable_, "titles_in_caption", &titles);

    // Ids past kMaxLanguages get no plan and no error here.
    size_t n = std::min(ids.size(), (size_t)kMaxLanguages);
    for (size_t i = 0; i < n; ++i) {
        const std::string& id = ids[i];
        const toml::table* lt = languages ? Table(*languages, id.c_str()) : nullptr;
        std::string base = id;
        // Base errors point at the 'languages' list when its node is known, otherwise at
        // [product]. A 'base' key moves the position to that key. The base defaults to the id
        // itself, so an id that already names a built-in text set needs no 'base'.
        SourcePos basePos = idsNode ? Pos(*idsNode) : Pos(*productTable_);
        if (lt) {
            CheckKeys(*lt, "language.<id>", "[language." + id + "]");
            Str(*lt, "base", &base, &basePos);
        }
        const TextSet* set = FindTextSet(base);
        // With no built-in texts for the base, the language is reported and skipped, so no plan is
        // pushed for it.
        if (!set) {
            Error(basePos, "no built-in texts for language '" + base + "'" +
                               DidYouMean(base, TextSetIds()) +
                               "; give [language." + id + "] a 'base' of en or fr");
            continue;
        }
        LanguagePlan l;
        l.id = id;
        std::string product = productName_, name = set->name, langFolder = folder;
        bool given = folderGiven;
        std::string licence = licence_, information = information_;
        SourcePos licencePos = licencePos_, informationPos = informationPos_;
        if (lt) {
            Str(*lt, "product", &product);
            Str(*lt, "name", &name);
            if (Str(*lt, "folder", &langFolder)) {
                given = true;
                // "#parent#", in any letter case, passes through without the variable check.
                if (strcasecmp(langFolder.c_str(), "#parent#") != 0) CheckVariables(*lt, "folder");
            }
            Str(*lt, "licence", &licence, &licencePos);
            Str(*lt, "information", &information, &informationPos);
        }
        // Without a folder: the programs folder of the install's scope.
        if (!given) langFolder = "#Programs#\\" + product;
        builder::LanguageSpec& s = l.desc;
        s.displayName = Text(product, Pos(*productTable_));
        s.languageName = Text(name, Pos(*productTable_));
        s.defaultFolder = PathText(langFolder, Pos(*productTable_));
        // The two folder switches follow [product]. Uninstall registration and all-users
        // registration are set for every language.
        s.flags = (changeable ? lang::kFolderChangeable : 0) |
                  (appendName ? lang::kAppendDisplayName : 0) | lang::kUninstallRegistration |
                  lang::kAllUsersRegistration;
        if (titles) s.pageOptions |= lang::kTitleInCaption;
        s.packing.language = kMethodZlib;
        s.packing.fileList = kMethodZlib;

        // The built-in texts with the product's name, then the overrides.
        AddBuiltInTexts(*set, product, basePos, &l);
        std::string text;
        // A readable licence file replaces text 3 of group 2, and an information file replaces
        // text 2 of group 1, overwriting what AddBuiltInTexts put there. A file that cannot be
        // read has already been reported by ReadText and leaves the built-in text in place.
        if (!licence.empty() && ReadText(licence, licencePos, &text)) (*s.groups[2])[3] = text;
        if (!information.empty() && ReadText(information, informationPos, &text))
            (*s.groups[1])[2] = text;
        if (lt) {
            // Overrides come last, so a 'strings' entry wins over both the built-in text and a
            // licence or information file.
            if (const toml::table* st = Table(*lt, "strings")) ApplyOverrides(*st, &l);
            if (const toml::table* st = Table(*lt, "uninstall_strings"))
                ApplyUninstallerOverrides(*st, &l);
        }
        p_.languages.push_back(std::move(l));
    }
}

// The built-in texts of set, with the product's name put in, converted to
// the package code page into l's record and uninstaller texts.
void Parser::AddBuiltInTexts(const TextSet& set, const std::string& product,
                             const SourcePos& basePos, LanguagePlan* l) {
    builder::LanguageSpec& language = l->desc;
    std::vector<std::string> groups[kStringGroupCount];
    // Works on copies, so the substitution never changes the shared built-in set.
    for (int g = 0; g < kStringGroupCount; ++g) groups[g] = set.groups[g];
    std::vector<std::string> uninstaller = set.uninstaller;
    auto substitute = [&product](std::string& text) {
        // In a format, a '%' of the name must stay a literal percent sign.
        std::string name = product;
        // The '%' in a name is doubled only in texts that contain placeholders. A product "50%
        // Off" becomes "50%% Off" in a format string but stays "50% Off" in plain text.
        if (!Placeholders(text).empty()) {
            std::string escaped;
            for (char c : name) escaped += c == '%' ? "%%" : std::string(1, c);
            name = escaped;
        }
        // Replaces every occurrence, scanning from the start each time; 9 is the length of
        // "{product}".
        for (size_t at; (at = text.find("{product}")) != std::string::npos;)
            text.replace(at, 9, name);
    };
    for (auto& g : groups)
        for (std::string& s : g) substitute(s);
    for (std::string& s : uninstaller) substitute(s);
    for (int g = 0; g < kStringGroupCount; ++g) {
        // A group that is empty in the set leaves language.groups[g] as it was.
        if (groups[g].empty()) continue;
        std::vector<std::string> converted;
        for (const std::string& s : groups[g]) converted.push_back(Text(s, basePos));
        language.groups[g] = converted;
    }
    // Appended in the set's order, which is the same index ApplyUninstallerOverrides uses into
    // set->uninstaller and uninstallerTexts.
    for (const std::string& u : uninstaller) l->uninstallerTexts.push_back(Text(u, basePos));
}

// A replacement must keep the placeholders the program fills in.
static std::string PlaceholderProblem(const std::string& wanted, const std::string& given) {
    // Compares the two placeholder lists in order. Equal lists, including two empty ones, give "",
    // meaning no problem. The same placeholders in a different order count as a mismatch.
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
    // Uses "placeholders" when more than one is wanted, and "none" when the given text has none.
    return "needs the placeholder" + std::string(w.size() > 1 ? "s " : " ") + list(w) +
           " but the text has " + list(g);
}

// The defaults come from the text set named by the language's own id, not its base. When no set
// has that id, every wanted text is empty, so an override must carry no placeholders.
void Parser::ApplyOverrides(const toml::table& strings, LanguagePlan* l) {
    const TextSet* set = FindTextSet(l->id);
    std::vector<std::string> known;
    for (const StringName& n : StringNames()) known.push_back(n.name);
    for (auto&& [k, v] : strings) {
        std::string key(k.str());
        int g = 0, i = 0;
        // A key resolves either by a string name or as "group/index", giving g and i.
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
        // An index past the end of the built-in group also gets an empty wanted text.
        std::string wanted = i < (int)defaults.size() ? defaults[i] : "";
        std::string problem = PlaceholderProblem(wanted, text);
        if (!problem.empty()) {
            Error(Pos(v), "string " + StringLabel(g, i) + " " + problem);
            continue;
        }
        auto& group = l->desc.groups[g];
        // Creates the group when it is unset and grows it to hold index i, padding with empty
        // strings. For example, i = 10 on a group of 4 texts gives 11 entries, with entries 4
        // through 9 empty.
        if (!group) group = std::vector<std::string>();
        if ((size_t)i >= group->size()) group->resize(i + 1);
        (*group)[i] = Text(text, Pos(v));
    }
}

// Writes by index into uninstallerTexts without resizing it, so it must run after AddBuiltInTexts
// has filled that vector. When no text set matches the id, the wanted text is "", so an override
// may carry no placeholder.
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

// [product] 'arch' and [wizard] 'language': the target record, written
// only when one of them asks for something beyond the defaults.
void Parser::ParseTarget(const toml::table& product, const toml::table* wizard) {
    uint32_t flags = 0;
    std::string value;
    SourcePos pos;
    if (Str(product, "arch", &value, &pos)) {
        if (value == "x64") flags |= target::kX64;
        else if (value != "x86")
            Error(pos, "unknown arch '" + value + "'" + DidYouMean(value, {"x86", "x64"}) +
                           "; arch is \"x86\" (a 32-bit product, the default) or \"x64\"");
    }
    if (wizard && Str(*wizard, "language", &value, &pos)) {
        if (value == "auto") flags |= target::kAutoLanguage;
        else if (value != "ask")
            Error(pos, "unknown language choice '" + value + "'" + DidYouMean(value, {"auto", "ask"}) +
                           "; 'language' is \"auto\" (the user's interface language) or \"ask\"");
    }
    if (!flags) return;
    builder::TargetSpec t;
    t.flags = flags;
    // One identifier per built plan, in p_.languages order, so this needs ParseLanguages to have
    // run first. An unknown code yields 0, which is an error only under "auto"; otherwise the 0 is
    // pushed as it is.
    for (size_t i = 0; i < p_.languages.size(); ++i) {
        const std::string& code = p_.languages[i].id;
        uint16_t id = LanguageIdentifier(code);
        // The error points at the code's entry in languagePos_ when one exists at that index,
        // otherwise at [product].
        if (!id && (flags & target::kAutoLanguage))
            Error(i < languagePos_.size() ? languagePos_[i] : Pos(product),
                  "unknown language code '" + code + "': [wizard] language = \"auto\" matches "
                  "each language by its code, such as \"en\", \"fr\", \"de\" or \"en-gb\"");
        t.languageIds.push_back(id);
    }
    p_.desc.target = t;
}

}  // namespace mksetup
