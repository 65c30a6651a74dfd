// Signing through osslsigncode: the settings checked up front, the tool run
// with an argument vector (never through a shell), the password handed
// over on its standard input so that it shows in no process listing.
#include "signing.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mksetup {

namespace {

// Accepts only a regular file that this process can open for reading. The S_ISREG test turns away
// directories and devices, and the fopen checks the permissions. The handle is closed at once;
// afterwards its pointer is only compared with null.
bool Readable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// osslsigncode's complaint without OpenSSL's internal error stack (lines
// such as "40D0...:error:1E08010C:DECODER routines:...") and its closing
// "Failed".
std::string Reason(const std::string& output) {
    std::string reason, line;
    // Walks the output one line at a time. The last line need not end in a newline: end then
    // becomes the string's size and at steps past it, which stops the loop. Example: "  Invalid
    // key\n40D0:error:...\nFailed\n" yields "Invalid key".
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        line = output.substr(at, end - at);
        at = end + 1;
        size_t first = line.find_first_not_of(" \t");
        // Blank and whitespace-only lines are dropped, and leading spaces and tabs are cut from
        // the others before they are compared.
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line == "Failed" || line.find(":error:") != std::string::npos) continue;
        // Kept lines are joined with "; " so that a complaint over several lines fits into one
        // diagnostic message.
        reason += (reason.empty() ? "" : "; ") + line;
    }
    return reason.empty() ? "no reason given" : reason;
}

// A problem with one setting: an option names itself as the place, a
// project key is named after its line and column.
Diagnostic About(const SignValue& v, const std::string& message) {
    // Example: the project key "certificate", whose pos.file is the project path, gives
    // "certificate: cannot read 'c.pem'". The option "--sign-cert", whose pos.file is
    // "--sign-cert" itself, gives the bare message.
    return {v.pos, v.pos.file == v.name ? message : v.name + ": " + message};
}

}  // namespace

// Takes the first directory in PATH order that holds an executable osslsigncode. When PATH is
// unset, /usr/bin and then /bin are searched.
std::string FindSigningTool() {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The "<=" lets a trailing colon yield one last, empty entry, which the next check then skips.
    // For "a:" the entries are "a" and "".
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        if (dir.empty()) continue;   // the current folder is never searched
        std::string candidate = dir + "/osslsigncode";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, std::string* output) {
    int in[2], out[2];
    // Both pipes are close-on-exec, so the child gets no pipe end except the dup2 copies on 0, 1
    // and 2, which do not carry the flag. It therefore holds no spare write end of its own output
    // pipe, and the read loop below sees end of file once the child exits.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error share one pipe, so *output keeps the two in the order the
    // tool wrote them.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // argv[0] is the program path, and a null pointer ends the vector. The pointers point into
    // program and args, which outlive the spawn call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends whether or not the spawn worked. If out[1] stayed open
    // here, the read loop would never reach end of file.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    // The input is a password or nothing: it fits the pipe, and a child
    // that exits without reading it must not end this program.
    struct sigaction ignore = {}, old;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // The child reports the missing input itself.
    }
    // Closing the write end ends the child's standard input right after the password, or at once
    // when input is empty.
    close(in[1]);
    // The earlier SIGPIPE handling comes back right after the write, so the signal is ignored only
    // around it.
    sigaction(SIGPIPE, &old, nullptr);
    output->clear();
    char buf[4096];
    // Reads until end of file, retrying reads cut short by a signal. Any other read error also
    // ends the loop.
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output->append(buf, (size_t)n);
    }
    close(out[0]);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal returns -1, the same as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Example: the project gives certificate and key, the command line gives only pkcs12. The result
// has pkcs12 alone, because the options' certificate and key are not given and replace the
// project's pair.
SignSettings MergeSignSettings(const SignSettings& project, const SignSettings& options) {
    SignSettings s = project;
    if (options.certificate.given() || options.key.given() || options.pkcs12.given()) {
        s.certificate = options.certificate;
        s.key = options.key;
        s.pkcs12 = options.pkcs12;
    }
    // The other settings are taken one at a time through pointers to members. A command line that
    // gives only the timestamp keeps the project's description, url and passwordEnv.
    for (auto field : {&SignSettings::passwordEnv, &SignSettings::timestamp,
                       &SignSettings::description, &SignSettings::url})
        if ((options.*field).given()) s.*field = options.*field;
    return s;
}

SignPlan PrepareSigning(const SignSettings& settings, const std::string& projectPath) {
    SignPlan plan;
    plan.settings = settings;
    const SignSettings& s = settings;
    // Problems are collected rather than thrown one at a time, so a single error names every
    // setting that needs attention.
    std::vector<Diagnostic> problems;
    auto problem = [&](const SignValue& v, const std::string& message) {
        problems.push_back(About(v, message));
    };
    // None of the three certificate settings is given, so there is no setting to point at, and
    // "--sign" at 0:0 stands as the place.
    if (!s.pkcs12.given() && !s.certificate.given() && !s.key.given()) {
        problems.push_back({{"--sign", 0, 0},
                            "no certificate to sign with: give 'certificate' and 'key' (PEM files) "
                            "or 'pkcs12' in the project's [sign] table (" + projectPath +
                                "), or --sign-cert and --sign-key, or --sign-pkcs12"});
    } else if (s.pkcs12.given() && (s.certificate.given() || s.key.given())) {
        problem(s.pkcs12, "give either a PKCS#12 file or a certificate and key, not both");
    } else if (!s.pkcs12.given()) {
        // Only one of the pair is given. The problem is placed at the given one, since the missing
        // one has no position.
        if (!s.key.given()) problem(s.certificate, "the certificate needs its private key ('key', --sign-key)");
        if (!s.certificate.given()) problem(s.key, "the private key needs its certificate ('certificate', --sign-cert)");
    }
    // Readability is checked even when the combination above was wrong, so each unreadable file is
    // named as well.
    for (const SignValue* file : {&s.certificate, &s.key, &s.pkcs12})
        if (file->given() && !Readable(file->value)) problem(*file, "cannot read '" + file->value + "'");
    if (s.passwordEnv.given()) {
        // An empty variable name counts as unset without calling getenv.
        const char* password = s.passwordEnv.value.empty() ? nullptr : getenv(s.passwordEnv.value.c_str());
        if (!password)
            problem(s.passwordEnv, "the environment variable '" + s.passwordEnv.value +
                                       "' that holds the password is not set");
        // The password is copied into the plan here; SignFile reads no environment variable for it
        // later.
        plan.hasPassword = password != nullptr;
        if (password) plan.password = password;
    }
    // Looked up even when problems already exist, so a missing tool is reported in the same error.
    plan.tool = FindSigningTool();
    if (plan.tool.empty())
        problems.push_back({{"--sign", 0, 0},
                            "signing needs osslsigncode, which is not installed (Debian package "
                            "'osslsigncode'; scripts/install-deps installs it)"});
    if (!problems.empty()) throw ProjectError(problems);
    return plan;
}

void SignFile(const SignPlan& plan, const std::string& in, const std::string& out,
              const std::string& what) {
    const SignSettings& s = plan.settings;
    std::vector<std::string> args{"sign"};
    // Relies on PrepareSigning: exactly one source is given, so the branch without pkcs12 always
    // has both certificate and key.
    if (s.pkcs12.given()) args.insert(args.end(), {"-pkcs12", s.pkcs12.value});
    else args.insert(args.end(), {"-certs", s.certificate.value, "-key", s.key.value});
    // Read as a file, which every version of the tool can.
    if (plan.hasPassword) args.insert(args.end(), {"-readpass", "/dev/stdin"});
    args.insert(args.end(), {"-h", "sha256"});
    if (s.description.given()) args.insert(args.end(), {"-n", s.description.value});
    if (s.url.given()) args.insert(args.end(), {"-i", s.url.value});
    if (s.timestamp.given()) args.insert(args.end(), {"-ts", s.timestamp.value});
    // A reproducible build signs at its fixed time: the same inputs then
    // give the same signed bytes.
    if (const char* epoch = getenv("SOURCE_DATE_EPOCH"))
        if (*epoch && strspn(epoch, "0123456789") == strlen(epoch)) args.insert(args.end(), {"-time", epoch});
    // For a PEM pair with a password the vector reads: sign -certs c.pem -key k.pem -readpass
    // /dev/stdin -h sha256, then the optional -n, -i, -ts and -time pairs, then -in and -out.
    args.insert(args.end(), {"-in", in, "-out", out});

    std::string output;
    // The password goes in with a newline after it. Without a password the input is empty, so
    // nothing is written and standard input simply ends.
    int rc = RunProgram(plan.tool, args, plan.hasPassword ? plan.password + "\n" : "", &output);
    struct stat st;
    // Success needs exit status 0 and a regular file at out. On any other result out is removed
    // before throwing, so no partial file stays behind.
    if (rc == 0 && stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return;
    unlink(out.c_str());
    // The error is placed at the pkcs12 setting, or at the certificate for a PEM pair, matching
    // the source that was used.
    const SignValue& source = s.pkcs12.given() ? s.pkcs12 : s.certificate;
    std::string with = s.pkcs12.given() ? "'" + s.pkcs12.value + "'"
                                        : "'" + s.certificate.value + "' and key '" + s.key.value + "'";
    std::string reason = rc < 0 ? "osslsigncode (" + plan.tool + ") could not be run" : Reason(output);
    throw ProjectError({About(source, "cannot sign " + what + " with " + with + ": " + reason)});
}

builder::Bytes SignBytes(const SignPlan& plan, const builder::Bytes& image,
                         const std::string& folder, const std::string& what) {
    // The folder and its two files go when this returns or throws.
    struct Work {
        std::string dir, in, out;
        // Before mkdtemp succeeds all three paths are empty: the unlink calls then just fail, and
        // rmdir is skipped. The files go first because rmdir removes only an empty folder.
        ~Work() {
            unlink(in.c_str());
            unlink(out.c_str());
            if (!dir.empty()) rmdir(dir.c_str());
        }
    } w;
    // mkdtemp replaces the six X's in place, which &dir[0] allows, and creates the folder with
    // mode 0700.
    std::string dir = folder + "/.mksetup-sign-XXXXXX";
    if (!mkdtemp(&dir[0]))
        throw ProjectError({{{folder, 0, 0}, "cannot make a temporary folder to sign " + what}});
    // w.dir is set only after mkdtemp succeeds, so the destructor never removes a folder this call
    // did not create.
    w.dir = dir;
    w.in = dir + "/unsigned.exe";
    w.out = dir + "/signed.exe";
    if (!builder::WriteFileBytes(w.in, image))
        throw ProjectError({{{w.in, 0, 0}, "cannot write " + what + " to sign it"}});
    // When SignFile throws, the exception leaves through this frame, and w's destructor still
    // clears the folder.
    SignFile(plan, w.in, w.out, what);
    builder::Bytes signedImage;
    if (!builder::ReadFileBytes(w.out, &signedImage))
        throw ProjectError({{{w.out, 0, 0}, "cannot read the signed " + what}});
    return signedImage;
}

}  // namespace mksetup
