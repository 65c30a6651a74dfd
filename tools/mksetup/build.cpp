// Building: sources read once, items packed on a pool of threads (the result
// is assembled in entry order, so it is the same for any number of threads),
// the writer run once, and the output files put in place only when all of
// them were written.
#include "build.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "builder/patch_encoder.h"
#include "package/uninstall_key.h"
#include "program_identity.h"

namespace mksetup {

using builder::Bytes;

namespace {

// One packing task: the same source packed the same way is done once and
// shared by every language that carries it.
struct PackJob {
    const Bytes* contents = nullptr;
    const Bytes* base = nullptr;   // patch entries
    Compression compression = Compression::kZlib;
    Bytes packed;
    uint8_t method = 0;
    int threads = 1;               // a large zlib item is packed in pieces on these
};

Bytes Pack(const PackJob& job, uint8_t method) {
    if (job.base) return builder::EncodePatch(*job.base, *job.contents, method);
    return builder::PackItem(*job.contents, method, 9, job.threads);
}

void RunJob(PackJob* job) {
    switch (job->compression) {
    case Compression::kZlib:
        job->method = kMethodZlib;
        job->packed = Pack(*job, kMethodZlib);
        break;
    case Compression::kBzip2:
        job->method = kMethodBzip2;
        job->packed = Pack(*job, kMethodBzip2);
        break;
    case Compression::kLzma:
        job->method = kMethodLzma;
        job->packed = Pack(*job, kMethodLzma);
        break;
    case Compression::kSmallest: {
        // The first of the smallest in this order: zlib, bzip2, LZMA.
        job->method = kMethodZlib;
        job->packed = Pack(*job, kMethodZlib);
        for (uint8_t m : {kMethodBzip2, kMethodLzma}) {
            Bytes p = Pack(*job, m);
            if (p.size() >= job->packed.size()) continue;
            job->method = m;
            job->packed = std::move(p);
        }
        break;
    }
    }
}

// Runs every job on up to `threads` threads; progress is reported from the
// calling thread.
void RunJobs(std::vector<PackJob>& jobs, int threads, const ProgressFn& progress) {
    if (threads <= 0) threads = (int)std::max(1u, std::thread::hardware_concurrency());
    for (PackJob& job : jobs) job.threads = threads;
    threads = (int)std::min<size_t>((size_t)threads, std::max<size_t>(1, jobs.size()));
    std::atomic<size_t> next{0};
    size_t done = 0;
    std::mutex m;
    std::condition_variable cv;
    auto worker = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            RunJob(&jobs[i]);
            std::lock_guard<std::mutex> lock(m);
            ++done;
            cv.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    {
        std::unique_lock<std::mutex> lock(m);
        size_t shown = 0;
        if (progress) progress(0, jobs.size());
        while (shown != jobs.size()) {
            cv.wait(lock, [&] { return done != shown; });
            shown = done;
            if (progress) {
                lock.unlock();
                progress(shown, jobs.size());
                lock.lock();
            }
        }
    }
    for (std::thread& t : pool) t.join();
}

// One file entry with contents: its place in a language's list, its plan
// and its packing job.
struct Slot {
    size_t language, file;
    const FilePlan* plan;
    size_t job = 0;
};

std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// A run of a language's entries packed as one solid block: positions in
// its list of slots.
struct SolidRun {
    size_t first, count;
};

// The runs of plain entries in a row (the same method, no patch or its
// base, no external data), each up to the block size of decoded bytes; a
// file larger than that keeps its own item.
std::vector<SolidRun> PlanSolidRuns(const Project& project, const std::vector<const Slot*>& own,
                                    const std::map<std::string, Bytes>& sources) {
    std::set<std::string> bases;  // names the patches rebuild from, in lower case
    for (const FilePlan& p : project.files)
        if (!p.patchBase.empty()) bases.insert(Lower(p.patchBase));
    auto fits = [&](const FilePlan& f) {
        return f.patchBase.empty() && f.desc.state == 0 && !(f.desc.flags & entry::kExternalData) &&
               !builder::EntryHasNoData(f.desc.flags) &&
               sources.at(f.source).size() <= project.solidBlockSize && !bases.count(Lower(f.desc.name));
    };
    std::vector<SolidRun> runs;
    SolidRun run{0, 0};
    uint64_t bytes = 0;
    auto close = [&] {
        if (run.count >= 2) runs.push_back(run);
        run.count = 0;
        bytes = 0;
    };
    for (size_t k = 0; k < own.size(); ++k) {
        const FilePlan& f = *own[k]->plan;
        if (!fits(f)) {
            close();
            continue;
        }
        uint64_t size = sources.at(f.source).size();
        bool joins = run.count > 0 && own[k]->file == own[k - 1]->file + 1 &&
                     f.compression == own[run.first]->plan->compression &&
                     bytes + size <= project.solidBlockSize;
        if (!joins) {
            close();
            run.first = k;
        }
        ++run.count;
        bytes += size;
    }
    close();
    return runs;
}

// Each language's runs as solid blocks: one job per run, shared like a
// file's between languages that carry the same run (*joined keeps their
// contents); blockJobs receives the job of each language's blocks, single
// the entries that keep items of their own.
void PlanSolidBlocks(const Project& project, const std::map<std::string, Bytes>& sources,
                     const std::vector<Slot>& slots, builder::PackageSpec* desc, std::vector<PackJob>* jobList,
                     std::map<std::string, size_t>* jobIndex, std::deque<Bytes>* joined,
                     std::vector<std::vector<size_t>>* blockJobs, std::vector<Slot>* single) {
    for (size_t li = 0; li < desc->languages.size(); ++li) {
        std::vector<const Slot*> own;
        for (const Slot& s : slots)
            if (s.language == li) own.push_back(&s);
        std::vector<SolidRun> runs = project.solid ? PlanSolidRuns(project, own, sources) : std::vector<SolidRun>{};
        size_t next = 0;
        for (const SolidRun& run : runs) {
            for (; next < run.first; ++next) single->push_back(*own[next]);
            std::string key = "solid";
            for (size_t k = run.first; k < run.first + run.count; ++k) key += "\n" + own[k]->plan->source;
            key += "\n" + std::to_string((int)own[run.first]->plan->compression);
            auto it = jobIndex->find(key);
            if (it == jobIndex->end()) {
                Bytes& bytes = joined->emplace_back();
                for (size_t k = run.first; k < run.first + run.count; ++k) {
                    const Bytes& c = sources.at(own[k]->plan->source);
                    bytes.insert(bytes.end(), c.begin(), c.end());
                }
                PackJob job;
                job.contents = &bytes;
                job.compression = own[run.first]->plan->compression;
                jobList->push_back(std::move(job));
                it = jobIndex->emplace(key, jobList->size() - 1).first;
            }
            (*blockJobs)[li].push_back(it->second);
            builder::SolidBlockSpec block;
            block.first = own[run.first]->file;
            block.count = run.count;
            desc->languages[li].solidBlocks.push_back(block);
            next = run.first + run.count;
        }
        for (; next < own.size(); ++next) single->push_back(*own[next]);
    }
}

bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(const std::string& p) {
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

std::string FindBuildFile(const std::string& toolPath, const std::string& relative) {
    std::vector<std::string> roots;
    char resolved[4096];
    std::string start = toolPath;
    // Started through PATH, argv[0] is a bare name: the system knows the file.
    if (toolPath.find('/') == std::string::npos) {
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        start = n > 0 ? std::string(resolved, (size_t)n) : "";
    }
    if (!start.empty() && realpath(start.c_str(), resolved)) start = resolved;
    // Installed: <prefix>/bin/mksetup and <prefix>/share/setupkit/setup.exe.
    std::string installed;
    if (!start.empty()) {
        size_t slash = relative.find_last_of('/');
        installed = Folder(Folder(start)) + "/share/setupkit/" +
                    (slash == std::string::npos ? relative : relative.substr(slash + 1));
        if (Exists(installed)) return installed;
    }
    // Up from this program (build/native/tools/mksetup/mksetup).
    for (std::string dir = Folder(start); !start.empty();) {
        roots.push_back(dir + "/win32");
        roots.push_back(dir + "/build/win32");
        if (dir == "/" || dir == ".") break;
        dir = Folder(dir);
    }
#ifdef SETUPKIT_SOURCE_DIR
    roots.push_back(std::string(SETUPKIT_SOURCE_DIR) + "/build/win32");
#endif
    for (const std::string& r : roots)
        if (Exists(r + "/" + relative)) return r + "/" + relative;
    return "";
}

// Every source once, by its path.
static std::map<std::string, Bytes> ReadSources(const Project& project) {
    std::vector<Diagnostic> problems;
    std::map<std::string, Bytes> sources;
    for (const FilePlan& f : project.files) {
        if (f.source.empty() || sources.count(f.source)) continue;
        Bytes data;
        if (!builder::ReadFileBytes(f.source, &data)) {
            problems.push_back({f.pos, "cannot read '" + f.source + "'"});
            continue;
        }
        if (data.size() > 0xFFFFFFFFull) problems.push_back({f.pos, "'" + f.source + "' is larger than 4 GiB"});
        sources[f.source] = std::move(data);
    }
    if (!problems.empty()) throw ProjectError(problems);
    return sources;
}

builder::PackageSpec MakePackageSpec(const Project& project, const Bytes& uninstaller, int jobs,
                                     const ProgressFn& progress) {
    builder::PackageSpec desc = project.desc;
    desc.uninstaller = uninstaller;
    // Pictures and the uninstaller program are stored packed: a picture of a
    // side panel is mostly one colour, and a package of one small file
    // should cost little more than the installer itself.
    desc.packing.pictures = desc.packing.backgrounds = desc.packing.uninstaller = kMethodZlib;
    std::map<std::string, Bytes> sources = ReadSources(project);
    auto sourceOf = [&](const std::string& name) -> const FilePlan* {
        for (const FilePlan& f : project.files)
            if (strcasecmp(f.desc.name.c_str(), name.c_str()) == 0) return &f;
        return nullptr;
    };

    // The packing tasks, shared between languages.
    std::vector<PackJob> jobList;
    std::map<std::string, size_t> jobIndex;
    auto jobFor = [&](const FilePlan& f) -> size_t {
        const FilePlan* base = f.patchBase.empty() ? nullptr : sourceOf(f.patchBase);
        std::string key = f.source + "\n" + std::to_string((int)f.compression) + "\n" +
                          (base ? base->source : "");
        auto it = jobIndex.find(key);
        if (it != jobIndex.end()) return it->second;
        PackJob job;
        job.contents = &sources.at(f.source);
        job.base = base ? &sources.at(base->source) : nullptr;
        job.compression = f.compression;
        jobList.push_back(std::move(job));
        return jobIndex[key] = jobList.size() - 1;
    };

    std::vector<Slot> slots;
    for (size_t li = 0; li < project.languages.size(); ++li) {
        const LanguagePlan& lp = project.languages[li];
        builder::LanguageSpec& ls = desc.languages.emplace_back(lp.desc);
        if (!uninstaller.empty()) {
            builder::FileSpec u;
            u.state = entry::kStateUninstaller;
            u.flags = entry::kSystemMaskBits | entry::kKeepAtUninstall;
            u.name = project.uninstallerName;
            u.contents = builder::MakeUninstallerEntryData(lp.uninstallerTexts);
            ls.files.push_back(u);
            // The registration key under both roots (it lands under one of
            // them), then the project's own keys.
            builder::UninstallerBlockSpec block = project.uninstall;
            block.keys.clear();
            if (project.defaultUninstallKeys && ls.displayName && !ls.displayName->empty()) {
                // The installer's own key path, with room for any name.
                std::string path(ls.displayName->size() + 128, '\0');
                UninstallKeyPath(ls.displayName->c_str(), &path[0], path.size());
                path.resize(strlen(path.c_str()));
                block.keys.push_back({0x80000002, path});
                block.keys.push_back({0x80000001, path});
            }
            for (const builder::UninstallKey& k : project.uninstall.keys) block.keys.push_back(k);
            if (!builder::MakeUninstallerBlock(block, &ls.uninstallerBlock))
                throw ProjectError({{{project.path, 0, 0}, "the [uninstall] table cannot be stored"}});
        }
        for (const FilePlan& f : project.files) {
            if (!f.languages.empty() &&
                std::find(f.languages.begin(), f.languages.end(), lp.id) == f.languages.end())
                continue;
            builder::FileSpec fs = f.desc;
            if (!f.source.empty()) {
                fs.contents = sources.at(f.source);
                slots.push_back({li, ls.files.size(), &f});
            }
            if (!f.patchBase.empty()) {
                // The base is the entry of that name in this language's list.
                for (size_t i = 0; i < ls.files.size(); ++i)
                    if (strcasecmp(ls.files[i].name.c_str(), f.patchBase.c_str()) == 0)
                        fs.baseIndex = (uint32_t)i;
                fs.baseSlot = (uint16_t)li;
                fs.state |= entry::kStatePatch;
            }
            ls.files.push_back(std::move(fs));
        }
        // A patch whose base comes later in the list.
        for (builder::FileSpec& fs : ls.files) {
            if (!(fs.state & entry::kStatePatch)) continue;
            for (const FilePlan& f : project.files)
                if (f.desc.name == fs.name && !f.patchBase.empty())
                    for (size_t i = 0; i < ls.files.size(); ++i)
                        if (strcasecmp(ls.files[i].name.c_str(), f.patchBase.c_str()) == 0)
                            fs.baseIndex = (uint32_t)i;
        }
    }

    std::deque<Bytes> joined;
    std::vector<std::vector<size_t>> blockJobs(desc.languages.size());
    std::vector<Slot> single;
    PlanSolidBlocks(project, sources, slots, &desc, &jobList, &jobIndex, &joined, &blockJobs, &single);
    for (Slot& s : single) s.job = jobFor(*s.plan);

    RunJobs(jobList, jobs, progress);
    for (const Slot& s : single) {
        builder::FileSpec& fs = desc.languages[s.language].files[s.file];
        fs.packed = jobList[s.job].packed;
        fs.method = jobList[s.job].method;
    }
    for (size_t li = 0; li < desc.languages.size(); ++li)
        for (size_t k = 0; k < blockJobs[li].size(); ++k) {
            builder::SolidBlockSpec& block = desc.languages[li].solidBlocks[k];
            block.packed = jobList[blockJobs[li][k]].packed;
            block.method = jobList[blockJobs[li][k]].method;
        }
    return desc;
}

namespace {

// Output files are written under temporary names in their folder and
// renamed once every one of them is complete.
class OutputSet {
  public:
    ~OutputSet() {
        for (auto& f : files_) unlink(f.first.c_str());
    }
    bool Add(const std::string& path, const Bytes& data) {
        std::string temp = Folder(path) + "/.mksetup-" + std::to_string(getpid()) + "-" +
                           std::to_string(files_.size()) + ".tmp";
        files_.push_back({temp, path});
        return builder::WriteFileBytes(temp, data);
    }
    // Signs the first file in place; returns its new size.
    uint64_t SignFirst(const SignPlan& plan) {
        const std::string& temp = files_.front().first;
        std::string signedTemp = temp + ".signed";
        SignFile(plan, temp, signedTemp, "'" + files_.front().second + "'");
        struct stat st;
        if (rename(signedTemp.c_str(), temp.c_str()) != 0 || stat(temp.c_str(), &st) != 0) {
            unlink(signedTemp.c_str());
            throw ProjectError({{{files_.front().second, 0, 0}, "cannot write the file"}});
        }
        return (uint64_t)st.st_size;
    }
    bool Commit() {
        for (auto& f : files_)
            if (rename(f.first.c_str(), f.second.c_str()) != 0) return false;
        files_.clear();
        return true;
    }

  private:
    std::vector<std::pair<std::string, std::string>> files_;  // temporary, final
};

void ShowProgress(size_t done, size_t total) {
    const int width = 30;
    int filled = total ? (int)(done * width / total) : width;
    fprintf(stderr, "\rpacking [%.*s%*s] %zu/%zu", filled,
            "##############################", width - filled, "", done, total);
    if (done == total) fprintf(stderr, "\n");
    fflush(stderr);
}

std::string SizeText(uint64_t n) {
    char buf[32];
    if (n >= 10 * 1048576ull) snprintf(buf, sizeof buf, "%.1f MiB", n / 1048576.0);
    else if (n >= 10 * 1024ull) snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
    else snprintf(buf, sizeof buf, "%llu bytes", (unsigned long long)n);
    return buf;
}

}  // namespace

// The fixed page record of a preview build.
static builder::FixedPageSpec PreviewPage(const Project& project, const BuildOptions& options) {
    builder::FixedPageSpec fixed;
    int page = PageNumber(options.previewPage);
    if (page < 0 || !project.desc.config.layouts[page])
        throw ProjectError({{{"--preview", 0, 0},
                             "unknown page '" + options.previewPage + "'; pages are welcome, "
                             "information, licence, folder, ready, progress, finish, language"}});
    fixed.page = (uint16_t)page;
    if (options.previewLanguage.empty()) return fixed;
    for (size_t i = 0; i < project.languages.size(); ++i)
        if (project.languages[i].id == options.previewLanguage) {
            fixed.language = (uint16_t)i;
            return fixed;
        }
    throw ProjectError({{{"--preview-language", 0, 0},
                         "the project has no language '" + options.previewLanguage + "'"}});
}

BuildReport BuildSetup(const BuildOptions& options) {
    BuildReport report;
    Project project = LoadProject(options.project, options.variables);
    auto fail = [](const std::string& where, const std::string& message) {
        return ProjectError({{{where, 0, 0}, message}});
    };

    std::string stubPath = options.stub.empty()
                               ? FindBuildFile(options.toolPath, "src/startup/setup.exe")
                               : options.stub;
    if (stubPath.empty())
        throw fail("mksetup", "no setup.exe stub found; build the Windows tree (scripts/build) "
                              "or give one with --stub PATH");
    Bytes stub;
    if (!builder::ReadFileBytes(stubPath, &stub)) throw fail(stubPath, "cannot read the stub");

    struct stat st;
    if (stat(Folder(options.output).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw fail(options.output, "the output folder does not exist");
    // Signing is checked whole before anything is packed.
    std::optional<SignPlan> signing;
    if (options.sign)
        signing = PrepareSigning(MergeSignSettings(project.sign, options.signOptions), options.project);

    Bytes uninstaller;
    std::string uninstallerPath;
    if (project.hasUninstaller) {
        uninstallerPath = options.uninstaller.empty()
                              ? FindBuildFile(options.toolPath, "src/uninstaller/uninst.exe")
                              : options.uninstaller;
        if (!options.uninstaller.empty() && !builder::ReadFileBytes(uninstallerPath, &uninstaller))
            throw fail(uninstallerPath, "cannot read the uninstaller");
        if (!uninstallerPath.empty() && uninstaller.empty())
            builder::ReadFileBytes(uninstallerPath, &uninstaller);
        if (uninstaller.empty())
            report.notes.push_back("note: no uninstaller program found; the package installs "
                                   "without an uninstaller (give one with --uninstaller PATH)");
    }
    // The product's icon, version and manifest go into both programs before
    // the package is assembled; a project without them keeps the programs'
    // bytes as built.
    if (WantsIdentity(project)) {
        ApplyIdentity(project, ProgramRole::kSetup, stubPath, &stub);
        if (!uninstaller.empty())
            ApplyIdentity(project, ProgramRole::kUninstaller, uninstallerPath, &uninstaller);
    }
    // The uninstaller goes into the package signed: an installed copy starts
    // with the signed program.
    if (signing && !uninstaller.empty())
        uninstaller = SignBytes(*signing, uninstaller, Folder(options.output), "the uninstaller");

    bool bar = !options.quiet && isatty(2);
    builder::PackageSpec desc = MakePackageSpec(project, uninstaller, options.jobs,
                                                bar ? ProgressFn(ShowProgress) : nullptr);
    for (const builder::LanguageSpec& l : desc.languages)
        for (const builder::FileSpec& f : l.files) {
            report.contentSize += f.contents.size();
            if (!f.packed || f.method < 1 || f.method > 3) continue;
            MethodTotals& m = report.methods[f.method];
            ++report.items;
            ++m.items;
            m.packed += f.packed->size();
            m.unpacked += f.contents.size();
        }
    if (!options.previewPage.empty()) desc.fixedPage = PreviewPage(project, options);

    builder::WriteResult result;
    int rc = builder::WritePackage(desc, stub, &result);
    if (rc == builder::kWriteBadStub) {
        if (stub.size() + sizeof kSignature > kSignatureWindowEnd)
            throw fail(stubPath, "the stub is " + std::to_string(stub.size()) +
                                     " bytes; the package must begin within the first " +
                                     std::to_string(kSignatureWindowEnd) +
                                     " bytes of setup.exe, so a stub can be at most " +
                                     std::to_string(kSignatureWindowEnd - sizeof kSignature) +
                                     " bytes");
        throw fail(stubPath, "unusable stub: " + result.message);
    }
    if (rc != builder::kWriteOk) throw fail(options.project, "cannot build the package: " + result.message);

    // Every file under a temporary name first.
    OutputSet out;
    auto add = [&](const std::string& path, const Bytes& data) {
        if (!out.Add(path, data)) throw fail(path, "cannot write the file");
        report.files.push_back(path);
        report.fileSizes.push_back(data.size());
        report.totalSize += data.size();
    };
    add(options.output, result.setup);
    report.setupSize = result.setup.size();
    // setup.exe is signed whole, package and all; its signature goes last.
    if (signing) {
        report.setupSize = out.SignFirst(*signing);
        report.totalSize += report.setupSize - result.setup.size();
        report.fileSizes.front() = report.setupSize;
    }
    for (const builder::NamedBytes& v : result.volumes)
        add(builder::ReplaceExtension(options.output, v.name), v.bytes);
    for (const builder::NamedBytes& x : result.externals) add(Folder(options.output) + "/" + x.name, x.bytes);
    if (!out.Commit()) throw fail(options.output, "cannot put the output files in place");
    // The report names the signer as the written file's signature shows it.
    if (signing) {
        SignatureCheck check = CheckSignature(options.output);
        report.signature = check.subject.empty() ? "signed" : check.subject;
    }

    // Volumes left from an earlier, larger build would be read as ours.
    for (size_t k = result.volumes.size() + 1; k < 100; ++k) {
        char suffix[8];
        snprintf(suffix, sizeof suffix, ".D%02zu", k);
        std::string stale = builder::ReplaceExtension(options.output, suffix);
        if (!Exists(stale)) break;
        unlink(stale.c_str());
    }
    if (!options.quiet) {
        std::string line = "wrote " + options.output + " (" + SizeText(report.setupSize) + ")";
        if (!result.volumes.empty())
            line += " and " + std::to_string(result.volumes.size()) + " data volume(s)";
        if (!result.externals.empty())
            line += " and " + std::to_string(result.externals.size()) + " external data file(s)";
        line += "; " + SizeText(report.contentSize) + " of contents packed into " +
                SizeText(result.dataArea.size() + [&] {
                    uint64_t n = 0;
                    for (auto& x : result.externals) n += x.bytes.size();
                    return n;
                }());
        report.notes.push_back(line);
    }
    return report;
}

}  // namespace mksetup
