// Code signing of the programs a build writes, and the check of a signed
// file, both through osslsigncode run as a child process. The uninstaller
// is signed before it goes into the package; setup.exe after the package is
// appended, so that its signature covers the package too. The signature is
// the certificate table at the very end of the file: the installer finds
// its package by scanning forward from the start and never reads past its
// data area, so a signed setup.exe installs like an unsigned one.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "builder/writer.h"
#include "diagnostics.h"

namespace mksetup {

// One setting and where it was given: a [sign] key of the project (its
// line and column) or a command-line option (pos.file is the option).
struct SignValue {
    std::string value;
    SourcePos pos;
    std::string name;   // "certificate", "--sign-cert", ...: for messages
    bool given() const { return !name.empty(); }
};

// The [sign] table or the command line. Paths of the table are relative to
// the project file and resolved when it is read.
struct SignSettings {
    SignValue certificate, key;   // PEM files
    SignValue pkcs12;             // a .p12/.pfx file instead of both
    SignValue passwordEnv;        // the NAME of the variable holding the password
    SignValue timestamp;          // RFC 3161 server address
    SignValue description, url;   // shown by the system's signature dialog
};

// The table's settings with the command line's over them. A certificate
// source named on the command line (certificate, key or pkcs12) replaces
// the table's whole source.
SignSettings MergeSignSettings(const SignSettings& project, const SignSettings& options);

// Everything signing needs, checked before anything is built: one
// certificate source, its files readable, the password variable set and
// osslsigncode installed. Throws ProjectError naming each problem's key.
struct SignPlan {
    std::string tool;                  // osslsigncode's path
    SignSettings settings;
    bool hasPassword = false;
    std::string password;
};
SignPlan PrepareSigning(const SignSettings& settings, const std::string& projectPath);

// Signs the PE file in into out (a new file). Throws ProjectError with
// osslsigncode's own reason, naming the certificate; out is not left
// behind then. what names the program in messages ("the uninstaller").
void SignFile(const SignPlan& plan, const std::string& in, const std::string& out,
              const std::string& what);
// The same for bytes, through a private temporary folder inside folder.
builder::Bytes SignBytes(const SignPlan& plan, const builder::Bytes& image,
                         const std::string& folder, const std::string& what);

// osslsigncode's path from PATH, or "" when it is not installed.
std::string FindSigningTool();

// What osslsigncode says about a file's signature.
struct SignatureCheck {
    enum State { kNotChecked, kUnsigned, kIntact, kBroken } state = kNotChecked;
    std::string subject;   // the signer's certificate subject
    std::string trust;     // "" when the chain is trusted here, else why not
    std::string detail;    // why it is broken or was not checked
};
// Unsigned when the file's headers name no certificate table; not checked
// when osslsigncode is missing.
SignatureCheck CheckSignature(const std::string& file);
bool NamesCertificateTable(const builder::Bytes& head);
// Prints a line on the signature of setup, and one on the uninstaller it
// carries (when it carries one): who signed and whether the signature
// covers every byte. False when one is broken.
bool ReportSignatures(const std::string& setup, const builder::Bytes& uninstaller,
                      std::ostream& out, std::ostream& err);
// Reads what osslsigncode verify printed (CheckSignature's second half).
SignatureCheck ParseVerifyOutput(const std::string& output);

// Runs program with args (no shell), input written to its standard input;
// its standard output and error together in *output. Returns its exit
// status, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, std::string* output);

}  // namespace mksetup
