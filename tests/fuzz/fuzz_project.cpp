// libFuzzer entry point of the project target (the body is in
// fuzz_project.h, which the native regression test replays too).
//
//   fuzz_project --write-seeds DIR   writes seed projects
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_project.h"
#include "seeds.h"

// libFuzzer calls this once for each input. FuzzOneProject is the same body that the native
// regression test replays. It returns 0 on every path that finishes. A finding ends the process
// through abort or an escaping exception, not through the return value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOneProject(data, size);
}

// Seeds: the example projects and projects that reach the other tables,
// most of them valid over the folder's files.
static const char* const kSeeds[] = {
    R"([product]
name = "Hello"
folder = "#Program Files#\\Hello"

[[files]]
source = "hello.txt"
)",
    R"([product]
name = "Acme Notes"
folder = "#Program Files#\\Acme Notes"
languages = ["en", "fr"]
licence = "licence.txt"

[language.fr]
licence = "licence-fr.txt"
folder = "#Program Files#\\Acme Notes"

[language.fr.strings]
"welcome.text2" = """Ce programme va installer Acme Notes 2.1 sur votre ordinateur."""

[folder_lookup]
registry = { root = "HKLM", key = "Software\\Acme\\Notes", value = "InstallDir" }
write_back = true

[package]
compression = "smallest"

[[files]]
source = "files/notes.exe"
options = ["must-not-be-in-use"]
version = "2.1.0.0"
shortcut = { folder = "Acme Notes", name = "Acme Notes" }
desktop = { name = "Acme Notes" }

[[files]]
source = "files/readme.txt"

[[files]]
source = "files/templates/*.txt"
into = "templates"

[[files]]
source = "files/**/*.dic"
into = "dictionaries"
options = ["only-if-missing"]

[[registry]]
root = "HKCU"
key = "Software\\Acme\\Notes\\Settings"
value = "AutoSaveMinutes"
data = "1"
type = "dword"
only_if_missing = true

[finish]
view = "readme.txt"
launch = "notes.exe"

[uninstall]
delete = ["notes.ini", "#AppData#\\Acme Notes\\*.*"]
keys = ["HKCU\\Software\\Acme\\Notes", "HKLM\\Software\\Acme\\Notes"]
)",
    R"([product]
name = "P"
folder = 'C:\P'
pages = ["welcome", "information", "licence", "folder", "ready", "finish"]
information = "readme.txt"
licence = "licence.txt"
title = "P Setup"

[wizard]
width = 500
height = 360
bar_height = 40
bar_color = "#336699"
font = { face = "Tahoma", size = 8, bold = false }
side_picture = "side.bmp"

[background]
maximised = true
colors = ["#000080", "#000000"]
title_align = "right"
title_font = { face = "Arial", size = 30, bold = true }
pictures = [{ width = 800, height = 600, file = "side.bmp" }]

[setup]
required_file = '#WinSysDir#\kernel32.dll'
remove_earlier = true

[[folders]]
path = "data"

[[files]]
source = "bin/*"
destination = "custom"
custom_folder = '#CommonFiles#\P'
systems = ["nt"]
compression = "bzip2"

[[files]]
source = "a.txt"
name = "b.txt"
patch_base = "lib.dll"

[[files]]
source = "bin/app.exe"
[files.action]
stage = "finish-option"
args = '/q "#InstallDir#"'

[[ini]]
file = '#WinDir#\p.ini'
section = "S"
key = "K"
value = "V"

[[text_edits]]
file = '#InstallDir#\a.txt'
text = "line"
append = true

[uninstall]
command = "cleanup.exe /all"
document = '#InstallDir#\bye.html'
default_keys = false
keys = [{ root = "HKLM", key = 'Software\P\\Path' }]
)",
    "[product]\nname = 3\nfolder = \"C\"\n[[files]]\nsource = \"readme.txet\"\n",
    "[product]\nname = \"P\nfolder = \"C\"\n",
};

// Turns kSeeds into byte seeds, in array order and without their terminating NULs, so seed-0 is
// the one-file "Hello" project. The fourth seed gives name a number and names a source,
// readme.txet, that no file of the run folder has. The fifth leaves a string unclosed. These last
// two start the corpus on the ProjectError path as well as on whole plans.
static std::vector<builder::Bytes> Seeds() {
    // The vector is built from the array's begin and end, so adding a seed to kSeeds needs no
    // count kept anywhere else.
    return TextSeeds(std::vector<const char*>(std::begin(kSeeds), std::end(kSeeds)));
}

// libFuzzer calls this before fuzzing starts. When argv[1] is --write-seeds and a DIR follows,
// HandleWriteSeeds builds the seeds, writes them and exits with that result. Otherwise it returns
// 0 and leaves the arguments for libFuzzer as they were. Seeds is only called on that path.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return HandleWriteSeeds(argc, argv, Seeds); }
