// Signed builds through osslsigncode, with a throwaway certificate made by
// openssl in each test's folder: verify names the signer of setup.exe and
// of the uninstaller it carries, a byte changed after signing breaks the
// signature, list and extract read a signed file, and every mistake in the
// signing settings stops the build with no output left.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <sstream>

#include "build.h"
#include "commands.h"
#include "signing.h"
#include "support.h"

using namespace mksetup;
using namespace mksetup_test;

namespace {

std::string Which(const char* program) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + program;
        at = end + 1;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// A small PE32 program: headers and one code section of n bytes. The
// stand-in stub of the other tests is no PE image, and osslsigncode signs
// only those.
Bytes MinimalPe(size_t n) {
    size_t raw = (n + 511) / 512 * 512;
    Bytes b(512 + raw, 0);
    auto u16 = [&](size_t at, uint32_t v) { b[at] = (uint8_t)v, b[at + 1] = (uint8_t)(v >> 8); };
    auto u32 = [&](size_t at, uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
    b[0] = 'M', b[1] = 'Z';
    u32(0x3C, 0x80);
    memcpy(&b[0x80], "PE\0\0", 4);
    u16(0x84, 0x14C);            // i386
    u16(0x86, 1);                // one section
    u16(0x94, 224);              // optional header size
    u16(0x96, 0x102);            // executable, 32-bit
    const size_t opt = 0x98;
    u16(opt, 0x10B);             // PE32
    u32(opt + 16, 0x1000);       // entry point
    u32(opt + 28, 0x400000);     // image base
    u32(opt + 32, 0x1000);       // section alignment
    u32(opt + 36, 0x200);        // file alignment
    u16(opt + 40, 4);
    u16(opt + 48, 4);
    u32(opt + 56, 0x1000 + (uint32_t)(raw + 0xFFF) / 0x1000 * 0x1000);
    u32(opt + 60, 0x200);        // headers
    u16(opt + 68, 2);            // GUI
    u32(opt + 92, 16);           // data directories
    const size_t sec = opt + 224;
    memcpy(&b[sec], ".text", 5);
    u32(sec + 8, (uint32_t)n);
    u32(sec + 12, 0x1000);
    u32(sec + 16, (uint32_t)raw);
    u32(sec + 20, 0x200);
    u32(sec + 36, 0x60000020);
    for (size_t i = 0; i < n; ++i) b[512 + i] = (uint8_t)("signed program "[i % 15]);
    return b;
}

class Signing : public ::testing::Test {
  protected:
    void SetUp() override {
        openssl_ = Which("openssl");
        if (openssl_.empty() || FindSigningTool().empty())
            GTEST_SKIP() << "needs openssl and osslsigncode (scripts/install-deps)";
        MakeCertificate("publisher", "/CN=Setupkit Test Publisher/O=Acme");
        dir_.Write("readme.txt", "hello");
        dir_.Write("stub.exe", MinimalPe(4096));
        dir_.Write("uninst.exe", MinimalPe(3000));
    }
    void TearDown() override { unsetenv("SETUPKIT_TEST_PASSWORD"); }

    // name.pem and name-key.pem, and name.p12 under the password "secret".
    void MakeCertificate(const std::string& name, const std::string& subject) {
        std::string out;
        std::string cert = dir_ / (name + ".pem"), key = dir_ / (name + "-key.pem");
        ASSERT_EQ(RunProgram(openssl_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                        "-subj", subject, "-keyout", key, "-out", cert},
                             "", &out), 0) << out;
        ASSERT_EQ(RunProgram(openssl_, {"pkcs12", "-export", "-in", cert, "-inkey", key, "-out",
                                        dir_ / (name + ".p12"), "-passout", "pass:secret"},
                             "", &out), 0) << out;
    }
    void Project(const std::string& extra) {
        dir_.Write("project.toml", std::string(kHeader) + "[[files]]\nsource = \"readme.txt\"\n" + extra);
    }
    BuildOptions Signed() {
        BuildOptions o;
        o.project = dir_ / "project.toml";
        o.output = dir_ / "setup.exe";
        o.stub = dir_ / "stub.exe";
        o.uninstaller = dir_ / "uninst.exe";
        o.quiet = true;
        o.sign = true;
        return o;
    }
    std::string Verify(int* rc) { return RunReport(VerifyPackage, dir_ / "setup.exe", rc); }

    TempDir dir_;
    std::string openssl_;
};

const char kPemTable[] =
    "[sign]\ncertificate = \"publisher.pem\"\nkey = \"publisher-key.pem\"\ndescription = \"P\"\n";

// The [sign] table's certificate on setup.exe and on the uninstaller in
// it; list and extract read the signed file as any other; a fixed build
// time signs to the same bytes; without --sign the table is not used.
TEST_F(Signing, ASignedBuildVerifiesAndNamesItsSigner) {
    Project(kPemTable);
    BuildReport report = BuildSetup(Signed());
    EXPECT_EQ(report.setupSize, ReadBytes(dir_ / "setup.exe").size());
    int rc = -1;
    std::string verify = Verify(&rc);
    EXPECT_EQ(rc, 0) << verify;
    const std::string by = "signed by /CN=Setupkit Test Publisher/O=Acme; the signature covers every byte";
    EXPECT_NE(verify.find(dir_ / "setup.exe: " + by), std::string::npos) << verify;
    EXPECT_NE(verify.find(dir_ / "setup.exe: uninstaller " + by), std::string::npos) << verify;
    EXPECT_NE(verify.find("not trusted here: self-signed certificate"), std::string::npos) << verify;
    EXPECT_NE(verify.find(" 0 damaged"), std::string::npos) << verify;

    std::ostringstream out, err;
    EXPECT_EQ(ListPackage(dir_ / "setup.exe", false, out, err), 0) << err.str();
    EXPECT_EQ(ExtractPackage(dir_ / "setup.exe", dir_ / "out", out, err), 0) << err.str();
    ExpectExtracted(dir_ / "out", "en/readme.txt", dir_ / "readme.txt");

    // With SOURCE_DATE_EPOCH the signing time is fixed: the same bytes again.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    BuildSetup(Signed());
    Bytes once = ReadBytes(dir_ / "setup.exe");
    BuildSetup(Signed());
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(once, ReadBytes(dir_ / "setup.exe"));

    BuildOptions plain = Signed();
    plain.sign = false;
    BuildSetup(plain);
    verify = Verify(&rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(verify.find(dir_ / "setup.exe: not signed\n"), std::string::npos) << verify;
    EXPECT_NE(verify.find(dir_ / "setup.exe: uninstaller not signed\n"), std::string::npos) << verify;
}

// Any byte of the stub or the package changed after signing, or bytes
// added after the signature, is a broken signature and verify fails;
// without osslsigncode verify says it did not check and still checks the
// package.
TEST_F(Signing, AByteChangedAfterSigningBreaksTheSignature) {
    Project(kPemTable);
    BuildSetup(Signed());
    Bytes good = ReadBytes(dir_ / "setup.exe");
    size_t packageStart = 4096 + 512;
    struct Case {
        const char* what;
        std::function<void(Bytes*)> change;
    } cases[] = {
        {"a byte of the program", [](Bytes* b) { (*b)[700] ^= 1; }},
        {"a byte of the package records", [&](Bytes* b) { (*b)[packageStart + 40] ^= 0x20; }},
        {"bytes after the signature", [](Bytes* b) { b->insert(b->end(), 8, 0x7F); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.change(&b);
        dir_.Write("setup.exe", b);
        int rc = 0;
        std::string verify = Verify(&rc);
        EXPECT_EQ(rc, 1) << verify;
        EXPECT_NE(verify.find(dir_ / "setup.exe: broken signature: "), std::string::npos) << verify;
    }

    dir_.Write("setup.exe", good);
    const char* path = getenv("PATH");
    std::string saved = path ? path : "";
    setenv("PATH", dir_.path().c_str(), 1);
    int rc = -1;
    std::string verify = Verify(&rc);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(rc, 0) << verify;
    EXPECT_NE(verify.find("signature not checked: osslsigncode is not installed"), std::string::npos) << verify;
    EXPECT_NE(verify.find(" 0 damaged"), std::string::npos) << verify;
}

// The command line's PKCS#12 file, its password from the variable it
// names, replaces the table's certificate and key.
TEST_F(Signing, TheCommandLineCertificateReplacesTheTables) {
    MakeCertificate("other", "/CN=Other Publisher");
    Project(kPemTable);
    setenv("SETUPKIT_TEST_PASSWORD", "secret", 1);
    std::string cmd = std::string(MKSETUP_EXE) + " build -q " + (dir_ / "project.toml") + " -o " +
                      (dir_ / "setup.exe") + " --stub " + (dir_ / "stub.exe") + " --uninstaller " +
                      (dir_ / "uninst.exe") + " --sign-pkcs12 " + (dir_ / "other.p12") +
                      " --sign-password-env SETUPKIT_TEST_PASSWORD";
    ASSERT_EQ(system(cmd.c_str()), 0);
    int rc = -1;
    std::string verify = Verify(&rc);
    EXPECT_EQ(rc, 0) << verify;
    EXPECT_NE(verify.find("setup.exe: signed by /CN=Other Publisher;"), std::string::npos) << verify;
    EXPECT_NE(verify.find("setup.exe: uninstaller signed by /CN=Other Publisher;"), std::string::npos) << verify;
}

// Each mistake is reported naming its key or file, and the output folder
// is left as it was: no setup.exe, no temporary file.
TEST_F(Signing, MistakesStopTheBuildAndLeaveNothingBehind) {
    MakeCertificate("other", "/CN=Other Publisher");
    const std::string project = dir_ / "project.toml";
    auto option = [](SignValue* v, const std::string& flag, const std::string& value) {
        *v = {value, {flag, 0, 0}, flag};
    };
    struct Case {
        const char* what;
        std::string table;
        std::function<void(BuildOptions*)> options;
        std::string message;
        const char* password = nullptr;   // SETUPKIT_TEST_PASSWORD, unset when null
    } cases[] = {
        {"no certificate", "", nullptr, "--sign: no certificate to sign with"},
        {"a certificate without its key", "[sign]\ncertificate = \"publisher.pem\"\n", nullptr,
         project + ":7:15: [sign] certificate: the certificate needs its private key"},
        {"an unreadable key", "[sign]\ncertificate = \"publisher.pem\"\nkey = \"missing.pem\"\n", nullptr,
         project + ":8:7: [sign] key: cannot read '" + (dir_ / "missing.pem") + "'"},
        {"a key of another certificate", "[sign]\ncertificate = \"publisher.pem\"\nkey = \"other-key.pem\"\n",
         nullptr,
         project + ":7:15: [sign] certificate: cannot sign the uninstaller with '" + (dir_ / "publisher.pem") +
             "' and key '" + (dir_ / "other-key.pem") + "': "},
        {"a key of another certificate, no uninstaller",
         "[uninstall]\nenabled = false\n[sign]\ncertificate = \"publisher.pem\"\nkey = \"other-key.pem\"\n",
         nullptr, "[sign] certificate: cannot sign '" + (dir_ / "setup.exe") + "' with"},
        {"both kinds of certificate", std::string(kPemTable) + "pkcs12 = \"publisher.p12\"\n", nullptr,
         "[sign] pkcs12: give either a PKCS#12 file or a certificate and key, not both"},
        {"an unset password variable",
         "[sign]\npkcs12 = \"publisher.p12\"\npassword_env = \"SETUPKIT_TEST_PASSWORD\"\n", nullptr,
         project + ":8:16: [sign] password_env: the environment variable 'SETUPKIT_TEST_PASSWORD' that "
                   "holds the password is not set"},
        {"a wrong password",
         "[sign]\npkcs12 = \"publisher.p12\"\npassword_env = \"SETUPKIT_TEST_PASSWORD\"\n", nullptr,
         "[sign] pkcs12: cannot sign the uninstaller with '" + (dir_ / "publisher.p12") + "': ", "wrong"},
        {"an unreadable option file", kPemTable,
         [&](BuildOptions* o) { option(&o->signOptions.pkcs12, "--sign-pkcs12", dir_ / "none.p12"); },
         "--sign-pkcs12: cannot read '" + (dir_ / "none.p12") + "'"},
        {"no osslsigncode", kPemTable, [&](BuildOptions*) { setenv("PATH", dir_.path().c_str(), 1); },
         "signing needs osslsigncode, which is not installed"},
    };
    const char* path = getenv("PATH");
    std::string savedPath = path ? path : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project(c.table);
        std::vector<std::string> before = dir_.Names();
        if (c.password) setenv("SETUPKIT_TEST_PASSWORD", c.password, 1);
        else unsetenv("SETUPKIT_TEST_PASSWORD");
        BuildOptions o = Signed();
        if (c.options) c.options(&o);
        std::string message;
        try {
            BuildSetup(o);
        } catch (const ProjectError& e) {
            for (const Diagnostic& d : e.diagnostics()) message += FormatDiagnostic(d) + "\n";
        }
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(dir_.Names(), before);
    }
}

}  // namespace
