#pragma once
// The beep. On a terminal it is the terminal's bell.
namespace host {

class Speaker {
  public:
    virtual ~Speaker() = default;
    virtual void beep() = 0;
};

// Counts beeps instead of sounding them: the fake platform's speaker (tests, fuzzers, benchmarks).
class CountingSpeaker final : public Speaker {
  public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

}  // namespace host
