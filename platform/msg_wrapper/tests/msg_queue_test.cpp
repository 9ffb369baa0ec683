/*
 * Checks the queue through its C functions: delivery order and byte counting, blocking and release
 * on close, non-blocking reads shared by two readers, and the argument and capacity limits. The
 * fixture creates id_ in SetUp and closes it in TearDown, which also drops anything a test left
 * queued. Tests that need several queues, or must close a queue partway through, create their own
 * ids. Blocked receivers run on std::async threads, and every wait on them is bounded by a
 * time-out.
 */
#include "msg_wrapper/msg_queue.h"

#include <gtest/gtest.h>
#include <platform/wait_until.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <vector>

namespace {

class MsgQueueTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(msg_queue_init(&id_), MSG_QUEUE_OK); }
    void TearDown() override { msg_queue_close(id_); }
    uint64_t id_ = 0;
};

// The messages differ in size, so both the order and each size are checked on the way out.
TEST_F(MsgQueueTest, MessagesComeOutOldestFirstAndBytesAreCounted) {
    uint8_t a[28] = {1}, b[28] = {2}, c[12] = {3};
    ASSERT_EQ(msg_queue_send_message(id_, a, sizeof a), MSG_QUEUE_OK);
    ASSERT_EQ(msg_queue_send_message(id_, b, sizeof b), MSG_QUEUE_OK);
    ASSERT_EQ(msg_queue_send_message(id_, c, sizeof c), MSG_QUEUE_OK);
    uint32_t bytes = 0;
    ASSERT_EQ(msg_queue_get_num_of_messages(id_, &bytes), MSG_QUEUE_OK);
    // 28 + 28 + 12 = 68.
    EXPECT_EQ(bytes, 68u);

    uint8_t out[28];
    for (const uint8_t* expected : {a, b}) {
        uint32_t size = sizeof out;
        ASSERT_EQ(msg_queue_receive_message(id_, &size, out), MSG_QUEUE_OK);
        EXPECT_EQ(size, 28u);
        EXPECT_EQ(memcmp(out, expected, 28), 0);
    }
    uint32_t small = 4;
    // 4 bytes cannot hold the 12-byte message, so it stays queued for the next receive.
    EXPECT_EQ(msg_queue_receive_message(id_, &small, out), MSG_QUEUE_TOO_SMALL);
    uint32_t size = sizeof out;
    ASSERT_EQ(msg_queue_receive_message(id_, &size, out), MSG_QUEUE_OK);
    EXPECT_EQ(size, 12u);
    ASSERT_EQ(msg_queue_get_num_of_messages(id_, &bytes), MSG_QUEUE_OK);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(MsgQueueTest, ReceiveBlocksUntilAMessageArrives) {
    auto received = std::async(std::launch::async, [this] {
        uint8_t out[4];
        uint32_t size = sizeof out;
        int rc = msg_queue_receive_message(id_, &size, out);
        return rc == MSG_QUEUE_OK ? out[0] : -1;
    });
    // After 20 ms with nothing sent, the receiver must still be blocked.
    EXPECT_EQ(received.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    uint8_t message[4] = {9};
    ASSERT_EQ(msg_queue_send_message(id_, message, 4), MSG_QUEUE_OK);
    EXPECT_EQ(received.get(), 9);
}

// Waits (bounded) until n receivers are blocked in the queue.
bool ReceiversWaiting(uint64_t id, uint32_t n) {
    int rc = MSG_QUEUE_OK;
    const bool ended = platform::WaitUntil(
        [&] {
            uint32_t waiting = 0;
            rc = msg_queue_get_num_of_waiting_receivers(id, &waiting);
            // A failed query also ends the wait, and the rc check below turns that into false.
            return rc != MSG_QUEUE_OK || waiting == n;
        },
        std::chrono::seconds(5));
    return ended && rc == MSG_QUEUE_OK;
}

TEST_F(MsgQueueTest, CloseReleasesEveryBlockedReceiverAndForgetsTheId) {
    // Using one and then three receivers shows that close wakes all of them, not just one.
    for (uint32_t receivers : {1u, 3u}) {
        SCOPED_TRACE(receivers);
        uint64_t id = 0;
        ASSERT_EQ(msg_queue_init(&id), MSG_QUEUE_OK);
        std::vector<std::future<int>> received;
        for (uint32_t i = 0; i < receivers; ++i) {
            received.push_back(std::async(std::launch::async, [id] {
                uint8_t out[4];
                uint32_t size = sizeof out;
                return msg_queue_receive_message(id, &size, out);
            }));
        }
        // Closing before every receiver is blocked could give a late one MSG_QUEUE_UNKNOWN instead
        // of MSG_QUEUE_CLOSED.
        ASSERT_TRUE(ReceiversWaiting(id, receivers));
        ASSERT_EQ(msg_queue_close(id), MSG_QUEUE_OK);
        for (auto& r : received) {
            ASSERT_EQ(r.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            EXPECT_EQ(r.get(), MSG_QUEUE_CLOSED);
        }
        uint32_t bytes;
        EXPECT_EQ(msg_queue_get_num_of_messages(id, &bytes), MSG_QUEUE_UNKNOWN);
        EXPECT_EQ(msg_queue_close(id), MSG_QUEUE_UNKNOWN);
    }
}

// Two readers of one queue: one counts the messages and then takes them without waiting,
// while the other takes some of them first. The counting reader gets what is left and then
// MSG_QUEUE_EMPTY at once, never waiting for a message the other reader took.
struct SharedReaders {
    uint32_t queued;
    uint32_t taken_first;  // by the other reader, after the count
};
// For {3, 1}, counted is 3 and one message is taken first, so the four non-blocking reads give OK,
// OK, EMPTY, EMPTY. For {0, 0}, the single read returns EMPTY.
const SharedReaders kSharedReaders[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {5, 4}};

TEST_F(MsgQueueTest, TryReceiveNeverWaitsForWhatAnotherReaderTook) {
    for (const SharedReaders& k : kSharedReaders) {
        SCOPED_TRACE(testing::Message() << k.queued << " queued, " << k.taken_first << " taken");
        uint64_t id = 0;
        ASSERT_EQ(msg_queue_init(&id), MSG_QUEUE_OK);
        for (uint32_t i = 0; i < k.queued; ++i) {
            uint8_t m[28] = {uint8_t(i)};
            ASSERT_EQ(msg_queue_send_message(id, m, sizeof m), MSG_QUEUE_OK);
        }
        uint32_t bytes = 0;
        ASSERT_EQ(msg_queue_get_num_of_messages(id, &bytes), MSG_QUEUE_OK);
        // Every message is 28 bytes, so the byte count divides exactly.
        const uint32_t counted = bytes / 28;
        for (uint32_t i = 0; i < k.taken_first; ++i) {
            uint8_t out[28];
            uint32_t size = sizeof out;
            ASSERT_EQ(msg_queue_receive_message(id, &size, out), MSG_QUEUE_OK);
        }
        auto flushed = std::async(std::launch::async, [id, counted] {
            std::vector<int> results;
            for (uint32_t i = 0; i < counted + 1; ++i) {
                uint8_t out[28];
                uint32_t size = sizeof out;
                results.push_back(msg_queue_try_receive_message(id, &size, out));
            }
            return results;
        });
        const bool returned =
            flushed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // The queue is closed before the assertion, because a failed ASSERT returns and the
        // future's destructor would then wait for a reader that is still blocked.
        msg_queue_close(id);  // releases a reader that waited after all
        ASSERT_TRUE(returned);
        std::vector<int> expected(counted + 1, MSG_QUEUE_EMPTY);
        // Only the messages the other reader left, queued minus taken_first, come out OK.
        std::fill(expected.begin(), expected.begin() + (k.queued - k.taken_first), MSG_QUEUE_OK);
        EXPECT_EQ(flushed.get(), expected);
    }
}

TEST_F(MsgQueueTest, RefusesBadArgumentsAndAFullQueue) {
    // One byte above MSG_QUEUE_MAX_MESSAGE, so the send is refused for its size.
    uint8_t m[MSG_QUEUE_MAX_MESSAGE + 1] = {};
    EXPECT_EQ(msg_queue_init(nullptr), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_, nullptr, 4), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_, m, 0), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_, m, sizeof m), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_ + 1000, m, 4), MSG_QUEUE_UNKNOWN);
    // 4096 one-byte messages fill the queue by count, not by bytes, and TearDown's close drops
    // them.
    for (unsigned i = 0; i < MSG_QUEUE_MAX_MESSAGES; ++i)
        ASSERT_EQ(msg_queue_send_message(id_, m, 1), MSG_QUEUE_OK);
    EXPECT_EQ(msg_queue_send_message(id_, m, 1), MSG_QUEUE_FULL);
}

}  // namespace
