// Collects text lines for the test capture hooks of the log and of atrace.
// Internal: callers use LogCapture and TraceCapture.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class LineSink {
public:
    // Every capture that is registered receives each line published while it is registered.
    class Capture {
    public:
        explicit Capture(LineSink& sink);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> Lines() const;
        bool Contains(const std::string& line) const;
        void Clear();

    private:
        friend class LineSink;
        LineSink& sink_;
        std::vector<std::string> lines_;
    };

    void Publish(const std::string& line);
    // True while at least one capture is registered (a cheap check before building lines).
    bool Active() const;

private:
    mutable std::mutex mutex_;
    std::vector<Capture*> captures_;
};

}  // namespace platform
