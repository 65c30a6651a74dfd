// libFuzzer entry point of the formatted-text target (the body is in
// fuzz_formatted_text.h, which the native regression test replays too).
//
//   fuzz_formatted_text --write-seeds DIR   writes seed texts
#include <string>

#include "fuzz_formatted_text.h"
#include "seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOneFormattedText(data, size);
}

// Seeds: every tag, nested, unclosed, closed without opening, arguments
// without '>', and links with targets of each length around the padding.
static std::vector<builder::Bytes> Seeds() {
    return TextSeeds({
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
    });
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return HandleWriteSeeds(argc, argv, Seeds); }
