/*
 * Turns join tickets into player names and cosmetics without holding up the caller. A ticket goes
 * into a queue, one worker thread takes it out, asks the online service over HTTPS and puts the
 * checked answer into a second list, which the caller collects when it likes. One mutex guards
 * both lists and is not held during the request. An answer carries the slot and admission it was
 * asked for, so the caller can tell whether that occupant is still there.
 */
#include "apps/stand_in_server/join_tickets.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "core/json_nesting.h"
#include "network/online/https_request.h"

namespace quarrion::stand_in {

namespace {

constexpr std::size_t max_items = 64;
constexpr std::size_t max_slot_bytes = 32;
constexpr std::size_t max_item_bytes = 80;
constexpr std::size_t max_name_bytes = 31;
constexpr std::size_t max_answer_bytes = 65'536;
constexpr std::size_t max_waiting = 64;

bool slot_key(const std::string& slot) {
    return !slot.empty() && slot.size() <= max_slot_bytes &&
           std::all_of(slot.begin(), slot.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                      c == '-';
           });
}

bool item_id(const std::string& item) {
    return !item.empty() && item.size() <= max_item_bytes &&
           std::all_of(item.begin(), item.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

// The limit counts bytes, not characters, and bytes of 0x80 and up pass, so UTF-8 names are
// accepted. A name that itself has the form of a ticket is refused.
bool player_name(const std::string& name) {
    return !name.empty() && name.size() <= max_name_bytes && !is_join_ticket(name) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

}  // namespace

// Bytes outside ASCII fail the range test whether char is signed or not: 0xE9 is either -23 or
// 233, and neither lies between 0x20 and 0x7F.
bool is_join_ticket(std::string_view name) {
    return name.size() == 15 && name.front() == '~' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

TicketAnswer read_ticket_answer(std::int64_t status, std::string_view body) {
    TicketAnswer answer;
    if (status < 200 || status > 299) {
        answer.error =
            "the online service refused the join ticket (HTTP " + std::to_string(status) + ")";
        return answer;
    }
    nlohmann::json document;
    // The nesting is checked before the parser sees the body. A body that fails here or in the
    // parser leaves the document null, which the is_object test below turns into an error.
    if (!core::json_nesting_fault(body)) {
        try {
            document = nlohmann::json::parse(body.begin(), body.end(), nullptr, true, false);
        } catch (const nlohmann::json::exception&) {
            document = nullptr;
        }
    }
    const auto account = document.is_object() ? document.find("account") : document.end();
    const auto nickname = document.is_object() && account != document.end() && account->is_object()
                              ? account->find("nickname")
                              : document.end();
    if (!document.is_object() || account == document.end() || nickname == account->end() ||
        !nickname->is_string() || !player_name(nickname->get<std::string>())) {
        answer.error = "the online service's answer on a join ticket names no player";
        return answer;
    }
    answer.verified = true;
    answer.name = nickname->get<std::string>();
    // The map sorts the items by slot key and keeps one item for each slot.
    std::map<std::string, std::string> items;
    const auto equipped = document.find("equipped");
    if (equipped != document.end() && equipped->is_array())
        for (const nlohmann::json& entry : *equipped) {
            if (!entry.is_object()) continue;
            const auto slot = entry.find("slot");
            const auto item = entry.find("cosmetic_id");
            if (slot == entry.end() || item == entry.end() || !slot->is_string() ||
                !item->is_string())
                continue;
            const std::string& key = slot->get_ref<const std::string&>();
            const std::string& id = item->get_ref<const std::string&>();
            // When a slot comes twice the later entry wins. With 64 slots taken, a new slot is
            // dropped but a known one can still be changed.
            if (slot_key(key) && item_id(id) && (items.size() < max_items || items.contains(key)))
                items[key] = id;
        }
    answer.items.assign(items.begin(), items.end());
    return answer;
}

// The thread starts inside this initialiser, so the worker must stay the last member: the mutex,
// the queues and the service are then built before it runs and destroyed after it is joined.
JoinTicketDesk::JoinTicketDesk(TicketService service)
    : service(std::move(service)), worker([this](std::stop_token stop) { work(stop); }) {}

// Only asks for the stop; the join happens when the worker member is destroyed, right after this
// body.
JoinTicketDesk::~JoinTicketDesk() {
    worker.request_stop();
    wake.notify_all();
}

void JoinTicketDesk::redeem(std::size_t slot, std::uint64_t admission, std::string ticket) {
    {
        std::lock_guard held(lock);
        // Counts the tickets still queued, not the one being asked about. When 64 wait, the
        // refusal goes through the answer list like any other answer, so the caller has one path
        // to handle.
        if (asked.size() >= max_waiting) {
            TicketAnswer busy;
            busy.slot = slot;
            busy.admission = admission;
            busy.error = "too many join tickets wait for the online service";
            answered.push_back(std::move(busy));
            return;
        }
        asked.push_back({slot, admission, std::move(ticket)});
    }
    wake.notify_one();
}

std::vector<TicketAnswer> JoinTicketDesk::take_answers() {
    std::lock_guard held(lock);
    return std::exchange(answered, {});
}

void JoinTicketDesk::work(std::stop_token stop) {
    for (;;) {
        Asked next;
        {
            std::unique_lock held(lock);
            // Wakes for a ticket or for a stop. It gives false, and the worker leaves, only when a
            // stop was asked for and the queue is empty.
            if (!wake.wait(held, stop, [&] { return !asked.empty(); })) return;
            next = std::move(asked.front());
            asked.pop_front();
        }
        network::HttpsRequest request;
        request.method = "POST";
        request.url = service.api_base + "/api/match/ticket";
        // The Authorization header must stay last: the overwriting after the request reaches it
        // through back().
        request.headers = {"Content-Type: application/json", "Accept: application/json",
                           "Authorization: Bearer " + service.server_key};
        request.body =
            nlohmann::json{{"join_code", next.ticket}, {"server_id", service.server_id}}.dump();
        request.ca_file = service.ca_file.string();
        request.timeout = std::chrono::milliseconds(8000);
        request.max_response_bytes = max_answer_bytes;
        // With no redirects followed, the server key and the ticket are not passed on to another
        // address.
        request.max_redirects = 0;
        request.admit_loopback_http = true;
        request.user_agent = "QuarrionStandInServer/1";
        const network::HttpsResponse response = network::perform_https_request(request, stop);
        std::fill(request.body.begin(), request.body.end(), '\0');
        std::fill(request.headers.back().begin(), request.headers.back().end(), '\0');
        std::fill(next.ticket.begin(), next.ticket.end(), '\0');
        TicketAnswer answer;
        if (response.failure != network::HttpsFailure::none) {
            answer.error = "the online service did not answer on a join ticket" +
                           (response.error.empty() ? std::string() : ": " + response.error);
        } else {
            answer = read_ticket_answer(response.status, response.body);
        }
        // Set after the answer is read, because read_ticket_answer returns a fresh object that
        // would overwrite both.
        answer.slot = next.slot;
        answer.admission = next.admission;
        std::lock_guard held(lock);
        answered.push_back(std::move(answer));
    }
}

}  // namespace quarrion::stand_in
