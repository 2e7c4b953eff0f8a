#pragma once
// The join tickets of the players who came with one: each is redeemed at the
// online service on a worker of its own, off the match's loop, for the
// player's name and the cosmetics the player has equipped, which the match
// announces to everyone in the frames beside protocol 168.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "apps/stand_in_server/stand_in_config.h"

namespace quarrion::stand_in {

// A name of 15 printable bytes that starts with '~': what a client sends in
// place of its name when the match asks for an identity.
bool is_join_ticket(std::string_view name);

// The service's answer to one ticket.
struct TicketAnswer {
    std::size_t slot = 0;
    std::uint64_t admission = 0;  // the slot's occupant it was asked for
    bool verified = false;
    std::string name;  // the player's name at the service; empty unless verified
    // Slot key and item id, in slot order, within the appearance frame's
    // limits; entries that break them are left out.
    std::vector<std::pair<std::string, std::string>> items;
    std::string error;  // why it was not verified; never holds the ticket
};

// Reads the service's answer body; `status` is its HTTP status.
TicketAnswer read_ticket_answer(std::int64_t status, std::string_view body);

class JoinTicketDesk {
public:
    explicit JoinTicketDesk(TicketService service);
    ~JoinTicketDesk();  // stops the worker after the request in flight
    JoinTicketDesk(const JoinTicketDesk&) = delete;
    JoinTicketDesk& operator=(const JoinTicketDesk&) = delete;

    void redeem(std::size_t slot, std::uint64_t admission, std::string ticket);
    // The answers that came since the last call.
    std::vector<TicketAnswer> take_answers();

private:
    struct Asked {
        std::size_t slot;
        std::uint64_t admission;
        std::string ticket;
    };
    void work(std::stop_token stop);

    TicketService service;
    std::mutex lock;
    std::condition_variable_any wake;
    std::deque<Asked> asked;
    std::vector<TicketAnswer> answered;
    std::jthread worker;
};

}  // namespace quarrion::stand_in
