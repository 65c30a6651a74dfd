// The resource-section fuzz target's body, shared by the libFuzzer entry
// point (fuzz_resources.cpp) and the native test that replays the saved
// inputs.
//
// An input that starts with "MZ" is a whole program; any other is a flags
// byte (bit 0: a relocation section follows) and the resource section of a
// minimal program. The body reads the resources, gives the program an
// identity as a build does, and reads the result again: a rewritten program
// that cannot be read back, or a refusal without a reason, is a finding.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../mksetup/program_fixture.h"
#include "pe_resources.h"
#include "program_identity.h"

inline int FuzzOneResources(const uint8_t* data, size_t size) {
    using namespace mksetup;
    builder::Bytes program;
    if (size >= 2 && data[0] == 'M' && data[1] == 'Z')
        program.assign(data, data + size);
    else
        program = programfixture::MakeTestProgram(
            size ? builder::Bytes(data + 1, data + size) : builder::Bytes(), size && (data[0] & 1));
    std::vector<Resource> resources;
    std::string why;
    if (!ReadResources(program, &resources, &why)) {
        if (why.empty()) abort();
        return 0;
    }
    Project project;
    project.identity.name = "Fuzz";
    project.identity.version = "1.2";
    project.identity.versionParts[0] = 1;
    project.identity.versionParts[1] = 2;
    try {
        ApplyIdentity(project, ProgramRole::kSetup, "stub", &program);
    } catch (const ProjectError& e) {
        if (e.diagnostics().empty()) abort();
        return 0;
    }
    if (!ReadResources(program, &resources, &why)) abort();
    size_t versions = 0;
    for (const Resource& r : resources)
        if (r.type == ResourceId::Number(kResourceVersion)) ++versions;
    if (versions != 1) abort();
    return 0;
}
