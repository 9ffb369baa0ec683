#include "msg_wrapper/msg_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

namespace {

class MsgQueueTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(msg_queue_init(&id_), MSG_QUEUE_OK); }
    void TearDown() override { msg_queue_close(id_); }
    uint64_t id_ = 0;
};

TEST_F(MsgQueueTest, MessagesComeOutOldestFirstAndBytesAreCounted) {
    uint8_t a[28] = {1}, b[28] = {2}, c[12] = {3};
    ASSERT_EQ(msg_queue_send_message(id_, a, sizeof a), MSG_QUEUE_OK);
    ASSERT_EQ(msg_queue_send_message(id_, b, sizeof b), MSG_QUEUE_OK);
    ASSERT_EQ(msg_queue_send_message(id_, c, sizeof c), MSG_QUEUE_OK);
    uint32_t bytes = 0;
    ASSERT_EQ(msg_queue_get_num_of_messages(id_, &bytes), MSG_QUEUE_OK);
    EXPECT_EQ(bytes, 68u);

    uint8_t out[28];
    for (const uint8_t* expected : {a, b}) {
        uint32_t size = sizeof out;
        ASSERT_EQ(msg_queue_receive_message(id_, &size, out), MSG_QUEUE_OK);
        EXPECT_EQ(size, 28u);
        EXPECT_EQ(memcmp(out, expected, 28), 0);
    }
    uint32_t small = 4;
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
    EXPECT_EQ(received.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    uint8_t message[4] = {9};
    ASSERT_EQ(msg_queue_send_message(id_, message, 4), MSG_QUEUE_OK);
    EXPECT_EQ(received.get(), 9);
}

TEST_F(MsgQueueTest, CloseReleasesABlockedReceiverAndForgetsTheId) {
    auto received = std::async(std::launch::async, [this] {
        uint8_t out[4];
        uint32_t size = sizeof out;
        return msg_queue_receive_message(id_, &size, out);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(msg_queue_close(id_), MSG_QUEUE_OK);
    EXPECT_EQ(received.get(), MSG_QUEUE_CLOSED);
    uint32_t bytes;
    EXPECT_EQ(msg_queue_get_num_of_messages(id_, &bytes), MSG_QUEUE_UNKNOWN);
    EXPECT_EQ(msg_queue_close(id_), MSG_QUEUE_UNKNOWN);
}

TEST_F(MsgQueueTest, RefusesBadArgumentsAndAFullQueue) {
    uint8_t m[MSG_QUEUE_MAX_MESSAGE + 1] = {};
    EXPECT_EQ(msg_queue_init(nullptr), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_, nullptr, 4), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_, m, 0), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_, m, sizeof m), MSG_QUEUE_BAD_ARGUMENT);
    EXPECT_EQ(msg_queue_send_message(id_ + 1000, m, 4), MSG_QUEUE_UNKNOWN);
    for (unsigned i = 0; i < MSG_QUEUE_MAX_MESSAGES; ++i)
        ASSERT_EQ(msg_queue_send_message(id_, m, 1), MSG_QUEUE_OK);
    EXPECT_EQ(msg_queue_send_message(id_, m, 1), MSG_QUEUE_FULL);
}

}  // namespace
