// mksetup: builds setup programs from project files, and lists, verifies and
// extracts existing ones.
#include <iostream>
#include <CLI/CLI.hpp>

#include "build.h"
#include "commands.h"

using namespace mksetup;

// Exactly one of the four subcommands runs per call, and its result becomes the exit code; their
// options share the locals declared here.
int main(int argc, char** argv) {
    CLI::App app{"mksetup: build, list, verify and extract setup packages"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("mksetup ") + SETUPKIT_VERSION,
                         "print mksetup's version and exit");

    BuildOptions build;
    // The build receives the path this tool was started by, taken unchanged from argv[0].
    build.toolPath = argv[0];
    CLI::App* b = app.add_subcommand("build", "build a setup program from a project file");
    b->add_option("project", build.project, "project file (TOML)")->required();
    b->add_option("-o,--output", build.output, "setup program to write (default setup.exe)");
    b->add_option("--stub", build.stub, "installer program to put the package behind");
    b->add_option("--uninstaller", build.uninstaller, "uninstaller program to carry");
    b->add_flag("-q,--quiet", build.quiet, "print nothing but errors");
    bool buildJson = false;
    b->add_flag("--json", buildJson,
                "print what was written as JSON: output, size, files, items, sizes per "
                "compression method, signature");
    // CLI11 rejects values outside 0 to 1024 at parse time, before any build starts.
    b->add_option("-j,--jobs", build.jobs, "packing threads (default: one per core)")
        ->check(CLI::Range(0, 1024));
    b->add_option("--preview", build.previewPage,
                  "build a preview that shows this page alone and installs nothing");
    b->add_option("--preview-language", build.previewLanguage, "language id of the preview");
    std::vector<std::string> defines;
    b->add_option("-D,--define", defines, "name=value: a build variable, ${name} in the project");
    b->add_flag("--sign", build.sign,
                "sign setup.exe and the uninstaller (osslsigncode) with the project's [sign] "
                "certificate or the --sign-* options");
    SignSettings& so = build.signOptions;
    // Each entry ties a --sign-* flag to one SignValue field of build.signOptions, so the five
    // options share the single handler registered below.
    struct SignOption {
        const char* flag;
        SignValue* value;
        const char* help;
    } signOptions[] = {
        {"--sign-cert", &so.certificate, "certificate (PEM) to sign with; implies --sign"},
        {"--sign-key", &so.key, "its private key (PEM)"},
        {"--sign-pkcs12", &so.pkcs12, "certificate and key in one PKCS#12 file (.p12, .pfx)"},
        {"--sign-password-env", &so.passwordEnv,
         "NAME of the environment variable holding the key's password"},
        {"--sign-timestamp", &so.timestamp, "time-stamp server (RFC 3161) address"},
    };
    // The lambda copies its entry, so it stays valid after the loop; the SignValue it points into
    // lives in build for the whole of main.
    for (const SignOption& o : signOptions)
        b->add_option_function<std::string>(
            o.flag,
            [o](const std::string& value) {
                o.value->value = value;
                o.value->name = o.flag;
                // The position names the flag rather than a project file line, so a diagnostic
                // about this value points at the command line option.
                o.value->pos = {o.flag, 0, 0};
            },
            o.help);

    // list, verify and extract share these variables, which is sound only because just one
    // subcommand is parsed.
    std::string setup, folder;
    bool json = false;
    CLI::App* l = app.add_subcommand("list", "list what a setup program carries");
    l->add_option("setup", setup, "setup program")->required();
    l->add_flag("--json", json, "print JSON");
    CLI::App* v = app.add_subcommand("verify", "decode every item and check sizes and checksums");
    v->add_option("setup", setup, "setup program")->required();
    CLI::App* x = app.add_subcommand(
        "extract",
        "write the files of every language into a folder; entries whose names would leave it "
        "(absolute, drive letter, '..', ':', device names such as CON or NUL) are refused. "
        "Exit code: 0 all written, 2 some entries refused and the rest written, 1 damaged or "
        "unreadable");
    x->add_option("setup", setup, "setup program")->required();
    x->add_option("-o,--output", folder, "folder to extract into")->required();

    // On a parse error, --help or --version, this macro returns from main with CLI11's own exit
    // code.
    CLI11_PARSE(app, argc, argv);

    if (*b) {
        // Naming a certificate source asks for signing.
        if (so.certificate.given() || so.key.given() || so.pkcs12.given()) build.sign = true;
        // Defines are checked in order, and the first malformed one ends the run with exit code 2
        // before anything is built.
        for (const std::string& d : defines) {
            std::string error;
            if (!AddBuildVariable(d, &build.variables, &error)) {
                std::cerr << "mksetup: " << error << "\n";
                return 2;
            }
        }
        try {
            BuildReport report = BuildSetup(build);
            for (const std::string& n : report.notes)
                if (!build.quiet || n.rfind("note:", 0) == 0) std::cerr << n << "\n";
            // Notes go to stderr and the JSON report to stdout, so stdout carries the JSON alone.
            if (buildJson) std::cout << BuildReportJson(build.output, report) << "\n";
            return 0;
        } catch (const ProjectError& e) {
            for (const Diagnostic& d : e.diagnostics()) std::cerr << FormatDiagnostic(d) << "\n";
            return 1;
        }
    }
    if (*l) return ListPackage(setup, json, std::cout, std::cerr);
    if (*v) return VerifyPackage(setup, std::cout, std::cerr);
    // ExtractPackage's return value is passed through as the exit code that the extract help text
    // describes: 0, 2 or 1.
    if (*x) return ExtractPackage(setup, folder, std::cout, std::cerr);
    return 1;
}
