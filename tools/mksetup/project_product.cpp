// The product's tables: [product] and its pages, [package], [setup],
// [folder_lookup], the look of the wizard ([wizard], [background]) and the
// finish page's offers ([finish]).
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "default_art.h"
#include "project_parser.h"
#include "startup/background.h"

namespace mksetup {

using builder::Bytes;

namespace {

// Names in page-number order: a name's index here is the page number the wizard uses, so the order
// must not change.
const char* const kPageNames[] = {"welcome", "information", "licence", "folder", "ready",
                                  "progress", "finish"};
// The language-choice page has its own number, outside the 0-6 run of kPageNames.
const int kLanguagePage = 10;

}  // namespace

// Maps a page name to its number: the seven names to 0-6, "language" to kLanguagePage (10),
// anything else to -1. The match is case-sensitive.
int PageNumber(const std::string& name) {
    for (int i = 0; i < 7; ++i)
        if (name == kPageNames[i]) return i;
    return name == "language" ? kLanguagePage : -1;
}

// Reads [product] into productName_, the identity, the language ids and the licence, information
// and title. ParsePages and ParseBackground later depend on licence_, information_ and
// p_.desc.title, so this must run before them.
void Parser::ParseProduct(const toml::table& t, std::vector<std::string>* ids) {
    CheckKeys(t, "product", "[product]");
    // The name is read before ParseIdentity because ParseIdentity copies productName_ into the
    // identity.
    if (!Str(t, "name", &productName_)) Missing(t, "name", "[product] needs a 'name'");
    ParseIdentity(t);
    // Without a folder, the installation goes below #Programs# (project_languages.cpp).
    std::string folder;
    // The "#parent#" spelling is matched case-insensitively and skips the variable check; any
    // other folder string has its "#Name#"s checked.
    if (Str(t, "folder", &folder) && strcasecmp(folder.c_str(), "#parent#") != 0)  // the folder found's parent
        CheckVariables(t, "folder");
    std::vector<std::pair<std::string, SourcePos>> langs;
    // Looked up separately from StrList so that a value that is present but not a list can be told
    // apart from a missing key.
    const toml::node* listed = t.get("languages");
    if (listed && !listed->is_array()) {
        // Said once here; the [language.<id>] tables are then not matched
        // against a list that was not given.
        Error(Pos(*listed), "'languages' must be a list of language ids, like [\"en\", \"fr\"]");
        languagesUnread_ = true;
    } else {
        // An empty list adds no ids here, and the "en" default below does not apply to it, because
        // the key was present.
        StrList(t, "languages", &langs);
    }
    // With no 'languages' key, or one that was not a list, the project gets the single language
    // "en", placed at the [product] table itself.
    if (!listed || languagesUnread_) langs.push_back({"en", Pos(t)});
    for (auto& l : langs) {
        ids->push_back(l.first);
        languagePos_.push_back(l.second);
    }
    // Reported at the first language beyond the limit, langs[kMaxLanguages]. The ids are still
    // kept, so later steps see the whole list.
    if (ids->size() > (size_t)kMaxLanguages)
        Error(langs[kMaxLanguages].second,
              "a package holds at most 16 languages; this project lists " +
                  std::to_string(ids->size()));
    Str(t, "licence", &licence_, &licencePos_);
    Str(t, "information", &information_, &informationPos_);
    std::string title;
    SourcePos titlePos;
    // The title is converted as Text only when given; otherwise p_.desc.title keeps its earlier
    // value, which ParseBackground tests before it builds a title style.
    if (Str(t, "title", &title, &titlePos)) p_.desc.title = Text(title, titlePos);
}

// Reads "1", "1.2", "1.2.3" or "1.2.3.4", each number at most 65535 (the
// version resource keeps four 16-bit numbers).
static bool DottedVersion(const std::string& s, uint16_t parts[4]) {
    // n counts the parts stored so far. i walks the string and is shared across parts, so each
    // part starts where the previous '.' ended.
    int n = 0;
    size_t i = 0;
    while (n < 4) {
        size_t start = i;
        uint32_t v = 0;
        // At most six digits are taken per part, so v stays far below uint32 overflow. For
        // "0123456", "012345" gives 12345, then '6' is not '.', so the function returns false.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6)
            v = v * 10 + (uint32_t)(s[i++] - '0');
        // No digit at all (as after the dot in "1.2." or in an empty string) or a value over 65535
        // rejects the whole version.
        if (i == start || v > 65535) return false;
        parts[n++] = (uint16_t)v;
        // Success only when the string ends right after a part. "1.2.3" stores 1, 2, 3 and returns
        // true, leaving the unused parts untouched.
        if (i == s.size()) return true;
        if (s[i++] != '.') return false;
    }
    // Reached only when a fifth part follows a '.', as in "1.2.3.4.5".
    return false;
}

// Fills p_.identity from [product]. Only 'version' and 'icon' are checked; the other strings are
// stored as written.
void Parser::ParseIdentity(const toml::table& t) {
    Identity& id = p_.identity;
    id.name = productName_;
    SourcePos pos;
    // The raw string stays in id.version even when it fails, so the error message can quote it.
    if (Str(t, "version", &id.version, &pos) && !DottedVersion(id.version, id.versionParts))
        Error(pos, "'version' must be one to four dotted numbers of at most 65535, like "
                   "\"1.2.3\"; got \"" + id.version + "\"");
    Str(t, "publisher", &id.publisher);
    Str(t, "url", &id.url);
    Str(t, "support_url", &id.supportUrl);
    Str(t, "copyright", &id.copyright);
    std::string icon;
    if (Str(t, "icon", &icon, &id.iconPos)) {
        // The icon is stored as its resolved path, and the project is only checked for being able
        // to open it for reading. Its contents are not examined here.
        id.icon = Resolve(icon);
        FILE* f = fopen(id.icon.c_str(), "rb");
        if (!f) Error(id.iconPos, "cannot read the icon '" + icon + "'" + SuggestFile(icon));
        else fclose(f);
    }
}

// Builds the one page list that every language gets. It reads p_.languages and
// p_.desc.config.layouts, so both must already be filled.
void Parser::ParsePages(const toml::table& product) {
    std::vector<uint8_t> pages;
    const toml::node* n = product.get("pages");
    const builder::ConfigSpec& config = p_.desc.config;
    if (n) {
        if (!n->is_array()) {
            Error(Pos(*n), "'pages' must list page names");
            return;
        }
        // The candidates for "did you mean": the seven page names and "language".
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
                // Numbers 0-12 pass this range check; the layout check below then keeps only pages
                // that have a layout.
                if (v < 0 || v > 12) {
                    Error(Pos(e), "page numbers run from 0 to 12");
                    continue;
                }
                page = (int)v;
            } else {
                Error(Pos(e), "a page is a name such as \"welcome\" or a page number");
                continue;
            }
            // A page without a layout is dropped with an error, whether it was given by name or by
            // number.
            if (!config.layouts[page]) {
                Error(Pos(e), "page " + std::to_string(page) +
                                  " has no layout, so the wizard cannot show it; pages with "
                                  "a layout are 0-6 and 10 (welcome ... finish, language)");
                continue;
            }
            pages.push_back((uint8_t)page);
        }
        // The list is still applied when it is too long; only the error is added.
        if (pages.size() > 14) Error(Pos(*n), "at most 14 pages can be shown");
    } else {
        // The default order: language choice (only with more than one language), welcome,
        // information and licence (only when their text was given in [product]), then folder,
        // ready, progress and finish. With one language and neither text this gives 0, 3, 4, 5, 6.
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

// A size: a whole number of bytes, or a string such as "1440k" or "650M"
// (binary multiples). -1 when it is neither.
static int64_t SizeValue(const toml::node& n) {
    // A TOML integer is returned as written, negative values included; callers reject out-of-range
    // sizes.
    if (n.is_integer()) return n.as_integer()->get();
    if (!n.is_string()) return -1;
    std::string s = n.as_string()->get();
    char* end = nullptr;
    // strtoll reads an optional sign and decimal digits. Whatever follows must be exactly "", "k",
    // "K" or "M"; "1440kb", "1.5M" and "650m" all give -1.
    long long v = strtoll(s.c_str(), &end, 10);
    std::string unit = end ? end : "";
    if (end == s.c_str() || !(unit == "" || unit == "k" || unit == "K" || unit == "M")) return -1;
    // "k" and "K" multiply by 1024 and "M" by 1048576: "1440k" gives 1474560 and "650M" gives
    // 681574400.
    return v * (unit == "M" ? 1048576 : unit.empty() ? 1 : 1024);
}

// Reads [package]: the default compression for file entries, the volume size, solid packing and
// the download base.
void Parser::ParsePackage(const toml::table& t) {
    CheckKeys(t, "package", "[package]");
    std::string c;
    SourcePos pos;
    if (Str(t, "compression", &c, &pos)) {
        // The compression chosen here is kept in defaultCompression_ rather than the project, so
        // it applies only to entries parsed after this call.
        if (c == "zlib") defaultCompression_ = Compression::kZlib;
        else if (c == "bzip2") defaultCompression_ = Compression::kBzip2;
        else if (c == "lzma") defaultCompression_ = Compression::kLzma;
        else if (c == "smallest") defaultCompression_ = Compression::kSmallest;
        else Error(pos, "unknown compression '" + c + "'" +
                            DidYouMean(c, {"zlib", "bzip2", "lzma", "smallest"}) +
                            "; use zlib, bzip2, lzma or smallest");
    }
    if (const toml::node* n = t.get("split_size")) {
        int64_t size = SizeValue(*n);
        // Sizes outside 1024 to 0x7FFFFFFF, and strings SizeValue cannot read (-1), are reported
        // and leave maxVolumeSize unchanged.
        if (size < 1024 || size > 0x7FFFFFFF)
            Error(Pos(*n), "'split_size' must be a size from 1024 bytes to 2 GiB, such as "
                           "1457664 or \"1440k\" or \"650M\"");
        else
            p_.desc.maxVolumeSize = (uint32_t)size;
    }
    Bool(t, "solid", &p_.solid);
    if (const toml::node* n = t.get("solid_block_size")) {
        int64_t size = SizeValue(*n);
        // The upper limit is solid::kDecodedMost.
        if (size < 65536 || size > (int64_t)solid::kDecodedMost)
            Error(Pos(*n), "'solid_block_size' must be a size from 64 KiB to 64 MiB, such as "
                           "\"32M\" or \"8M\"");
        else
            p_.solidBlockSize = (uint32_t)size;
    }
    std::string base;
    // pos is reused here; Str refills it with the place of 'download_base'.
    if (Str(t, "download_base", &base, &pos)) p_.desc.config.downloadBase = Text(base, pos);
}

// Reads [setup]: privileges, a required file, a registry condition, the older remove_earlier
// option and visual styles.
void Parser::ParseSetup(const toml::table& t) {
    CheckKeys(t, "setup", "[setup]");
    std::string s;
    SourcePos pos;
    if (Str(t, "privileges", &s, &pos)) {
        if (s == "admin") p_.privileges = Privileges::kAdmin;
        else if (s == "user") p_.privileges = Privileges::kUser;
        else if (s == "highest") p_.privileges = Privileges::kHighest;
        else Error(pos, "'privileges' is admin, user or highest" +
                            DidYouMean(s, {"admin", "user", "highest"}));
    }
    if (Str(t, "required_file", &s, &pos)) p_.desc.config.requiredFile = PathText(s, pos);
    // Called whether or not 'required_file' was given, with the string value of the key at its own
    // place.
    CheckVariables(t, "required_file");
    if (const toml::table* k = Table(t, "run_only_if_key")) {
        uint32_t root = 0;
        std::string path;
        // Both values are set only when KeyRef succeeds. The subkey is placed at the
        // run_only_if_key table.
        if (KeyRef(*k, "setup.run_only_if_key", "'run_only_if_key'", &root, &path)) {
            p_.desc.config.condRoot = root;
            p_.desc.config.condSubkey = Text(path, Pos(*k));
        }
    }
    // The older spelling of [uninstall] remove_earlier / remove_other_languages,
    // still read so that existing projects build unchanged.
    if (Str(t, "remove_earlier", &s, &pos)) {
        // "language" sets only kRemoveEarlierInstall; "all" also sets kRemoveOtherLanguages;
        // "none" sets nothing.
        if (s == "language") p_.desc.config.flags |= config::kRemoveEarlierInstall;
        else if (s == "all") p_.desc.config.flags |= config::kRemoveOtherLanguages |
                                                     config::kRemoveEarlierInstall;
        else if (s != "none")
            Error(pos, "'remove_earlier' is none, language or all" +
                           DidYouMean(s, {"none", "language", "all"}));
    }
    // Visual styles are on unless the project writes visual_styles = false.
    bool styles = true;
    Bool(t, "visual_styles", &styles);
    if (styles) p_.desc.config.flags2 |= config::kVisualStyles;
}

// Copies where to look up an earlier install folder into every language. write_back adds a
// write-back flag only for the lookups ('registry', 'ini') that are present.
void Parser::ParseFolderLookup(const toml::table& t) {
    CheckKeys(t, "folder_lookup", "[folder_lookup]");
    bool writeBack = false;
    Bool(t, "write_back", &writeBack);
    uint16_t flags = 0;
    if (const toml::table* r = Table(t, "registry")) {
        CheckKeys(*r, "folder_lookup.registry", "'registry'");
        std::string root, key, value;
        SourcePos rootPos;
        int index = -1;
        // allowFallback is true, so this table accepts the last root name of kRoots.
        if (Str(*r, "root", &root, &rootPos)) index = RootIndex(root, rootPos, true);
        else Error(Pos(*r), "'registry' needs a 'root'");
        if (!Str(*r, "key", &key)) Error(Pos(*r), "'registry' needs a 'key'");
        Str(*r, "value", &value);
        // An unreadable root leaves every language's registry lookup unset, even if 'key' and
        // 'value' were read.
        if (index >= 0)
            for (LanguagePlan& l : p_.languages) {
                l.desc.folderRoot = (uint32_t)index;
                l.desc.folderSubkey = Text(key, Pos(*r));
                l.desc.folderValue = Text(value, Pos(*r));
            }
        if (writeBack) flags |= lang::kWriteFolderRegistry;
    }
    if (const toml::table* i = Table(t, "ini")) {
        CheckKeys(*i, "folder_lookup.ini", "'ini'");
        std::string file, section, key;
        // '&' rather than '&&' makes all three Str calls run, so every key is read and checked
        // even after one is missing.
        bool ok = Str(*i, "file", &file) & Str(*i, "section", &section) & Str(*i, "key", &key);
        if (!ok) Error(Pos(*i), "'ini' needs 'file', 'section' and 'key'");
        CheckVariables(*i, "file");
        // The strings are converted per language, at the place of the 'ini' table, even when keys
        // were missing (empty strings).
        for (LanguagePlan& l : p_.languages) {
            l.desc.folderIniFile = PathText(file, Pos(*i));
            l.desc.folderIniSection = Text(section, Pos(*i));
            l.desc.folderIniKey = Text(key, Pos(*i));
        }
        if (writeBack) flags |= lang::kWriteFolderIni;
    }
    for (LanguagePlan& l : p_.languages) l.desc.flags |= flags;
}

// Reads the wizard's size, bar and font. Out-of-range numbers leave the earlier values in the
// config.
void Parser::ParseWizard(const toml::table& t) {
    CheckKeys(t, "wizard", "[wizard]");
    builder::ConfigSpec& c = p_.desc.config;
    int64_t v;
    if (Int(t, "width", &v, 320, 2000)) c.pageWidth = (int32_t)v;
    if (Int(t, "height", &v, 240, 1500)) c.pageHeight = (int32_t)v;
    if (Int(t, "bar_height", &v, 30, 120)) c.barHeight = (int32_t)v;
    Color(t, "bar_color", &c.barColor);
    if (const toml::table* f = Table(t, "font"))
        c.font = Font(*f, "wizard.font", "'font'", c.font);
}

// Colours and pictures of the standard layouts; true when the wizard has a
// side picture of its own.
bool Parser::ApplyWizardLook(const toml::table& wizard) {
    // Set when 'side_picture' is given as a string, even if the picture then cannot be read.
    bool sidePicture = false;
    uint32_t color;
    // The colours go to every layout but the last (kPageCount - 1). Side colour goes only to
    // layouts with a side panel, header colour only to the others. Each call reads the same keys
    // again for each layout.
    for (int page = 0; page < kPageCount - 1; ++page) {
        auto& l = p_.desc.config.layouts[page];
        if (!l) continue;
        bool side = l->sideWidth != 0;
        if (side && Color(wizard, "side_color", &color)) l->sideColor = color;
        if (!side && Color(wizard, "header_color", &color)) l->headerColor = color;
        if (Color(wizard, "body_color", &color)) l->bodyColor = color;
        if (Color(wizard, "text_color", &color)) l->bodyTextColor = color;
    }
    std::string file;
    SourcePos pos;
    if (Str(wizard, "side_picture", &file, &pos)) {
        sidePicture = true;
        Bytes dib = Picture(file, pos, true);
        if (!dib.empty()) {
            p_.desc.pictures.push_back(dib);
            // A layout's picture field holds the picture's number counted from 1, that is,
            // pictures.size() right after the push.
            for (auto& l : p_.desc.config.layouts)
                if (l && l->sideWidth) l->sidePicture = (uint32_t)p_.desc.pictures.size();
        }
    }
    // The header picture goes to every layout with a header height. Unlike the colours above, this
    // loop covers all layouts, the last one included.
    if (Str(wizard, "header_picture", &file, &pos)) {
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
    return sidePicture;
}

// The side panels (welcome, finish) get a gradient in their colour.
void Parser::AddDefaultSidePicture() {
    // The gradient takes its width and colour from the first layout with a side panel. Every
    // layout with a side panel is then pointed at it.
    const builder::ConfigSpec& c = p_.desc.config;
    const builder::PageLayout* side = nullptr;
    for (const auto& l : c.layouts)
        if (l && l->sideWidth && !side) side = &*l;
    // Nothing is added without a side panel, or when that panel's side colour is 0xFFFFFFFF.
    if (!side || side->sideColor == 0xFFFFFFFF) return;
    p_.desc.pictures.push_back(
        DefaultSidePicture(side->sideWidth, c.pageHeight - c.barHeight, side->sideColor));
    for (auto& l : p_.desc.config.layouts)
        if (l && l->sideWidth) l->sidePicture = (uint32_t)p_.desc.pictures.size();
}

void Parser::ParseBackground(const toml::table& t) {
    CheckKeys(t, "background", "[background]");
    builder::ConfigSpec& c = p_.desc.config;
    // The background window is on unless enabled = false. maximised and framed add their flag only
    // when they are true.
    bool on = true, b = false;
    Bool(t, "enabled", &on);
    if (on) c.flags |= config::kBackgroundWindow;
    if (Bool(t, "maximised", &b) && b) c.flags |= config::kBackgroundMaximised;
    if (Bool(t, "framed", &b) && b) c.flags |= config::kBackgroundFramed;
    if (const toml::node* n = t.get("colors")) {
        const toml::array* a = n->as_array();
        // A value that is not an array gives a null 'a' and lands in this error together with
        // empty and over-long lists.
        if (!a || a->empty() || a->size() > 2) {
            Error(Pos(*n), "'colors' lists one colour, or two: top and bottom of a gradient");
        } else if (a->size() == 1) {
            ColorValue((*a)[0], "colors", &c.color1);
        } else {
            ColorValue((*a)[0], "colors", &c.color1);
            ColorValue((*a)[1], "colors", &c.color2);
            // Two colours give a gradient from color1 at the top to color2 at the bottom.
            c.flags |= kBackgroundGradient;
        }
    }
    c.flags |= BackgroundPictureFlags(t);
    // Title colours that the project does not give keep these values.
    uint32_t text = 0x00FFFFFF, shadow = 0x00000000;
    Color(t, "title_color", &text);
    Color(t, "title_shadow", &shadow);
    std::string align;
    SourcePos pos;
    uint32_t alignment = 0;
    if (Str(t, "title_align", &align, &pos)) {
        // alignment is 1 for "right" and 0 for "left" or when not given.
        if (align == "right") alignment = 1;
        else if (align != "left") Error(pos, "'title_align' is left or right");
    }
    // The default title font: "Times New Roman", height -40, weight 700.
    builder::LogFont font = builder::MakeLogFont("Times New Roman", -40, 700);
    if (const toml::table* f = Table(t, "title_font"))
        font = Font(*f, "background.title_font", "'title_font'", font);
    // A title style is made only when [product] gave a title.
    if (p_.desc.title) p_.desc.titleStyle = builder::MakeTitleStyle(shadow, text, alignment, font);
    if (const toml::node* n = t.get("pictures")) {
        if (!n->is_array_of_tables()) {
            Error(Pos(*n), "'pictures' lists tables like { width = 800, height = 600, file = \"bg.bmp\" }");
            return;
        }
        for (const toml::node& e : *n->as_array()) {
            const toml::table& pt = *e.as_table();
            CheckKeys(pt, "background.pictures", "a background picture");
            int64_t w = 0, h = 0;
            std::string file;
            SourcePos fp;
            // '&' evaluates all three reads so each bad key is reported before the summary error.
            bool ok = Int(pt, "width", &w, 1, 100000) & Int(pt, "height", &h, 1, 100000) &
                      Str(pt, "file", &file, &fp);
            if (!ok) {
                Error(Pos(e), "a background picture needs 'width', 'height' and 'file'");
                continue;
            }
            Bytes bmp = Picture(file, fp, false);
            // A picture that cannot be read is skipped; Picture has reported it.
            if (!bmp.empty()) p_.desc.backgrounds.push_back({(int32_t)w, (int32_t)h, bmp});
        }
    }
}

// How the background picture covers the screen: 'picture_fit' tiles or
// stretches it; unscaled, 'picture_align' names the edge or corner it keeps to.
uint32_t Parser::BackgroundPictureFlags(const toml::table& t) {
    // kFits and kFitBits are parallel arrays: the index of a fit name selects its bits.
    static const char* const kFits[] = {"none", "tile", "stretch"};
    static const uint32_t kFitBits[] = {0, kBitmapTile, kBitmapStretch};
    // The nine alignments in row-major order on a 3x3 grid. An index a maps to column a % 3 and
    // row a / 3.
    static const char* const kAligns[] = {"top-left", "top",    "top-right",   "left",  "center",
                                          "right",    "bottom-left", "bottom", "bottom-right"};
    static const uint32_t kAlignX[] = {0, kBitmapCentreX, kBitmapRight};
    static const uint32_t kAlignY[] = {0, kBitmapCentreY, kBitmapBottom};
    uint32_t flags = 0;
    std::string value;
    SourcePos pos;
    size_t fit = 0;
    if (Str(t, "picture_fit", &value, &pos)) {
        // fit becomes 3, one past the list, when the name is unknown.
        fit = std::find(kFits, kFits + 3, value) - kFits;
        if (fit == 3) {
            Error(pos, "unknown 'picture_fit' '" + value + "' (one of " + OneOf(Names(kFits, 3)) + ")");
            // An unknown fit is treated as "none", so a 'picture_align' that follows is still
            // accepted.
            fit = 0;
        }
        flags |= kFitBits[fit];
    }
    if (Str(t, "picture_align", &value, &pos)) {
        size_t a = std::find(kAligns, kAligns + 9, value) - kAligns;
        if (a == 9)
            Error(pos, "unknown 'picture_align' '" + value + "' (one of " + OneOf(Names(kAligns, 9)) + ")");
        else if (fit != 0)
            Error(pos, "'picture_align' places a picture drawn unscaled ('picture_fit' = \"none\")");
        else
            flags |= kAlignX[a % 3] | kAlignY[a / 3];
    }
    return flags;
}

// Reads the finish page's offers. It needs the file entries and the languages already parsed,
// because ResolveFinishEntries looks names up in p_.files.
void Parser::ParseFinish(const toml::table& t) {
    CheckKeys(t, "finish", "[finish]");
    Str(t, "view", &p_.finishView, &p_.finishViewPos);
    Str(t, "launch", &p_.finishLaunch, &p_.finishLaunchPos);
    bool restart = false;
    if (Bool(t, "restart", &restart) && restart)
        for (LanguagePlan& l : p_.languages) {
            auto& g = l.desc.groups[6];
            // The group is grown to at least ten strings before its tenth entry is set, for every
            // language.
            if (g->size() < 10) g->resize(10);
            (*g)[9] = "1";
        }
    ResolveFinishEntries();
}

// Ties each finish offer to the file entry of that name, marks the entry with the offer's action
// and sets the offer's flag in every language.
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
        // An offer that was not written (an empty name) is skipped.
        if (o.name->empty()) continue;
        std::string wanted = *o.name;
        // '/' becomes '\\' so "bin/app.exe" matches an entry named "bin\\app.exe".
        std::replace(wanted.begin(), wanted.end(), '/', '\\');
        FilePlan* found = nullptr;
        std::vector<std::string> names;
        for (FilePlan& f : p_.files) {
            names.push_back(f.desc.name);
            // The comparison ignores case. When several entries match, the last one wins.
            if (strcasecmp(f.desc.name.c_str(), wanted.c_str()) == 0) found = &f;
        }
        if (!found) {
            Error(*o.pos, "no file entry is named '" + *o.name + "'" + DidYouMean(wanted, names));
            continue;
        }
        // Any bit in the top byte of an entry's flags counts as an action already set. A name
        // given for both offers is therefore accepted for 'view' and rejected for 'launch'.
        if (found->desc.flags & 0xFF000000u) {
            Error(*o.pos, "'" + *o.name + "' already has an action");
            continue;
        }
        found->desc.flags |= o.action;
        for (LanguagePlan& l : p_.languages) l.desc.flags |= o.languageFlag;
    }
}

}  // namespace mksetup
