// ProgramOperator.h - the test's side of a settlement program's socket
// operator: connected once the program listens, with actions played again
// until the control they name is there, and bounded waits for a condition.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/forms/testing/OperatorClient.h"

namespace vx::settlement::testing {

// Waits (at most 30 s) until `pred` holds; answers whether it did.
template <typename Pred>
bool Await(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class ProgramOperator {
public:
    // The socket the program listens on (a host path).
    void At(std::filesystem::path socket) { socket_ = std::move(socket); }

    // The client, connected once the program listens (throws OperatorError
    // when it never does).
    forms::testing::OperatorClient& operator()() {
        if (!client_) {
            std::string refused;
            Await([&] {
                try {
                    client_ = std::make_unique<forms::testing::OperatorClient>(socket_);
                } catch (const forms::OperatorError& e) {
                    refused = e.what();
                }
                return client_ != nullptr;
            });
            if (!client_) throw forms::OperatorError("the program's operator never listened: " + refused);
        }
        return *client_;
    }
    // Plays `step` again until the control it names is there (at most 30 s).
    void ActWhenShown(const std::string& step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            try {
                (*this)().Act(step);
                return;
            } catch (const forms::OperatorError&) {
                if (std::chrono::steady_clock::now() > deadline) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    // True once a box is open; waits at most 30 s.
    bool AwaitBox() {
        return Await([&] { return (*this)().OpenBox().has_value(); });
    }
    void Disconnect() { client_.reset(); }

private:
    std::filesystem::path socket_;
    std::unique_ptr<forms::testing::OperatorClient> client_;
};

} // namespace vx::settlement::testing
