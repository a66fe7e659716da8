// The sources that tell the pump their changes stay registered with the system between waits:
// a wake serves the ready ones only, whatever number of others wait; one removed during a
// wake is not served; a descriptor number closed and used again goes to its new owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/core/event_pump.h"
#include "host/core/unique_fd.h"
#include "host/testing/temp_dir.h"

namespace host {
namespace {

// A pipe whose read end is the source's descriptor; tells the pump when it changes.
class Pipe final : public Source {
  public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
        read_ = UniqueFd(fds[0]);
        write_ = UniqueFd(fds[1]);
    }
    void put() { [[maybe_unused]] ssize_t n = ::write(write_.get(), "x", 1); }
    // Closes the read end without a word to the pump.
    void close_quietly() { read_.reset(); }
    void set_due(std::optional<std::int64_t> at) {
        due_ = at;
        interest_changed();
    }
    int poll_fd() const override { return read_.get(); }
    bool tells_changes() const override { return told_; }
    void on_ready(short) override {
        char buf[16];
        while (::read(read_.get(), buf, sizeof buf) > 0) {
        }
        ++times;
        if (then) then();
    }
    std::optional<std::int64_t> due_us() const override { return due_; }
    void on_due(std::int64_t now) override {
        served_at.push_back(now);
        due_.reset();
    }

    int times = 0;
    std::vector<std::int64_t> served_at;
    std::function<void()> then;
    bool told_ = true;

  private:
    UniqueFd read_, write_;
    std::optional<std::int64_t> due_;
};

TEST(KeptSources, AWakeServesTheReadyOnesAmongMany) {
    FakeClock clock(0);
    PollPump pump(clock);
    std::vector<std::unique_ptr<Pipe>> pipes;
    std::vector<std::unique_ptr<SourceRegistration>> regs;
    for (int i = 0; i < 300; ++i) {
        pipes.push_back(std::make_unique<Pipe>());
        pipes.back()->told_ = i != 0;  // one looked at before each wait, beside the kept ones
        regs.push_back(std::make_unique<SourceRegistration>(pump, *pipes.back()));
    }
    for (int round = 0; round < 3; ++round) {
        const std::vector<int> ready = {0, 7, 150, 299 - round};
        for (int i : ready) pipes[static_cast<std::size_t>(i)]->put();
        pump.wait(std::nullopt);
        int served = 0, all = 0;
        for (int i : ready) served += pipes[static_cast<std::size_t>(i)]->times;
        for (auto& p : pipes) all += std::exchange(p->times, 0);
        EXPECT_EQ(served, 4) << "round " << round;
        EXPECT_EQ(all, 4) << "round " << round;
    }
    int total = 0;
    pipes[42]->put();
    pump.poll_now();
    for (auto& p : pipes) total += p->times;
    EXPECT_EQ(total, 1);
    EXPECT_EQ(pipes[42]->times, 1);
}

TEST(KeptSources, OneRemovedDuringAWakeIsNotServed) {
    FakeClock clock(0);
    PollPump pump(clock);
    auto first = std::make_unique<Pipe>();
    auto second = std::make_unique<Pipe>();
    auto first_reg = std::make_unique<SourceRegistration>(pump, *first);
    auto second_reg = std::make_unique<SourceRegistration>(pump, *second);
    int woken = 0;
    // Whichever is served first removes and destroys the other.
    first->then = [&] {
        ++woken;
        second_reg.reset();
        second.reset();
    };
    second->then = [&] {
        ++woken;
        first_reg.reset();
        first.reset();
    };
    first->put();
    second->put();
    pump.wait(std::nullopt);
    EXPECT_EQ(woken, 1);
    EXPECT_NE(first == nullptr, second == nullptr);
}

TEST(KeptSources, ANumberClosedAndUsedAgainBelongsToItsNewOwner) {
    FakeClock clock(0);
    PollPump pump(clock);
    auto old_pipe = std::make_unique<Pipe>();
    auto old_reg = std::make_unique<SourceRegistration>(pump, *old_pipe);
    const int number = old_pipe->poll_fd();
    old_pipe->close_quietly();  // the system lets its registration go; the pump has not heard
    Pipe newer;
    ASSERT_EQ(newer.poll_fd(), number) << "the system gave another number: nothing to show";
    SourceRegistration newer_reg(pump, newer);
    old_reg.reset();  // the older source goes: the number's registration is not its own now
    newer.put();
    pump.wait(clock.now_us() + 1000 * us_per_ms);
    EXPECT_EQ(newer.times, 1);
}

TEST(KeptSources, DueTimesComeInOrderAndFollowTheirChanges) {
    FakeClock clock(0);
    FakePump pump(clock);
    std::vector<std::unique_ptr<Pipe>> pipes;
    std::vector<std::unique_ptr<SourceRegistration>> regs;
    const int n = 500;
    for (int i = 0; i < n; ++i) {
        pipes.push_back(std::make_unique<Pipe>());
        regs.push_back(std::make_unique<SourceRegistration>(pump, *pipes.back()));
        // Due in the reverse order of their adding.
        pipes.back()->set_due(static_cast<std::int64_t>(n - i) * us_per_ms);
    }
    pipes[0]->set_due(std::nullopt);      // no longer due at all
    pipes[1]->set_due(2000 * us_per_ms);  // later than every other
    regs[2].reset();                      // gone before its time
    pump.sleep_ms(3000);
    EXPECT_TRUE(pipes[0]->served_at.empty());
    EXPECT_TRUE(pipes[2]->served_at.empty());
    ASSERT_EQ(pipes[1]->served_at.size(), 1U);
    EXPECT_EQ(pipes[1]->served_at[0], 2000 * us_per_ms);
    for (int i = 3; i < n; ++i) {
        const auto& p = *pipes[static_cast<std::size_t>(i)];
        ASSERT_EQ(p.served_at.size(), 1U) << i;
        EXPECT_EQ(p.served_at[0], static_cast<std::int64_t>(n - i) * us_per_ms) << i;
    }
}

// A regular file is not kept by the system (stdin redirected from one): it is then looked at
// before each wait, ready at once as poll() has it.
class FileSource final : public Source {
  public:
    explicit FileSource(int fd) : fd_(fd) {}
    int poll_fd() const override { return fd_; }
    bool tells_changes() const override { return true; }
    void on_ready(short revents) override { last = revents; }
    short last = 0;

  private:
    int fd_;
};

TEST(KeptSources, ARegularFileIsStillServed) {
    testing::TempDir dir;
    dir.write("input", "abc");
    UniqueFd fd(::open(dir.file("input").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    FakeClock clock(0);
    PollPump pump(clock);
    FileSource file(fd.get());
    SourceRegistration reg(pump, file);
    pump.wait(clock.now_us() + 1000 * us_per_ms);
    EXPECT_TRUE(file.last & POLLIN);
}

}  // namespace
}  // namespace host
