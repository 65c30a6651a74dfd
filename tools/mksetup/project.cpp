// Reading a project file: toml tables into the package description, with
// every mistake reported at its line and column. This file reads the file
// and sets the order in which the tables are read; the tables themselves
// are read by the families in project_*.cpp (see project_parser.h).
#include "project.h"

#include <sys/stat.h>

#include <algorithm>
#include <toml++/toml.h>

#include "project_parser.h"

namespace mksetup {

void Parser::Parse(const toml::table& root) {
    CheckKeys(root, "", "the project");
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
    bool sidePicture = wizard && ApplyWizardLook(*wizard);
    if (!sidePicture) AddDefaultSidePicture();
    ParsePages(*product);
    ParseTarget(*product, wizard);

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
    // After the project's own registry entries: the scope decides the
    // registration's root, and the Add/Remove values read the finish page.
    if (const toml::array* a = arrayOf("associations")) ParseAssociations(*a);
    ApplyPrivileges();
    AddAssociationValues();
    AddRegistrationValues();
    if (const toml::table* t = Table(root, "sign")) ParseSign(*t);
}

// Expands the build variables in every string value of node (keys stay as
// written); each problem is reported at its string.
static void ExpandStrings(toml::node& node, const BuildVariables& variables, const std::string& path,
                          std::vector<Diagnostic>* problems) {
    if (toml::table* t = node.as_table()) {
        for (auto&& [key, value] : *t) ExpandStrings(value, variables, path, problems);
    } else if (toml::array* a = node.as_array()) {
        for (toml::node& value : *a) ExpandStrings(value, variables, path, problems);
    } else if (toml::value<std::string>* s = node.as_string()) {
        std::string error;
        if (!ExpandBuildVariables(&s->get(), variables, &error))
            problems->push_back({{path, (int)node.source().begin.line, (int)node.source().begin.column}, error});
    }
}

Project LoadProject(const std::string& path, const BuildVariables& variables) {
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
    std::vector<Diagnostic> expansion;
    ExpandStrings(root, variables, path, &expansion);
    if (!expansion.empty()) throw ProjectError(expansion);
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

}  // namespace mksetup
