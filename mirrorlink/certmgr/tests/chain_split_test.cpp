// Splitting a downloaded chain into its part files, against links planted in the certificate
// folder and a disk that cannot take the parts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include <platform/sync_watch.h>
#include <platform/temp_root.h>

#include "chain_parts.h"
#include "mlcert/cert_mgr_retrieval.h"

namespace {

const char kChain[] = "/data/misc/mirrorlinkserver/cert_mgr/certs/0x7.crt";

std::string Block(char fill) {
    return "-----BEGIN CERTIFICATE-----\n" + std::string(300, fill) +
           "\n-----END CERTIFICATE-----\n";
}

std::string Part(int number) {
    return std::string(kChain) + "_" + std::to_string(number);
}

// Files written by this process may not grow beyond `bytes` while it lives (a full disk, as
// far as a writer can tell: its writes fail).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    struct rlimit saved_;
    sighandler_t old_handler_;
};

class ChainSplit : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(root_.WriteFile(kChain, Block('A') + Block('B'))); }
    void TearDown() override { cert_mgr_free_cert_chain_parts(parts_.get()); }

    uint32_t Split() {
        cert_mgr_free_cert_chain_parts(parts_.get());
        cert_mgr_divide_x509_cert_chain(root_.Path(kChain).c_str(), parts_.get());
        return parts_->count;
    }
    bool Exists(const std::string& path) const {
        struct stat info;
        return lstat(root_.Path(path).c_str(), &info) == 0;
    }
    bool RegularFile(const std::string& path) const {
        struct stat info;
        return lstat(root_.Path(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    platform::TempRoot root_;
    std::unique_ptr<CertChainParts> parts_{new CertChainParts()};
};

TEST_F(ChainSplit, LinksInPlaceOfPartsAreReplacedNotFollowed) {
    ASSERT_TRUE(root_.WriteFile("/outside/victim", "not a certificate"));
    ASSERT_EQ(symlink(root_.Path("/outside/victim").c_str(), root_.Path(Part(1)).c_str()), 0);
    // A dangling link must not create its target either.
    ASSERT_EQ(symlink(root_.Path("/outside/created").c_str(), root_.Path(Part(2)).c_str()), 0);
    ASSERT_EQ(Split(), 2u);
    EXPECT_EQ(root_.ReadFile("/outside/victim"), "not a certificate");
    EXPECT_FALSE(Exists("/outside/created"));
    ASSERT_TRUE(RegularFile(Part(1)));
    ASSERT_TRUE(RegularFile(Part(2)));
    // Each part runs from its block to the end of the chain.
    EXPECT_EQ(root_.ReadFile(Part(1)), Block('A') + Block('B'));
    EXPECT_EQ(root_.ReadFile(Part(2)), Block('B'));
    EXPECT_EQ(std::string(parts_->parts[1]), root_.Path(Part(2)));
}

TEST_F(ChainSplit, APartThatHoldsItsBytesStaysALinkThatDoesIsReplaced) {
    ASSERT_EQ(Split(), 2u);
    struct stat before;
    ASSERT_EQ(lstat(root_.Path(Part(2)).c_str(), &before), 0);
    // A link to a file holding exactly part 1's bytes is still no part of ours.
    ASSERT_TRUE(root_.WriteFile("/outside/same", Block('A') + Block('B')));
    ASSERT_EQ(unlink(root_.Path(Part(1)).c_str()), 0);
    ASSERT_EQ(symlink(root_.Path("/outside/same").c_str(), root_.Path(Part(1)).c_str()), 0);
    ASSERT_EQ(Split(), 2u);
    EXPECT_TRUE(RegularFile(Part(1)));
    EXPECT_EQ(root_.ReadFile(Part(1)), Block('A') + Block('B'));
    // The unchanged part is not written again (each write costs two syncs).
    struct stat after;
    ASSERT_EQ(lstat(root_.Path(Part(2)).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(root_.ReadFile(Part(2)), Block('B'));
}

TEST_F(ChainSplit, APartTheDiskCannotHoldLeavesNothingBehind) {
    // Parts of an earlier download of the same application.
    ASSERT_TRUE(root_.WriteFile(Part(1), Block('O')));
    ASSERT_TRUE(root_.WriteFile(Part(2), Block('O')));
    uint32_t count;
    {
        FileSizeLimit full(200);  // less than either part
        count = Split();
    }
    EXPECT_EQ(count, 2u);  // counted all the same: loading them fails, nothing older is taken
    EXPECT_FALSE(Exists(Part(1)));
    EXPECT_FALSE(Exists(Part(2)));
    // With room again the same chain splits whole.
    EXPECT_EQ(Split(), 2u);
    EXPECT_EQ(root_.ReadFile(Part(2)), Block('B'));
}

TEST_F(ChainSplit, PartsStayWhenOnlyTheirFolderCannotBeSynced) {
    platform::SyncWatch watch;
    watch.FailFolderSyncs(EINVAL);  // as some file systems answer a folder's sync
    EXPECT_EQ(Split(), 2u);
    EXPECT_EQ(root_.ReadFile(Part(1)), Block('A') + Block('B'));
    EXPECT_EQ(root_.ReadFile(Part(2)), Block('B'));
}

// A chain is loaded from its split, or there is the split's reason and no chain; a chain of
// one certificate has no issuer.
TEST_F(ChainSplit, LoadingGivesTheChainOrTheSplitsReason) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        mlcert::SplitFailure failure;
        uint32_t count;
    };
    const std::string two = Block('A') + Block('B');
    const std::string one = Block('A');
    const Case cases[] = {
        {"missing", nullptr, mlcert::SplitFailure::kNoChainFile, 0},
        {"empty", "", mlcert::SplitFailure::kEmptyChainFile, 0},
        {"no block", "-----BEGIN CERTIFICATE-----\nno end\n", mlcert::SplitFailure::kNoCertificate,
         0},
        {"one", one.c_str(), mlcert::SplitFailure::kNone, 1},
        {"two", two.c_str(), mlcert::SplitFailure::kNone, 2},
    };
    for (const Case& c : cases) {
        unlink(root_.Path(kChain).c_str());
        if (c.text != nullptr) {
            ASSERT_TRUE(root_.WriteFile(kChain, c.text)) << c.name;
        }
        mlcert::ChainLoad load = mlcert::LoadedChain::Load(root_.Path(kChain));
        EXPECT_EQ(load.failure, c.failure) << c.name;
        EXPECT_EQ(load.chain_path, root_.Path(kChain)) << c.name;
        ASSERT_EQ(load.chain.has_value(), c.count > 0) << c.name;
        if (!load.chain) continue;
        // Moved, as a caller that loads under a lock does.
        mlcert::LoadedChain chain = std::move(*load.chain);
        EXPECT_EQ(chain.count(), c.count) << c.name;
        EXPECT_EQ(chain.leaf_path(), root_.Path(Part(c.count))) << c.name;
        EXPECT_EQ(chain.issuer() != nullptr, c.count > 1) << c.name;
    }
}

}  // namespace
