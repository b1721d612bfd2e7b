/*
 * Wraps replies in a text envelope, runs posted work either at once or from a queue that its owner
 * drains, and sends each request's first reply through the UI executor. A Responder's Channel
 * holds an atomic flag that lets only one reply through.
 */
#include "platform/core/bridge.hpp"

namespace ostrel {

std::string reply_envelope(const Reply& reply) {
    if (reply.ok) return "{\"ok\":" + reply.text + "}";
    // Only error text is quoted; success text is already JSON.
    return "{\"err\":" + json_string_literal(reply.text) + "}";
}

void DirectUiExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work();
}

void QueuedUiExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
}

std::size_t QueuedUiExecutor::drain() {
    std::size_t ran = 0;
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            // Work runs outside the lock so that it may post more, which the next pass picks up.
            batch.swap(pending_);
        }
        if (batch.empty()) return ran;
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
}

Responder::Responder(UiExecutor& ui, Deliver deliver)
    : channel_(new Channel{&ui, std::move(deliver), {}}) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (pending()) fail("command ended without a reply");
        channel_ = std::move(other.channel_);
    }
    return *this;
}

Responder::~Responder() {
    if (!pending()) return;
    try {
        fail("command ended without a reply");
    } catch (...) {
    }
}

bool Responder::pending() const { return channel_ && !channel_->replied.load(); }

void Responder::reply(Reply reply) {
    if (!channel_ || channel_->replied.exchange(true)) return;
    // deliver is copied, so the posted work does not depend on this Channel outliving it.
    channel_->ui->post([deliver = channel_->deliver, reply = std::move(reply)]() mutable {
        deliver(std::move(reply));
    });
}

}  // namespace ostrel
