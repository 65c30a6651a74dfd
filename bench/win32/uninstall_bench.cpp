// Uninstalling many small files: uninst.exe /S over a tree of small files in
// folders, against a bare DeleteFile loop over the same tree, side by side
// in one run. Both trees of a round are made before either is timed (both
// just written, alike in the cache); the round's first side alternates. A
// run whose uninstaller exits with a code other than 0, or either side
// leaving anything behind, ends the bench with an error. Prints seconds per
// run, the median time per file and the ratio.
//   uninstall_bench.exe UNINST_EXE WORK_FOLDER [FILES] [FOLDERS] [RUNS]
#include <windows.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

void Put16(std::string* s, unsigned v) { s->push_back((char)(v & 0xFF)); s->push_back((char)(v >> 8)); }
void Put32(std::string* s, unsigned v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }
void PutHeader(std::string* s, unsigned type, unsigned flags, unsigned size) {
    Put16(s, type); Put16(s, flags); Put32(s, size);
}
void PutLogString(std::string* s, const std::string& t) { Put16(s, (unsigned)t.size()); *s += t; }

std::string FolderName(int i) { return "folder" + std::to_string(i); }
std::string FileName(int i) { return "file" + std::to_string(i) + ".txt"; }

// Makes root\folderK\fileN.txt, 3-5 KB each, spread over the folders.
void MakeTree(const std::string& root, int files, int folders) {
    CreateDirectoryA(root.c_str(), nullptr);
    for (int f = 0; f < folders; ++f) CreateDirectoryA((root + "\\" + FolderName(f)).c_str(), nullptr);
    std::string body(5000, 'x');
    for (int i = 0; i < files; ++i) {
        std::string path = root + "\\" + FolderName(i % folders) + "\\" + FileName(i);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, body.data(), 3000 + (DWORD)(i % 2000), &n, nullptr);
        CloseHandle(h);
    }
}

// The uninstaller file: the program image, a texts record without texts,
// the file section of every file (relative to the uninstaller's folder) and
// its folders, the end record that marks a log.
bool WriteUninstaller(const std::string& image, const std::string& path, int files, int folders) {
    std::string s = image;
    std::string texts;
    Put16(&texts, 1);
    Put16(&texts, 0);
    PutHeader(&s, 0x1234, 0, (unsigned)texts.size());
    s += texts;
    std::string section;
    Put32(&section, (unsigned)(files + folders));
    for (int f = 0; f < folders; ++f) {  // folder records come first, as the install writes them
        PutLogString(&section, ".\\" + FolderName(f));
        PutLogString(&section, "");
        section.push_back(0);
    }
    for (int i = 0; i < files; ++i) {
        PutLogString(&section, ".\\" + FolderName(i % folders));
        PutLogString(&section, FileName(i));
        section.push_back(0);
    }
    PutHeader(&s, 0x1235, 0, (unsigned)section.size());
    s += section;
    PutHeader(&s, 0x7F7F, 2, 0);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    bool ok = WriteFile(h, s.data(), (DWORD)s.size(), &n, nullptr) && n == s.size();
    CloseHandle(h);
    return ok;
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)(b.QuadPart - a.QuadPart) / (double)f.QuadPart;
}

// The bare loop: every file deleted, then every folder and the root
// removed. -1 when something is left.
double BareLoop(const std::string& root, int files, int folders) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    for (int i = files - 1; i >= 0; --i)
        DeleteFileA((root + "\\" + FolderName(i % folders) + "\\" + FileName(i)).c_str());
    for (int f = 0; f < folders; ++f) RemoveDirectoryA((root + "\\" + FolderName(f)).c_str());
    RemoveDirectoryA(root.c_str());
    QueryPerformanceCounter(&b);
    if (GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES) return -1;
    return Seconds(a, b);
}

// uninst.exe /S over root (its uninstaller file written before); -1 when
// it could not start, ended with a code other than 0, or left files.
double Uninstall(const std::string& root) {
    std::string uninst = root + "\\uninst.exe";
    std::string command = "\"" + uninst + "\" /S";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    QueryPerformanceCounter(&b);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (code != 0) {
        fprintf(stderr, "uninst.exe /S exited with %lu\n", (unsigned long)code);
        return -1;
    }
    // /S leaves the program itself; what else is left counts as a failure.
    DeleteFileA(uninst.c_str());
    RemoveDirectoryA(root.c_str());
    if (GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES) return -1;
    return Seconds(a, b);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: uninstall_bench UNINST_EXE WORK_FOLDER [FILES] [FOLDERS] [RUNS]\n");
        return 2;
    }
    std::string image;
    {
        HANDLE h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) { fprintf(stderr, "cannot read %s\n", argv[1]); return 2; }
        image.resize(GetFileSize(h, nullptr));
        DWORD n = 0;
        ReadFile(h, &image[0], (DWORD)image.size(), &n, nullptr);
        CloseHandle(h);
    }
    std::string work = argv[2];
    int files = argc > 3 ? atoi(argv[3]) : 10000;
    int folders = argc > 4 ? atoi(argv[4]) : 100;
    int runs = argc > 5 ? atoi(argv[5]) : 3;
    std::vector<double> ours, bare;
    for (int r = 0; r < runs; ++r) {
        std::string a = work + "\\u" + std::to_string(r), b = work + "\\b" + std::to_string(r);
        MakeTree(a, files, folders);
        MakeTree(b, files, folders);
        if (!WriteUninstaller(image, a + "\\uninst.exe", files, folders)) {
            fprintf(stderr, "cannot write the uninstaller into %s\n", a.c_str());
            return 1;
        }
        bool uninstFirst = r % 2 == 0;
        double t = 0, d = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == uninstFirst) {
                t = Uninstall(a);
                if (t < 0) { fprintf(stderr, "the uninstaller failed or left files in %s\n", a.c_str()); return 1; }
            } else {
                d = BareLoop(b, files, folders);
                if (d < 0) { fprintf(stderr, "the bare loop left files in %s\n", b.c_str()); return 1; }
            }
        }
        ours.push_back(t);
        bare.push_back(d);
        printf("run %d (%s first): uninst.exe /S %.3f s, bare DeleteFile loop %.3f s\n", r + 1,
               uninstFirst ? "uninst.exe" : "bare loop", t, d);
    }
    double o = Median(ours), d = Median(bare);
    printf("%d files in %d folders, median of %d runs:\n", files, folders, runs);
    printf("  uninst.exe /S       %.3f s  (%.1f us per file)\n", o, o * 1e6 / files);
    printf("  bare DeleteFile     %.3f s  (%.1f us per file)\n", d, d * 1e6 / files);
    printf("  ratio               %.2f\n", d > 0 ? o / d : 0.0);
    return 0;
}
