/*
 * Runs the brain service and the handset simulator as child processes in a private root and reads
 * back what they did. SetUp installs the handset, writes a steady scenario, then starts the
 * service manager, the simulator and the service in that order, waiting for each to be ready.
 * TearDown drops the HIDL proxy and then the processes in reverse order. ParseSimLog turns the
 * simulator's log into frame, adjust and mark events; SimEvents, Mark and SampledFramesAfter
 * re-read the whole log on every call. ReadCsv reads a dump file that may still be growing.
 */
#include "service_process_harness.h"

#include <brain_testing/handset_sockets.h>
#include <fcntl.h>
#include <kestrel/kt_device.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "service_test_env.h"

namespace android {
namespace durazozavid {

namespace {

// One steady scene that the unsteered handset renders without long frames, so that the
// predictor's training frames come in one run.
constexpr const char* kScenario = R"(
refresh_hz 60
seed 3
package com.example.racer
scene steady duration_s=30 inst=1.1e7 l2=9e4 l3=8e3 var=0.04
)";

bool StartsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The value of "key=" in a line, or "".
std::string Field(const std::string& line, const std::string& key) {
    // The key must follow a space, so it is never matched as the first word or inside a longer
    // key. For "adjust frame=12 cat=1" and key "cat", start is at + 5, the '1'. Without a later
    // space, substr stops at the line's end.
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

std::vector<SimEvent> ParseSimLog(const std::string& text) {
    std::vector<SimEvent> events;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        SimEvent e;
        if (StartsWith(line, "frame ")) {
            e.kind = SimEvent::kFrame;
            // Skips "frame "; stoull stops at the first non-digit, so "frame 42 sampled=1" gives
            // 42.
            e.frame = std::stoull(line.substr(6));
            e.sampled = Field(line, "sampled") == "1";
        } else if (StartsWith(line, "adjust ")) {
            e.kind = SimEvent::kAdjust;
            // Each field must be present: stoi or stoull on the "" of a missing field throws and
            // fails the test.
            e.frame = std::stoull(Field(line, "frame"));
            e.category = std::stoi(Field(line, "cat"));
            e.type = std::stoi(Field(line, "type"));
            e.prio = std::stoi(Field(line, "prio"));
            e.timeout = static_cast<unsigned>(std::stoul(Field(line, "timeout")));
            // "v=1,2,3,4" is read as four numbers; `comma` takes each separator.
            std::istringstream values(Field(line, "v"));
            char comma;
            values >> e.values[0] >> comma >> e.values[1] >> comma >> e.values[2] >> comma >>
                e.values[3];
        } else if (StartsWith(line, "mark ")) {
            e.kind = SimEvent::kMark;
            e.frame = std::stoull(Field(line, "frame"));
            // The mark is everything after the line's second space-separated word.
            e.text = line.substr(line.find(' ', 5) + 1);
        } else {
            // Any other line, such as the "ready " line, is dropped, so kOther never appears in
            // the result.
            continue;
        }
        events.push_back(e);
    }
    return events;
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // a row still being written has no line end yet
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, ',')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

void ServiceProcessTest::SetUp() {
    InstallHandset(root_);
    ASSERT_TRUE(root_.WriteFile("/data/steady.scenario", kScenario));
    simLogPath_ = root_.dir() + "/sim.log";
    serviceLogPath_ = root_.dir() + "/service.log";

    manager_ = std::make_unique<hardware::testing::ServiceManagerProcess>();
    ASSERT_TRUE(manager_->ok());
    simulator_ = Spawn(BRAIN_SIM_PATH,
                       {"--scenario", root_.Path("/data/steady.scenario"), "--speed", "0", "--loop",
                        "--log", simLogPath_},
                       root_.dir() + "/sim.out");
    // find == 0 means the log begins with "ready ". On failure the simulator's own output is
    // shown.
    ASSERT_TRUE(platform::WaitUntil([&] { return Read(simLogPath_).find("ready ") == 0; },
                                    kWaitLimit, kPollStep))
        << Read(root_.dir() + "/sim.out");
    service_ = Spawn(BRAIN_SERVICE_PATH, {}, serviceLogPath_);
    // A loaded machine may take longer than getService's own wait to start the program.
    ASSERT_TRUE(platform::WaitUntil(
        [&] {
            brain_ =
                vendor::velmora::hardware::brain::V1_0::IVelmoraBrain::tryGetService("default");
            return brain_ != nullptr;
        },
        kWaitLimit, kPollStep))
        << ServiceLog();
    // The proxy must reach the separate service process, not an in-process instance.
    ASSERT_TRUE(brain_->isRemote());
}

void ServiceProcessTest::TearDown() {
    brain_.clear();
    // The proxy is released before the processes it refers to are killed. The processes go in
    // reverse start order, with the service manager last.
    service_.reset();
    simulator_.reset();
    manager_.reset();
}

std::unique_ptr<hardware::testing::ChildProcess> ServiceProcessTest::Spawn(
    const std::string& program, const std::vector<std::string>& args,
    const std::string& outputPath) {
    return std::make_unique<hardware::testing::ChildProcess>([=] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that crashed
        // dup2 clears close-on-exec on its copies, so stdout and stderr survive execv while the
        // original fd closes.
        const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The child returns only when it fails: 126 if the output file can't be opened, 127 if
        // execv fails.
        if (fd < 0) return 126;
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        std::vector<char*> argv;
        // execv takes non-const char*. The strings are copies captured by the lambda, so they stay
        // alive until the exec.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 127;
    });
}

std::string ServiceProcessTest::Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<SimEvent> ServiceProcessTest::SimEvents() const {
    return ParseSimLog(Read(simLogPath_));
}

bool ServiceProcessTest::ServiceLogged(const std::string& line) const {
    // The leading "\n" lets the first line match. A whole line must match, ending in a newline, so
    // a last line still being written never counts.
    const std::string log = "\n" + ServiceLog();
    return log.find("\n" + line + "\n") != std::string::npos;
}

std::string ServiceProcessTest::PerfReady() const {
    return root_.ReadFile(kestrel::kPerfReadyPath);
}

std::string ServiceProcessTest::Boost() const {
    return root_.ReadFile(kestrel::kFpsBoostEnablePath);
}

void ServiceProcessTest::Mark(const std::string& text) {
    ASSERT_TRUE(brain_testing::SendControlDatagram("mark " + text));
    // Returns once the simulator has logged the mark, so later SimEvents calls see it.
    ASSERT_TRUE(platform::WaitUntil(
        [&] {
            for (const SimEvent& e : SimEvents()) {
                if (e.kind == SimEvent::kMark && e.text == text) return true;
            }
            return false;
        },
        kWaitLimit, kPollStep));
}

size_t ServiceProcessTest::SampledFramesAfter(const std::string& mark) const {
    size_t count = 0;
    for (const SimEvent& e : SimEvents()) {
        // Each copy of the mark resets the count, so only frames after the last copy are counted.
        if (e.kind == SimEvent::kMark && e.text == mark) count = 0;
        if (e.kind == SimEvent::kFrame && e.sampled) ++count;
    }
    return count;
}

}  // namespace durazozavid
}  // namespace android
