// Loads each library named on its command line by its bare name, the way a
// program that imports it does: the control of the planted-library test.
//   loadbyname NAME...
#include <windows.h>

int main(int argc, char** argv) {
    int loaded = 0;
    for (int i = 1; i < argc; ++i)
        if (LoadLibraryA(argv[i])) ++loaded;
    return loaded;
}
