// The keyboard: scheduled keys, the BIOS buffer and int 16h; see keyboard.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard.h"

#include <algorithm>
#include <utility>

namespace vpc {

void Keyboard::schedule(KeyEvent key, std::function<void()> onArrival)
{
    auto position = std::upper_bound(scheduled_.begin() + static_cast<long>(nextScheduled_), scheduled_.end(), key.at,
                                     [](Micros at, const ScheduledKey& b) { return at < b.key.at; });
    scheduled_.insert(position, ScheduledKey{key, std::move(onArrival)});
}

void Keyboard::deliverDue()
{
    while (nextScheduled_ < scheduled_.size() && scheduled_[nextScheduled_].key.at <= clock_.now()) {
        // Taken out: its onArrival may schedule keys of its own.
        KeyEvent key = scheduled_[nextScheduled_].key;
        std::function<void()> onArrival = std::move(scheduled_[nextScheduled_].onArrival);
        ++nextScheduled_;
        if (key.code == KeyCtrlBreak) {
            // Ctrl-Break: the BIOS empties its buffer and stores 0000h.
            buffer_.clear();
            buffer_.push_back(KeyCtrlBreak);
        } else if (buffer_.size() < BufferSize) {
            buffer_.push_back(key.code);
        }
        if (onArrival) onArrival();
    }
}

std::optional<Micros> Keyboard::nextKeyAt() const
{
    if (nextScheduled_ >= scheduled_.size()) return std::nullopt;
    return scheduled_[nextScheduled_].key.at;
}

size_t Keyboard::waiting()
{
    deliverDue();
    return buffer_.size();
}

bool Keyboard::test()
{
    clock_.advance(costs_.keyTest);
    deliverDue();
    idle_.keyTest();
    bool waiting = !buffer_.empty();
    if (!waiting) idle_.emptyKeyTest(nextKeyAt());
    if (onKeyTest_) onKeyTest_();
    return waiting;
}

uint16_t Keyboard::read()
{
    clock_.advance(costs_.keyRead);
    deliverDue();
    idle_.service();
    if (buffer_.empty()) {
        auto next = nextKeyAt();
        if (!next) Halt("the program waits for a key, and none will come");
        if (*next > clock_.now()) clock_.advance(*next - clock_.now());
        deliverDue();
    }
    uint16_t code = buffer_.front();
    buffer_.erase(buffer_.begin());
    Event event{EventKind::Key};
    event.code = code;
    trace_.emit(std::move(event));
    return code;
}

}  // namespace vpc
