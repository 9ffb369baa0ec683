/*
 * Tests the singleton UserSettingsCenter, which routes CONFIG_PARAM commands to actions registered
 * under a key together with an owner pointer. Because the singleton keeps its state between tests,
 * SetUp and TearDown reset Version and lock_brix, and TearDown also withdraws both test owners.
 * Failures do not change the return value: Apply returns 0 either way, and the error is logged as
 * a single 'E' line that ErrorLine and StdExceptionText rebuild. The tests cover aliases, exact
 * reset words, value checks, error kinds, replacement by later registrations and a withdrawal that
 * waits for a running action.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "CalibratorUserSettingsCenter.h"
#include "brain_test_env.h"

namespace android {
namespace durazozavid {
namespace CalibratorSettings {
namespace {

const std::string kFirstLine = "\nError occur while setting the Calibrator parameters:\n";

// The line a "%s" error message makes: one trailing line end is dropped by the log.
std::string ErrorLine(std::string text) {
    // Only one trailing line end is dropped. The result carries the log's "E DURazozavid: "
    // prefix.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return "E DURazozavid: " + text;
}

// This is the text logged when an action throws a std::exception: a fixed explanation, then "---"
// and what().
std::string StdExceptionText(const std::string& what) {
    return kFirstLine +
           "\t std exception is thrown, this may because the user specified\n\t key or value is "
           "invalid.\n\t Exception info:\n---\n" +
           what + "\n";
}

class UserSettingsCenterTest : public BrainTest {
  protected:
    void SetUp() override {
        BrainTest::SetUp();
        center_ = UserSettingsCenter::GetInstance();
        // The settings are reset before capture_ is cleared, so the reset log lines are not seen
        // by the tests.
        Apply("Version", "reset");
        Apply("lock_brix", "reset");
        capture_.Clear();
    }
    void TearDown() override {
        // Withdrawing both owners stops actions whose lambdas capture a finished test's locals
        // from still being reachable in later tests.
        center_->WithdrawUserSettings(&ownerA_);
        center_->WithdrawUserSettings(&ownerB_);
        Apply("Version", "reset");
        Apply("lock_brix", "reset");
        BrainTest::TearDown();
    }
    int32_t Apply(const std::string& key, const std::string& value,
                  const std::string& cmd = "set_calibrator") {
        // The cmd value only shows up in the unknown-key note.
        return center_->OnUserSettingParameter(CONFIG_PARAM{cmd, key, value});
    }

    UserSettingsCenter* center_ = nullptr;
    int ownerA_ = 0;
    int ownerB_ = 0;
};

TEST_F(UserSettingsCenterTest, ResetWordsMatchExactly) {
    // Only the exact words "nan", "NAN" and "reset" count; there is no case folding and no
    // trimming.
    for (const char* word : {"nan", "NAN", "reset"}) EXPECT_TRUE(IsResetCommand(word)) << word;
    for (const char* word : {"Reset", "Nan", " reset", "reset ", "RESET", "", "nan\n"}) {
        EXPECT_FALSE(IsResetCommand(word)) << word;
    }
}

TEST_F(UserSettingsCenterTest, VersionRulesUnderEveryAlias) {
    // The starting version is 3, and a reset word restores 3. "12abc" is accepted as 12 because
    // conversion stops at the first non-digit.
    EXPECT_EQ(center_->GetVersion(), 3);
    const struct {
        const char* alias;
        const char* value;
        int32_t version;
    } accepted[] = {{"Version", "0", 0},
                    {"version", "1", 1},
                    {"Ver", "2", 2},
                    {"ver", "7", 7},
                    {"esu", "12abc", 12},
                    {"esu", "nan", 3},
                    {"Version", "100000", 100000},
                    {"Version", "NAN", 3}};
    for (const auto& c : accepted) {
        EXPECT_EQ(Apply(c.alias, c.value), 0);
        EXPECT_EQ(center_->GetVersion(), c.version) << c.alias << " " << c.value;
    }
    EXPECT_TRUE(Logged('I', "[UserSettingsCenter]\t Set Version to 7"));
    EXPECT_TRUE(Logged('I', "[UserSettingsCenter]\t Reset Version to 3"));

    Apply("Version", "2");
    capture_.Clear();
    // -1 converts but fails the >= 0 check, so the version stays at 2 while Apply still returns 0.
    EXPECT_EQ(Apply("Version", "-1"), 0);
    EXPECT_EQ(center_->GetVersion(), 2);
    EXPECT_TRUE(capture_.Contains(ErrorLine(StdExceptionText(
        "\nError occur while UserSettingsCenter::SetVersion():\nInvalid targetVersion = -1\n"
        "\t The target value must >= 0\n\t However:\t\t after converted to int, targetVersion "
        "= '-1'\n"))));

    // A near-miss of a reset word is not one: it fails conversion and keeps the version.
    capture_.Clear();
    EXPECT_EQ(Apply("Version", "Reset"), 0);
    EXPECT_EQ(center_->GetVersion(), 2);
    EXPECT_TRUE(capture_.Contains(ErrorLine(StdExceptionText(
        "\n\nError occur while ConvertStringToValue():\nCannot convert sourceString_ to "
        "targetValue_:\n\t sourceString_ = 'Reset'\n"))));
}

TEST_F(UserSettingsCenterTest, LockFlagAcceptsOnlyZeroAndOne) {
    // lock_ais_enable and lock_brix reach the same setting.
    EXPECT_EQ(Apply("lock_ais_enable", "1"), 0);
    EXPECT_TRUE(center_->GetLockBrixState());
    EXPECT_TRUE(Logged('I', "[UserSettingsCenter]\t Set doesLockBrixState to 1"));
    // 2 and -1 are valid ints but not 0 or 1, so the state stays true.
    for (const char* bad : {"2", "-1"}) {
        capture_.Clear();
        EXPECT_EQ(Apply("lock_brix", bad), 0);
        EXPECT_TRUE(center_->GetLockBrixState()) << bad;
        EXPECT_TRUE(capture_.Contains(ErrorLine(StdExceptionText(
            std::string("\nError occur while UserSettingsCenter::SetLockBrixState():\n"
                        "Invalid targetValue = ") +
            bad +
            "\n\t The target value must = 0 or 1\n\t However:\t\t after converted to int, "
            "targetValue = '" +
            bad + "'\n"))));
    }
    Apply("lock_brix", "reset");
    EXPECT_FALSE(center_->GetLockBrixState());
    EXPECT_TRUE(Logged('I', "[UserSettingsCenter]\t Reset doesLockBrixState to 0"));
}

TEST_F(UserSettingsCenterTest, UnknownKeyAndErrorKinds) {
    // The unknown-key error echoes the command and both parameters.
    EXPECT_EQ(Apply("no_such_key", "5", "set_whatever"), 0);
    EXPECT_TRUE(capture_.Contains(ErrorLine(
        kFirstLine +
        "\t Unkown key: 'no_such_key'\n\t Note:\n\t\t USER_SETTINGS.cmd = 'set_whatever'\n"
        "\t\t USER_SETTINGS.param1 = 'no_such_key'\n\t\t USER_SETTINGS.param2 = '5'\n")));

    // There is one value per error kind: runtime_error is logged as the busy message, out_of_range
    // as an unknown key, and a non-std throw as an unknown exception.
    center_->RegisterUserSetting(
        "kind_test",
        [](const std::string& v) {
            if (v == "runtime") throw std::runtime_error("lock lost");
            if (v == "range") throw std::out_of_range("inner");
            if (v == "other") throw 42;
        },
        &ownerA_);
    capture_.Clear();
    Apply("kind_test", "runtime");
    EXPECT_TRUE(capture_.Contains(ErrorLine(
        kFirstLine + "\t The setting process (HierarchyMutex) is buzy.\n---\nlock lost\n")));
    Apply("kind_test", "range");
    EXPECT_TRUE(capture_.Lines().back().find("\t Unkown key: 'kind_test'") != std::string::npos);
    Apply("kind_test", "other");
    EXPECT_TRUE(capture_.Contains(ErrorLine(kFirstLine + "\t Unkown exception is thrown.")));

    // A negative level silences even these errors.
    Utils::loglevel_ = -1;
    capture_.Clear();
    Apply("no_such_key", "5");
    EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(UserSettingsCenterTest, LastRegistrationWinsAndWithdrawalKeepsNewerOwners) {
    std::string seenA, seenB;
    center_->RegisterUserSetting(
        "shared", [&](const std::string& v) { seenA = v; }, &ownerA_);
    center_->RegisterUserSetting(
        "only_a", [&](const std::string& v) { seenA = v; }, &ownerA_);
    center_->RegisterUserSetting(
        "shared", [&](const std::string& v) { seenB = v; }, &ownerB_);
    // The later registration under "shared" replaces A's, so A never sees "1".
    Apply("shared", "1");
    EXPECT_EQ(seenA, "");
    EXPECT_EQ(seenB, "1");

    // The older owner goes away: its own alias disappears, the taken-over one stays with B.
    center_->WithdrawUserSettings(&ownerA_);
    Apply("shared", "2");
    EXPECT_EQ(seenB, "2");
    capture_.Clear();
    // This key belonged only to A, so after the withdrawal it is unknown and A's action is not
    // called.
    Apply("only_a", "3");
    EXPECT_EQ(seenA, "");
    EXPECT_NE(capture_.Lines().back().find("\t Unkown key: 'only_a'"), std::string::npos);

    // Once B is withdrawn as well, "shared" is gone and seenB keeps its last value, 2.
    center_->WithdrawUserSettings(&ownerB_);
    Apply("shared", "4");
    EXPECT_EQ(seenB, "2");
    // The centre's own keys are never withdrawn by others.
    Apply("ver", "1");
    EXPECT_EQ(center_->GetVersion(), 1);
}

// Handshake: the setter enters the action, sets entered and blocks until release is set. The main
// thread waits for entered and then starts the owner thread, which calls WithdrawUserSettings
// while the action is still blocked.
TEST_F(UserSettingsCenterTest, WithdrawalWaitsForARunningAction) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> actionDone{false};
    center_->RegisterUserSetting(
        "slow",
        [&](const std::string&) {
            std::unique_lock<std::mutex> lock(m);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            actionDone = true;
        },
        &ownerA_);
    std::thread setter([&] { Apply("slow", "x"); });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    std::atomic<bool> withdrawn{false};
    std::thread owner([&] {
        center_->WithdrawUserSettings(&ownerA_);
        withdrawn = true;
        EXPECT_TRUE(actionDone.load());  // the owner may go only after its action has finished
    });
    {
        std::lock_guard<std::mutex> lock(m);
        // While the action is held inside, the withdrawal must not have returned yet.
        EXPECT_FALSE(withdrawn.load());
        release = true;
    }
    // Waking the action lets it finish, after which the withdrawal may complete.
    cv.notify_all();
    setter.join();
    owner.join();
    EXPECT_TRUE(withdrawn.load());
}

}  // namespace
}  // namespace CalibratorSettings
}  // namespace durazozavid
}  // namespace android
