// Checking a file's signature with `osslsigncode verify` and reading what
// it prints: whether there is a signature, whether the digest it signed is
// the digest of the file's bytes now, who signed, and whether the
// certificate chain is trusted on this machine.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <ostream>

#include "signing.h"

namespace mksetup {

namespace {

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The value after "label:" on a line that starts with label, or "".
bool Field(const std::string& line, const char* label, std::string* value) {
    if (line.compare(0, strlen(label), label) != 0) return false;
    size_t colon = line.find(':', strlen(label));
    *value = colon == std::string::npos ? "" : Trim(line.substr(colon + 1));
    return true;
}

}  // namespace

SignatureCheck ParseVerifyOutput(const std::string& output) {
    SignatureCheck c;
    std::string current, calculated, value, chainError;
    bool mismatch = false, notAtEnd = false, noSignature = false, trusted = false;
    bool inSigner = false, inChain = false;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = Trim(output.substr(at, end - at));
        at = end + 1;
        // "...signature not at the end of the file" (2.9), "...not at end of file" (2.5)
        if (line.find("signature not at") != std::string::npos) notAtEnd = true;
        if (line == "No signature found") noSignature = true;
        if (Field(line, "Current message digest", &value)) current = value;
        if (Field(line, "Calculated message digest", &value)) {
            mismatch = value.find("MISMATCH") != std::string::npos;
            calculated = Trim(value.substr(0, value.find(' ')));
        }
        if (line == "Signer's certificate:") inSigner = true;
        if (line.rfind("Signing certificate chain verified using", 0) == 0) inChain = true;
        if (inSigner && c.subject.empty() && Field(line, "Subject", &value)) c.subject = value;
        if (inChain && chainError.empty() && Field(line, "Error", &value)) chainError = value;
        // Older versions name the chain's fault only in OpenSSL's message.
        size_t verifyError = line.find("Verify error:");
        if (chainError.empty() && verifyError != std::string::npos) chainError = Trim(line.substr(verifyError + 13));
        if (line == "Signature verification: ok") trusted = true;
    }
    if (notAtEnd) {
        // osslsigncode refuses a certificate table that bytes follow: they
        // are outside what was signed.
        c.state = SignatureCheck::kBroken;
        c.detail = "bytes were added after the signature, which it does not cover";
        return c;
    }
    if (noSignature) {
        c.state = SignatureCheck::kUnsigned;
        return c;
    }
    if (current.empty() || calculated.empty()) {
        c.state = SignatureCheck::kBroken;
        c.detail = "the signature cannot be read";
        return c;
    }
    if (mismatch || current != calculated) {
        c.state = SignatureCheck::kBroken;
        c.detail = "the file's bytes changed after it was signed";
        return c;
    }
    c.state = SignatureCheck::kIntact;
    if (!trusted) c.trust = chainError.empty() ? "the certificate chain does not verify" : chainError;
    return c;
}

// True when the PE headers at the start of a file name a certificate table
// (data directory 4: its file offset and size), as a signed file's do.
// Layout: e_lfanew (u32) at 0x3C; "PE\0\0"; a 20-byte file header whose
// u16 at +16 is the optional header's size; the optional header's magic
// 0x10B (PE32: directory count at 92, directories at 96) or 0x20B (PE32+:
// 108, 112); 8 bytes a directory.
bool NamesCertificateTable(const builder::Bytes& head) {
    auto u16 = [&](size_t at) { return at + 2 <= head.size() ? (uint32_t)(head[at] | head[at + 1] << 8) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= head.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') return false;
    size_t pe = u32(0x3C);
    if (pe + 24 > head.size() || memcmp(&head[pe], "PE\0\0", 4) != 0) return false;
    size_t optional = pe + 24, optionalSize = u16(pe + 20);
    uint32_t magic = u16(optional);
    size_t countAt = magic == 0x20B ? 108 : 92, dirsAt = magic == 0x20B ? 112 : 96;
    if ((magic != 0x10B && magic != 0x20B) || optionalSize < dirsAt + 5 * 8 ||
        u32(optional + countAt) < 5)
        return false;
    return u32(optional + dirsAt + 32) != 0 || u32(optional + dirsAt + 36) != 0;
}

SignatureCheck CheckSignature(const std::string& file) {
    // A file whose headers name no certificate table is not signed; only
    // one that does is shown to osslsigncode.
    builder::Bytes head(65536);
    FILE* f = fopen(file.c_str(), "rb");
    head.resize(f ? fread(head.data(), 1, head.size(), f) : 0);
    if (f) fclose(f);
    if (!NamesCertificateTable(head)) {
        SignatureCheck c;
        c.state = SignatureCheck::kUnsigned;
        return c;
    }
    std::string tool = FindSigningTool();
    if (tool.empty()) {
        SignatureCheck c;
        c.detail = "osslsigncode is not installed";
        return c;
    }
    // No revocation lists fetched: a file from a stranger makes no
    // connection to a server its certificate names. Versions that fetch
    // them (2.6 and later) have the option that stops it.
    std::string output;
    std::vector<std::string> args{"verify", "-in", file};
    if (RunProgram(tool, {"verify", "--help"}, "", &output) >= 0 &&
        output.find("-ignore-crl") != std::string::npos)
        args.insert(args.begin() + 1, "-ignore-crl");
    if (RunProgram(tool, args, "", &output) < 0) {
        SignatureCheck c;
        c.detail = "osslsigncode could not be run";
        return c;
    }
    SignatureCheck c = ParseVerifyOutput(output);
    if (c.state == SignatureCheck::kUnsigned) {
        c.state = SignatureCheck::kBroken;
        c.detail = "the headers name a certificate table that holds no signature";
    }
    return c;
}

// One line on a signature; false when it is broken.
static bool Report(const std::string& setup, const char* what, const SignatureCheck& c,
                   std::ostream& out, std::ostream& err) {
    std::string where = setup + ": " + what;
    switch (c.state) {
    case SignatureCheck::kNotChecked:
        out << where << "signature not checked: " << c.detail << "\n";
        return true;
    case SignatureCheck::kUnsigned:
        out << where << "not signed\n";
        return true;
    case SignatureCheck::kBroken:
        err << where << "broken signature: " << c.detail << "\n";
        return false;
    case SignatureCheck::kIntact:
        out << where << "signed by " << (c.subject.empty() ? "an unnamed signer" : c.subject)
            << "; the signature covers every byte";
        if (!c.trust.empty()) out << "; certificate not trusted here: " << c.trust;
        out << "\n";
        return true;
    }
    return true;
}

bool ReportSignatures(const std::string& setup, const builder::Bytes& uninstaller,
                      std::ostream& out, std::ostream& err) {
    SignatureCheck c = CheckSignature(setup);
    bool ok = Report(setup, "", c, out, err);
    if (c.state == SignatureCheck::kNotChecked || uninstaller.empty()) return ok;
    // The uninstaller as the package carries it, in a file of its own.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/mksetup-verify-XXXXXX";
    if (!mkdtemp(&dir[0])) {
        out << setup << ": uninstaller signature not checked: no temporary folder\n";
        return ok;
    }
    std::string file = dir + "/uninst.exe";
    if (builder::WriteFileBytes(file, uninstaller)) ok = Report(setup, "uninstaller ", CheckSignature(file), out, err) && ok;
    unlink(file.c_str());
    rmdir(dir.c_str());
    return ok;
}

}  // namespace mksetup
