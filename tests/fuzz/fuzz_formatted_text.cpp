// libFuzzer entry point of the formatted-text target (the body is in
// fuzz_formatted_text.h, which the native regression test replays too).
//
//   fuzz_formatted_text --write-seeds DIR   writes seed texts
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "builder/records.h"
#include "fuzz_formatted_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOneFormattedText(data, size);
}

// Seeds: every tag, nested, unclosed, closed without opening, arguments
// without '>', and links with targets of each length around the padding.
static int WriteSeeds(const char* dir) {
    const char* seeds[] = {
        "Plain text\r\nwith a line break",
        "<b>bold</b> <i>italic</i> <u>under</u> <s>strike</s>",
        "<B><I>nested</b> out of order</I>",
        "<link=https://example.invalid/>site</link> and <link=readme.txt>readme</link>",
        "<link=a>1</link><link=ab>2</link><link=abc>3</link><link=abcd>4</link><link=abcde>5</link>",
        "<fontsize=14>big</font> <fontsize=x9y>odd</font> <fontsize=99999999999>wrap</font>",
        "<black>k</black><white>w</white><red>r</red><green>g</green><blue>b</blue>",
        "</b>closing first <b>open to the end",
        "<link=no end",
        "<link=>empty</link></link><link=x></link>",
        "a < b > c <<b>> </ </link",
    };
    int n = 0;
    for (const char* s : seeds) {
        std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
        if (!builder::WriteFileBytes(path, builder::Bytes(s, s + strlen(s)))) return 1;
    }
    printf("wrote %d seeds to %s\n", n, dir);
    return 0;
}

// Handles --write-seeds before libFuzzer sees the arguments.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc >= 3 && strcmp((*argv)[1], "--write-seeds") == 0) exit(WriteSeeds((*argv)[2]));
    return 0;
}
