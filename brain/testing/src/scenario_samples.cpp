/*
 * Records simulator samples for reuse: it makes a private temporary root, copies the table files
 * from BRAIN_DATA_DIR/vendor into it, writes "1" to the perf-ready path and the scenario text, and
 * runs the simulator as a child with VENDOR_ROOT set to that root. The simulator's replay file
 * holds the samples back to back, and its first frames records are copied into the caller's
 * vector. The temporary root is removed whether recording worked or not, and each failure leaves a
 * message in *error.
 */
#include <brain_testing/scenario_samples.h>

#include <platform/fs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace brain_testing {

namespace {

using android::durazozavid::PERF_SAMPLE;

// Runs the simulator with VENDOR_ROOT=root and waits for it; true when it exited with 0.
bool RunSimulator(const std::string& simPath, const std::string& root,
                  const std::vector<std::string>& args) {
    // The program path doubles as argv[0]; the const_cast only fits execv's signature, and the
    // strings stay alive in the caller until the child has exec'd.
    std::vector<char*> argv{const_cast<char*>(simPath.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    // In the child only setenv and execv run; exit code 127 after a failed exec makes the parent's
    // zero-status check fail.
    if (pid == 0) {
        setenv("VENDOR_ROOT", root.c_str(), 1);
        execv(simPath.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // waitpid is retried only when interrupted; any other error reports failure without a status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child killed by a signal or exiting nonzero counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Record(const std::string& simPath, const std::string& root, const std::string& scenario,
            size_t frames, std::vector<PERF_SAMPLE>* out, std::string* error) {
    std::error_code failed;
    // The error_code overload reports failure through `failed` instead of throwing.
    std::filesystem::copy(std::string(BRAIN_DATA_DIR) + "/vendor", root + "/vendor",
                          std::filesystem::copy_options::recursive, failed);
    if (failed) {
        *error = "cannot copy the table files into " + root + ": " + failed.message();
        return false;
    }
    // The module's pid switch holds a pid from the start, so every frame is sampled.
    const std::string parameters = root + std::string(kestrel::kPerfReadyPath);
    const std::string scenarioPath = root + "/run.scenario";
    const std::string recordPath = root + "/run.replay";
    // The parent directory of the perf-ready path is created first, because WriteFileAtomic needs
    // it to exist.
    if (platform::MakeDirs(parameters.substr(0, parameters.rfind('/'))) != 0 ||
        platform::WriteFileAtomic(parameters, "1") != 0 ||
        platform::WriteFileAtomic(scenarioPath, scenario) != 0) {
        *error = "cannot lay out the simulator's root " + root;
        return false;
    }
    if (!RunSimulator(simPath, root,
                      {"--scenario", scenarioPath, "--policy", "schedutil", "--speed", "0",
                       "--grace-us", "0", "--loop", "--frames", std::to_string(frames), "--record",
                       recordPath, "--log", root + "/run.log"})) {
        std::string log;
        // At most 64 KiB of the log are read and only the last 2000 bytes are kept, e.g. a
        // 5000-byte log yields substr(3000).
        platform::ReadFileBytes(root + "/run.log", &log, 64 * 1024);
        const size_t tail = log.size() > 2000 ? log.size() - 2000 : 0;
        *error = simPath + " failed; the end of its log:\n" + log.substr(tail);
        return false;
    }
    std::string bytes;
    // The file must hold at least frames whole records: with 1032-byte samples, 100 frames need
    // 103200 bytes, and a shorter read is an error.
    if (platform::ReadFileBytes(recordPath, &bytes, frames * sizeof(PERF_SAMPLE)) < 0 ||
        bytes.size() != frames * sizeof(PERF_SAMPLE)) {
        *error = "the simulator recorded fewer than " + std::to_string(frames) + " samples";
        return false;
    }
    out->resize(frames);
    // The bytes are copied raw into the structs, so the replay file's record layout must match
    // PERF_SAMPLE.
    std::memcpy(out->data(), bytes.data(), bytes.size());
    return true;
}

}  // namespace

bool RecordScenarioSamples(const std::string& simPath, const std::string& scenario, size_t frames,
                           std::vector<PERF_SAMPLE>* out, std::string* error) {
    // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
    // NUL-terminated buffer.
    const std::string base = std::filesystem::temp_directory_path().string() + "/brain-rec.XXXXXX";
    std::vector<char> dir(base.begin(), base.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr) {
        *error = "cannot make a root under " + std::filesystem::temp_directory_path().string();
        return false;
    }
    const std::string root = dir.data();
    const bool recorded = Record(simPath, root, scenario, frames, out, error);
    // Removal happens on both paths so a failed recording leaves no root behind.
    platform::RemoveTree(root);
    return recorded;
}

}  // namespace brain_testing
