// libFuzzer entry point of the resource-section target (the body is in
// fuzz_resources.h, which the native regression test replays too).
//
//   fuzz_resources --write-seeds DIR   writes seed inputs
#include "fuzz_resources.h"
#include "seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzOneResources(data, size);
}

// Seeds: an empty tree, and a tree of every kind the programs carry (an icon
// and its group, a dialog, a type and a name given by strings, a version
// and a manifest), each as a bare section and as a whole program.
static std::vector<builder::Bytes> Seeds() {
    using namespace mksetup;
    std::vector<Resource> list;
    auto add = [&](ResourceId type, ResourceId name, builder::Bytes data) {
        Resource r;
        r.type = type;
        r.name = name;
        r.language = 0x409;
        r.data = std::move(data);
        list.push_back(std::move(r));
    };
    builder::Bytes dib(40 + 64 + 32, 0);
    dib[0] = 40;
    add(ResourceId::Number(kResourceIcon), ResourceId::Number(1), dib);
    builder::Bytes group = {0, 0, 1, 0, 1, 0, 4, 4, 0, 0, 1, 0, 1, 0};
    builder::PutU32(group, (uint32_t)dib.size());
    builder::PutU16(group, 1);
    add(ResourceId::Number(kResourceGroupIcon), ResourceId::Number(800), group);
    add(ResourceId::Number(5), ResourceId::Number(112), builder::Bytes(38, 0));
    ResourceId text;
    text.isText = true;
    text.text = u"TEXTS";
    add(text, text, builder::Bytes{'a', 'b', 'c'});
    Identity id;
    id.name = "Seed";
    add(ResourceId::Number(kResourceVersion), ResourceId::Number(1),
        MakeVersionInfo(id, "Seed Setup", "setup.exe"));
    std::string manifest = MakeManifest("setupkit.setup", Privileges::kUser);
    add(ResourceId::Number(kResourceManifest), ResourceId::Number(1),
        builder::Bytes(manifest.begin(), manifest.end()));

    builder::Bytes empty = programfixture::MakeTestProgram(builder::Bytes(16, 0));
    builder::Bytes full = empty;
    std::string why;
    if (!WriteResources(&full, list, &why)) abort();
    // The section alone: from its file offset to the relocations behind it.
    builder::Bytes section = {1};
    section.insert(section.end(), full.begin() + 0x400, full.end() - 0x200);
    return {builder::Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, section, empty, full};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return HandleWriteSeeds(argc, argv, Seeds);
}
