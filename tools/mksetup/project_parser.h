// The project loader's parser, shared by the files that read each family of
// tables. Its core (project_parser.cpp) checks keys and reads typed values,
// reporting every mistake at its line and column; each family of tables
// has its own file:
//   project.cpp            LoadProject and the order the tables are read in
//   project_product.cpp    [product] pages, [package], [setup], [folder_lookup],
//                          [wizard], [background], [finish]
//   project_languages.cpp  [language.<id>]: texts and their overrides
//   project_files.cpp      [[files]] with shortcuts and actions, [[folders]]
//   project_system.cpp     [[registry]], [[ini]], [[text_edits]]
//   project_uninstall.cpp  [uninstall]
//   project_variables.cpp  install variables in the strings the installer expands
//   project_sign.cpp       [sign]
//   project_registration.cpp  [[associations]], the Add/Remove entry's values,
//                          [setup] privileges
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>
#include <toml++/toml.h>

#include "project.h"

namespace mksetup {

struct TextSet;

// Which program expands a string: the uninstaller knows fewer variables.
enum class VariableReader { kInstaller, kUninstaller };
// The install variables reader knows, each with its '#'s.
std::vector<std::string> InstallVariableNames(VariableReader reader);

// Registry root names by their number in the package; the last one,
// HKLM-or-HKCU, only where a table allows it.
extern const char* const kRoots[5];

std::vector<std::string> Names(const char* const* names, size_t n);

class Parser {
  public:
    explicit Parser(Project* p) : p_(*p) {}

    // Reads every table of root into the project; the problems found are
    // in diagnostics() afterwards, in the order they were found.
    void Parse(const toml::table& root);
    std::vector<Diagnostic>& diagnostics() { return diags_; }

  private:
    // --- The core: places, errors, typed values (project_parser.cpp) ---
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
    void Missing(const toml::table& t, const char* key, const std::string& message);
    // Reports the keys of t that the table (its name in project_keys.h)
    // does not take; where names it in the message.
    void CheckKeys(const toml::table& t, const char* table, const std::string& where);

    bool Str(const toml::table& t, const char* key, std::string* out, SourcePos* pos = nullptr);
    bool Int(const toml::table& t, const char* key, int64_t* out, int64_t lo, int64_t hi);
    bool Bool(const toml::table& t, const char* key, bool* out);
    const toml::table* Table(const toml::table& t, const char* key);
    bool StrList(const toml::table& t, const char* key,
                 std::vector<std::pair<std::string, SourcePos>>* out);
    std::string Text(const std::string& utf8, const SourcePos& pos);
    // A Windows path of the project, its '/' turned into '\\' (not in an
    // address such as http://...) and then converted as Text.
    std::string PathText(const std::string& utf8, const SourcePos& pos);
    static std::string CrLf(const std::string& s);
    bool Color(const toml::table& t, const char* key, uint32_t* out);
    bool ColorValue(const toml::node& n, const char* what, uint32_t* out);
    int RootIndex(const std::string& s, const SourcePos& pos, bool allowFallback);
    bool KeyRef(const toml::table& t, const char* table, const std::string& where,
                uint32_t* root, std::string* path);
    builder::LogFont Font(const toml::table& t, const char* table, const std::string& where,
                          const builder::LogFont& fallback);

    builder::Bytes Picture(const std::string& file, const SourcePos& pos, bool asDib);
    std::string Resolve(const std::string& file) const;
    bool ReadText(const std::string& file, const SourcePos& pos, std::string* out);
    std::string SuggestFile(const std::string& file) const;
    void CheckEntryName(const std::string& name, const SourcePos& pos);

    // --- Install variables in expanded strings (project_variables.cpp) ---
    // Reports each "#Name#" of text that reader does not know.
    void CheckVariables(const std::string& text, const SourcePos& pos,
                        VariableReader reader = VariableReader::kInstaller);
    // The same for the string value of t's key, at its place.
    void CheckVariables(const toml::table& t, const char* key,
                        VariableReader reader = VariableReader::kInstaller);
    // An INI or text-edit 'file': unless it names a file entry.
    void CheckListFileVariables(const toml::table& t);
    std::vector<std::string> LanguageFilter(const toml::table& t);

    // --- Product, pages, package, setup, look, finish (project_product.cpp) ---
    void ParseProduct(const toml::table& t, std::vector<std::string>* languageIds);
    void ParsePages(const toml::table& product);
    void ParsePackage(const toml::table& t);
    void ParseSetup(const toml::table& t);
    void ParseIdentity(const toml::table& t);
    void ParseFolderLookup(const toml::table& t);
    void ParseWizard(const toml::table& t);
    bool ApplyWizardLook(const toml::table& wizard);
    void AddDefaultSidePicture();
    void ParseBackground(const toml::table& t);
    uint32_t BackgroundPictureFlags(const toml::table& t);
    void ParseFinish(const toml::table& t);
    void ResolveFinishEntries();

    // --- Languages and their texts (project_languages.cpp) ---
    void ParseLanguages(const toml::table& root, const std::vector<std::string>& ids,
                        const toml::node* idsNode);
    void AddBuiltInTexts(const TextSet& set, const std::string& product,
                         const SourcePos& basePos, LanguagePlan* l);
    void ApplyOverrides(const toml::table& strings, LanguagePlan* l);
    void ApplyUninstallerOverrides(const toml::table& strings, LanguagePlan* l);
    void ParseTarget(const toml::table& product, const toml::table* wizard);

    // --- File entries, shortcuts, actions, folders (project_files.cpp) ---
    void ParseFiles(const toml::array& files);
    void ParseFileTable(const toml::table& t);
    void ParseDestination(const toml::table& t, builder::FileSpec* f);
    void ParseFileOptions(const toml::table& t, builder::FileSpec* f);
    void ParsePacking(const toml::table& t, FilePlan* plan);
    void AddFileEntries(const toml::table& t, const FilePlan& plan);
    void CheckNameClashes();
    void ParseShortcut(const toml::table& t, bool desktop, FilePlan* f);
    void ParseAction(const toml::table& t, FilePlan* f);
    void ParseFolders(const toml::array& folders);
    void ResolvePatchBases();

    // --- Registry, INI and text edits (project_system.cpp) ---
    void ParseRegistry(const toml::array& entries);
    void DwordData(const toml::table& t, std::string* data);
    void ParseIni(const toml::array& entries);
    void ParseTextEdits(const toml::array& entries);

    // --- The uninstaller (project_uninstall.cpp) ---
    void ParseUninstall(const toml::table& t);
    void ParseUninstallKeys(const toml::node& keys);
    bool KeyText(const std::string& text, const SourcePos& pos, builder::UninstallKey* k);
    bool KeyPathIsSafe(const std::string& path, const SourcePos& pos);
    bool DeletionPattern(std::string* pattern, const SourcePos& pos);
    void CheckUninstallerName();

    // --- Signing (project_sign.cpp) ---
    void ParseSign(const toml::table& t);
    // --- What an install registers (project_registration.cpp) ---
    void ParseAssociations(const toml::array& entries);
    void AddAssociationValues();
    std::string MainProgram() const;
    void AddRegistrationValues();
    void ApplyPrivileges();

    Project& p_;
    std::vector<Diagnostic> diags_;
    std::vector<std::string> suggested_;   // keys offered by "did you mean"
    std::string productName_;
    std::string licence_, information_;
    SourcePos licencePos_, informationPos_;
    const toml::table* productTable_ = nullptr;
    SourcePos registerAllUsers_;    // [uninstall] register = "all-users", when written
    bool languagesUnread_ = false;  // [product] 'languages' was not a list
    std::vector<SourcePos> languagePos_;  // where each listed language is named
    Compression defaultCompression_ = Compression::kZlib;
};

}  // namespace mksetup
