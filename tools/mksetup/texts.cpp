// Built-in texts. Page groups hold, by index: 0 title, 1 subtitle, 2 to 5 the
// texts of controls 1000 to 1003, then the page's own strings. Group 7 holds
// the caption and the messages (the run error codes index it), group 8 the
// button captions. Texts are UTF-8 here and converted to the package's code
// page when the package is built.
#include "texts.h"

#include <stdlib.h>
#include <string.h>

namespace mksetup {

namespace {

// Assigns groups 0 to 8 and 10 in order; group 9 is left as TextSet defines it. Slots that hold ""
// keep their index, so every later string keeps the position its name in MakeNames points to.
TextSet English() {
    TextSet t;
    t.id = "en";
    t.name = "English";
    t.languageId = 0x0409;
    // Index 1, the subtitle, is empty. Index 2 is a heading marked up with <b> and <fontsize=12>
    // tags, and index 3 is the body text.
    t.groups[0] = {
        "Welcome",
        "",
        "<b><fontsize=12>Welcome to the {product} Setup</font></b>",
        "Setup will install {product} on your computer.\n\n"
        "It is recommended that you close all other applications before continuing.\n\n"
        "Click Next to continue, or Cancel to exit Setup.",
    };
    // Index 3 carries both information.text2 and information.next-caption, and is empty here.
    t.groups[1] = {
        "Information",
        "Please read the following important information before continuing.",
        "",
        "",
    };
    // Index 3, named licence.text, is empty. Indices 4 and 5 are the accept and decline captions,
    // where "&" marks the access key letter of the control.
    t.groups[2] = {
        "Licence Agreement",
        "Please read the following licence agreement carefully.",
        "You must accept the terms of this agreement before continuing with the installation.",
        "",
        "I &accept the agreement",
        "I &do not accept the agreement",
    };
    // Indices 6 and 7 are the required and available captions, and index 8 is folder.space-format.
    // Its "%d" is the one conversion that Placeholders finds in it.
    t.groups[3] = {
        "Destination Folder",
        "Where should {product} be installed?",
        "Setup will install {product} into the following folder.",
        "To continue, click Next. To choose a different folder, click the browse button.",
        "",
        "",
        "Space required:",
        "Space available:",
        "%d MB",
    };
    // Index 3 is ready.folder-format: "%s" takes the folder, on an indented line after the
    // caption.
    t.groups[4] = {
        "Ready to Install",
        "Setup is now ready to install {product} on your computer.",
        "Click Install to continue with the installation, or click Back to review or "
        "change any settings.",
        "Destination folder:\n      %s",
    };
    // Indices 4 and 5 are progress.download-subtitle and progress.download-text.
    t.groups[5] = {
        "Installing",
        "Please wait while Setup installs {product} on your computer.",
        "Installing files...",
        "",
        "Downloading",
        "Setup is downloading the files it needs...",
    };
    // Index 4 is finish.short-text and 5 the failure format with one "%s". Indices 6 to 8 are the
    // view, launch and restart texts, and index 9, finish.always-restart, is empty.
    t.groups[6] = {
        "Setup Complete",
        "",
        "<b><fontsize=12>Completing the {product} Setup</font></b>",
        "Setup has finished installing {product} on your computer.\n\nClick Next to close Setup.",
        "Setup has finished installing {product} on your computer.",
        "Setup could not complete the installation of {product}:\n\n%s",
        "&View the readme file",
        "&Start {product} now",
        "Your computer must be restarted to complete the installation of {product}.\n"
        "Do you want to restart now?",
        "",
    };
    // Index i here is the name message.* with index i in MakeNames, from 0, the caption, to 35.
    // Index 29 is empty and has no name, so only the numeric key "7/29" reaches it.
    t.groups[7] = {
        "{product} Setup",
        "Choose the folder where {product} will be installed:",
        "Folder name:",
        "Drives:",
        "Checking the destination folder...",
        "The folder name is not valid. Please choose another folder.",
        "The destination folder does not exist. Do you want to create it?",
        "Some of the files to replace are write-protected. Do you want to overwrite them anyway?",
        "Setup cannot install {product} for the following reason:",
        "Access to the file %s was denied.",
        "The file %s is in use. Please close the program that uses it and try again.",
        "There is not enough free space on the destination disk. Do you want to continue anyway?",
        "There is not enough memory to continue.",
        "Files are being installed. Do you really want to stop Setup?",
        "The installation is not finished. Do you really want to quit Setup?",
        "The installation was not completed.",
        "Cannot open the file %s.",
        "Cannot create the file %s.",
        "The file %s is damaged or cannot be read.",
        "Cannot write to the file %s.",
        "The disk is full.",
        "Checksum error: the file %s cannot be installed.",
        "Access to the file %s was denied.",
        "updated",
        "removed",
        "installed",
        "cannot remove (access denied)",
        "cannot replace (access denied)",
        "Please insert disk %d and click OK.",
        "",
        "The file %s belongs to another language of this product. Do you want to replace it anyway?",
        "The setup package contains invalid data. It may be damaged; please obtain a new copy.",
        "The data of the file %s is damaged. Do you want to continue anyway?",
        "Do you want to run %s?",
        "Do you want to view %s?",
        "Setup cannot continue: a file that {product} requires is missing.",
    };
    // Index 2 and index 5 both read "Cancel"; they are named button.cancel and
    // button.cancel-install.
    t.groups[8] = {"< &Back", "&Next >", "Cancel", "&Install", "OK", "Cancel", "&Restart now"};
    // The language page fills only its title, subtitle and text1.
    t.groups[10] = {
        "Language",
        "Choose the language of the installation.",
        "Please select the language to use during the installation:",
    };
    // Same order as UninstallerNames, so the index that ResolveUninstallerKey returns selects the
    // matching entry here.
    t.uninstaller = {
        "Uninstall",
        "Do you want to remove {product} and all of its components from your computer?",
        "{product} was removed from your computer.",
        "&Yes",
        "Yes to &all",
        "&No",
        "N&o to all",
        "Not enough memory!",
        "The uninstall data of {product} cannot be read:\n%s",
        "The following file is write-protected:\n%s\nDo you want to remove it anyway?",
        "The following shared system file no longer seems to be in use:\n%s\n"
        "Do you want to remove it?",
        "Removing files...",
        "Removing shortcuts...",
        "Removing folders...",
        "Removing registry keys...",
        "Some files are in use. Please close the application and try again.",
    };
    return t;
}

// Lines up with English index for index, with the same counts and the same empty slots, so any
// name or numeric key selects the counterpart message in either set.
TextSet French() {
    TextSet t;
    t.id = "fr";
    t.name = "Français";
    t.languageId = 0x040C;
    t.groups[0] = {
        "Bienvenue",
        "",
        "<b><fontsize=12>Bienvenue dans l'installation de {product}</font></b>",
        "Ce programme va installer {product} sur votre ordinateur.\n\n"
        "Nous vous conseillons de fermer toutes les autres applications avant de continuer.\n\n"
        "Cliquez sur Suivant pour continuer, ou sur Annuler pour quitter l'installation.",
    };
    t.groups[1] = {
        "Informations",
        "Veuillez lire les informations importantes qui suivent avant de continuer.",
        "",
        "",
    };
    t.groups[2] = {
        "Contrat de licence",
        "Veuillez lire attentivement le contrat de licence suivant.",
        "Vous devez accepter les termes de ce contrat pour poursuivre l'installation.",
        "",
        "J'&accepte le contrat",
        "Je &refuse le contrat",
    };
    t.groups[3] = {
        "Dossier de destination",
        "Où {product} doit-il être installé ?",
        "{product} sera installé dans le dossier suivant.",
        "Pour continuer, cliquez sur Suivant. Pour choisir un autre dossier, cliquez sur le "
        "bouton de parcours.",
        "",
        "",
        "Espace nécessaire :",
        "Espace disponible :",
        "%d Mo",
    };
    t.groups[4] = {
        "Prêt à installer",
        "L'installation de {product} sur votre ordinateur peut commencer.",
        "Cliquez sur Installer pour lancer l'installation, ou sur Précédent pour revoir ou "
        "modifier les réglages.",
        "Dossier de destination :\n      %s",
    };
    t.groups[5] = {
        "Installation en cours",
        "Veuillez patienter pendant l'installation de {product} sur votre ordinateur.",
        "Installation des fichiers...",
        "",
        "Téléchargement",
        "Téléchargement des fichiers nécessaires...",
    };
    t.groups[6] = {
        "Installation terminée",
        "",
        "<b><fontsize=12>Fin de l'installation de {product}</font></b>",
        "{product} a été installé sur votre ordinateur.\n\n"
        "Cliquez sur Suivant pour quitter l'installation.",
        "{product} a été installé sur votre ordinateur.",
        "L'installation de {product} n'a pas pu être terminée :\n\n%s",
        "&Afficher le fichier Lisez-moi",
        "&Lancer {product} maintenant",
        "Votre ordinateur doit être redémarré pour terminer l'installation de {product}.\n"
        "Voulez-vous le redémarrer maintenant ?",
        "",
    };
    t.groups[7] = {
        "Installation de {product}",
        "Choisissez le dossier dans lequel installer {product} :",
        "Nom du dossier :",
        "Lecteurs :",
        "Vérification du dossier de destination...",
        "Ce nom de dossier n'est pas valide. Veuillez choisir un autre dossier.",
        "Le dossier de destination n'existe pas. Voulez-vous le créer ?",
        "Certains des fichiers à remplacer sont protégés en écriture. Voulez-vous tout de même "
        "les remplacer ?",
        "L'installation de {product} est impossible pour la raison suivante :",
        "L'accès au fichier %s a été refusé.",
        "Le fichier %s est en cours d'utilisation. Veuillez fermer le programme qui l'utilise "
        "puis réessayer.",
        "L'espace libre sur le disque de destination est insuffisant. Voulez-vous tout de même "
        "continuer ?",
        "La mémoire disponible est insuffisante.",
        "Des fichiers sont en cours d'installation. Voulez-vous vraiment interrompre "
        "l'installation ?",
        "L'installation n'est pas terminée. Voulez-vous vraiment quitter ?",
        "L'installation n'a pas été terminée.",
        "Impossible d'ouvrir le fichier %s.",
        "Impossible de créer le fichier %s.",
        "Le fichier %s est endommagé ou illisible.",
        "Impossible d'écrire dans le fichier %s.",
        "Le disque est plein.",
        "Erreur de somme de contrôle : le fichier %s ne peut pas être installé.",
        "L'accès au fichier %s a été refusé.",
        "mis à jour",
        "supprimé",
        "installé",
        "suppression impossible (accès refusé)",
        "remplacement impossible (accès refusé)",
        "Veuillez insérer le disque %d puis cliquer sur OK.",
        "",
        "Le fichier %s appartient à une autre langue de ce produit. Voulez-vous tout de même le "
        "remplacer ?",
        "Le paquet d'installation contient des données non valides. Il est peut-être "
        "endommagé ; veuillez vous en procurer une nouvelle copie.",
        "Les données du fichier %s sont endommagées. Voulez-vous tout de même continuer ?",
        "Voulez-vous lancer %s ?",
        "Voulez-vous afficher %s ?",
        "L'installation ne peut pas continuer : un fichier nécessaire à {product} est absent.",
    };
    // Seven captions in the same order as English group 8, with "Annuler" in both cancel slots.
    t.groups[8] = {"< &Précédent", "&Suivant >", "Annuler", "&Installer", "OK", "Annuler",
                   "&Redémarrer"};
    t.groups[10] = {
        "Langue",
        "Choisissez la langue de l'installation.",
        "Veuillez choisir la langue à utiliser pendant l'installation :",
    };
    // Sixteen entries, one for each name in UninstallerNames and in the same order as the English
    // list.
    t.uninstaller = {
        "Désinstallation",
        "Voulez-vous supprimer {product} et tous ses composants de votre ordinateur ?",
        "{product} a été supprimé de votre ordinateur.",
        "&Oui",
        "Oui pour &tous",
        "&Non",
        "N&on pour tous",
        "Mémoire insuffisante !",
        "Les données de désinstallation de {product} sont illisibles :\n%s",
        "Le fichier suivant est protégé en écriture :\n%s\nVoulez-vous tout de même le "
        "supprimer ?",
        "Le fichier système partagé suivant ne semble plus utilisé :\n%s\n"
        "Voulez-vous le supprimer ?",
        "Suppression des fichiers...",
        "Suppression des raccourcis...",
        "Suppression des dossiers...",
        "Suppression des clés du registre...",
        "Certains fichiers sont en cours d'utilisation. Veuillez fermer l'application puis "
        "réessayer.",
    };
    return t;
}

// The vector is built once, on the first call, and lives until the program ends. Pointers from
// FindTextSet therefore stay valid, and English comes first.
const std::vector<TextSet>& Sets() {
    static const std::vector<TextSet> sets = {English(), French()};
    return sets;
}

// Pages by group, for names of the form "<page>.<item>".
struct PageGroup {
    // The prefix of the generated names, such as "licence".
    const char* page;
    // The group index that every generated name of this page gets.
    int group;
};
// Groups 7 and 8 are absent: their strings get names only from the special list in MakeNames.
const PageGroup kPageGroups[] = {
    {"welcome", 0}, {"information", 1}, {"licence", 2}, {"folder", 3}, {"ready", 4},
    {"progress", 5}, {"finish", 6}, {"language", 10},
};

// Generic page names come first and special names after them. StringLabel depends on this order
// when several names share one slot.
std::vector<StringName> MakeNames() {
    std::vector<StringName> n;
    for (const PageGroup& p : kPageGroups) {
        static const char* const items[] = {"title", "subtitle", "text1", "text2", "text3",
                                            "text4"};
        // Six generic names for every page, for indices 0 to 5. For example, "licence.text1" is
        // 2/2. The language page gets names for 3 to 5 as well, although English fills only three
        // slots.
        for (int i = 0; i < 6; ++i) {
            n.push_back({std::string(p.page) + "." + items[i], p.group, i});
        }
    }
    // Some entries share a slot with a generic name: licence.text and licence.text2 are both 2/3,
    // and finish.short-text and finish.text3 are both 6/4.
    const StringName special[] = {
        {"information.next-caption", 1, 3},
        {"licence.text", 2, 3},
        {"licence.accept", 2, 4},
        {"licence.decline", 2, 5},
        {"folder.required-caption", 3, 6},
        {"folder.available-caption", 3, 7},
        {"folder.space-format", 3, 8},
        {"ready.folder-format", 4, 3},
        {"progress.download-subtitle", 5, 4},
        {"progress.download-text", 5, 5},
        {"finish.short-text", 6, 4},
        {"finish.failure-format", 6, 5},
        {"finish.view-caption", 6, 6},
        {"finish.launch-caption", 6, 7},
        {"finish.restart-question", 6, 8},
        {"finish.always-restart", 6, 9},
        {"message.caption", 7, 0},
        {"message.browse-prompt", 7, 1},
        {"message.browse-folder-label", 7, 2},
        {"message.browse-drives-label", 7, 3},
        {"message.checking", 7, 4},
        {"message.invalid-folder", 7, 5},
        {"message.create-folder", 7, 6},
        {"message.write-protected", 7, 7},
        {"message.cannot-install", 7, 8},
        {"message.access-denied", 7, 9},
        {"message.file-in-use", 7, 10},
        {"message.disk-space", 7, 11},
        {"message.no-memory", 7, 12},
        {"message.stop-install", 7, 13},
        {"message.quit-unfinished", 7, 14},
        {"message.unfinished", 7, 15},
        {"message.cannot-open", 7, 16},
        {"message.cannot-create", 7, 17},
        {"message.damaged-file", 7, 18},
        {"message.cannot-write", 7, 19},
        {"message.disk-full", 7, 20},
        {"message.checksum-error", 7, 21},
        {"message.cannot-replace", 7, 22},
        {"message.word-updated", 7, 23},
        {"message.word-removed", 7, 24},
        {"message.word-installed", 7, 25},
        {"message.word-cannot-remove", 7, 26},
        {"message.word-cannot-replace", 7, 27},
        {"message.insert-disk", 7, 28},
        {"message.other-language", 7, 30},
        {"message.invalid-package", 7, 31},
        {"message.damaged-data", 7, 32},
        {"message.run-question", 7, 33},
        {"message.view-question", 7, 34},
        {"message.required-file-missing", 7, 35},
        {"button.back", 8, 0},
        {"button.next", 8, 1},
        {"button.cancel", 8, 2},
        {"button.install", 8, 3},
        {"button.ok", 8, 4},
        {"button.cancel-install", 8, 5},
        {"button.restart", 8, 6},
    };
    for (const StringName& s : special) n.push_back(s);
    return n;
}

}  // namespace

// Linear search by id; an unknown id gives nullptr.
const TextSet* FindTextSet(const std::string& id) {
    for (const TextSet& s : Sets())
        if (s.id == id) return &s;
    return nullptr;
}

// Ids come in the order of Sets, so "en" comes before "fr".
std::vector<std::string> TextSetIds() {
    std::vector<std::string> ids;
    for (const TextSet& s : Sets()) ids.push_back(s.id);
    return ids;
}

const std::vector<StringName>& StringNames() {
    // Built once, on the first call; ResolveStringKey and StringLabel both search this list.
    static const std::vector<StringName> names = MakeNames();
    return names;
}

// Names are tried first: "licence.accept" gives 2/4. Then comes the numeric form: "7/35" and
// "007.00035" both give group 7, index 35, while "12/70000" and "x/1" are rejected.
bool ResolveStringKey(const std::string& key, int* group, int* index) {
    for (const StringName& n : StringNames()) {
        if (key == n.name) {
            *group = n.group;
            *index = n.index;
            return true;
        }
    }
    // "g/i" or "g.i" with decimal numbers.
    size_t sep = key.find_first_of("/.");
    // The separator needs a digit on each side. find_first_of takes the first '/' or '.', so any
    // later separator fails the digit test below: "1.2.3" is rejected.
    if (sep == std::string::npos || sep == 0 || sep + 1 >= key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (i != sep && (key[i] < '0' || key[i] > '9')) return false;
    // At most three digits for the group and five for the index, so atoi stays well within the
    // range of int.
    if (sep > 3 || key.size() - sep - 1 > 5) return false;
    int g = atoi(key.substr(0, sep).c_str());
    int i = atoi(key.substr(sep + 1).c_str());
    // The group must lie in 0 to 12 and the index in 0 to 65535.
    if (g < 0 || g >= 13 || i < 0 || i > 0xFFFF) return false;
    *group = g;
    *index = i;
    return true;
}

// Example: 7/9 gives "7/9 (message.access-denied)", while 7/29 has no name and gives "7/29".
std::string StringLabel(int group, int index) {
    std::string numbers = std::to_string(group) + "/" + std::to_string(index);
    // Prefer the page-specific name over the generic textN one.
    const StringName* best = nullptr;
    for (const StringName& n : StringNames()) {
        if (n.group != group || n.index != index) continue;
        // Keeps the first match and replaces it only while the kept name contains ".text". For
        // 6/4, "finish.text3" comes first and is replaced by "finish.short-text", which has
        // "-text" but no ".text", so the label reads "6/4 (finish.short-text)".
        if (!best || best->name.find(".text") != std::string::npos) best = &n;
    }
    return best ? numbers + " (" + best->name + ")" : numbers;
}

// Returns each conversion as it is written. For "%d MB" the result is {"%d"}, for "%-10ls" it is
// {"%-10ls"}, and "100%%" gives nothing.
std::vector<std::string> Placeholders(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // "%%" is a literal percent sign: both characters are skipped and nothing is recorded.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // A conversion: optional flags, width and precision, then a letter.
        size_t j = i + 1;
        while (j < text.size() && strchr("-+ #0123456789.l", text[j])) ++j;
        // A conversion that runs to the end of the text yields the rest of it: a trailing "%5"
        // gives "%5", and a lone "%" gives "%".
        std::string conv = j < text.size() ? text.substr(i, j - i + 1) : text.substr(i);
        out.push_back(conv);
        // i moves onto the conversion's letter, and the loop's ++i steps past it.
        i = j;
    }
    return out;
}

const std::vector<std::string>& UninstallerNames() {
    // Sixteen names, in the order of each set's uninstaller texts.
    static const std::vector<std::string> names = {
        "uninstall.caption",         "uninstall.confirm",        "uninstall.done",
        "uninstall.yes",             "uninstall.yes-to-all",     "uninstall.no",
        "uninstall.no-to-all",       "uninstall.no-memory",      "uninstall.unreadable",
        "uninstall.write-protected", "uninstall.shared-file",    "uninstall.removing-files",
        "uninstall.removing-shortcuts", "uninstall.removing-folders",
        "uninstall.removing-keys",   "uninstall.files-in-use",
    };
    return names;
}

// Example: "uninstall.no" gives 5, and "7" and "07" both give 7. "16" gives -1, since there are
// sixteen names, and so do "" and "123".
int ResolveUninstallerKey(const std::string& key) {
    const std::vector<std::string>& names = UninstallerNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return (int)i;
    // One or two characters that are all digits; a sign or a space fails this test.
    bool digits = !key.empty() && key.size() <= 2;
    for (char c : key) digits = digits && c >= '0' && c <= '9';
    if (digits && atoi(key.c_str()) < (int)names.size()) return atoi(key.c_str());
    return -1;
}

}  // namespace mksetup
