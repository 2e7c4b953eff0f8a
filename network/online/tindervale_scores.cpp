/*
 * Queries an online score service and turns its JSON answers into bounded records. A fetch builds
 * a form, sends it through post_form and hands the body to the matching parser. Failures travel as
 * text in the result's error, not as exceptions from the JSON library, and a single bad row
 * discards the whole board. Finding an account by name has no request of its own: it fetches a
 * leaderboard and searches its rows.
 */
#include "network/online/tindervale_scores.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "core/json_nesting.h"
#include "network/online/https_request.h"

namespace quarrion::network {

namespace {

// Lies below 2^53 (9,007,199,254,740,992), so every whole number within the bound is exact in a
// double.
constexpr double score_bound = 9'000'000'000'000'000.0;
constexpr std::size_t max_stats = 8192;
// Includes the player's own id, so at most 511 ids come from the caller's friend list.
constexpr std::size_t max_friends = 512;
// Counts bytes, not characters: 32 characters of three UTF-8 bytes each already fill it.
constexpr std::size_t max_name_bytes = 96;

// A non-empty error means failure. Both members are empty when the service answers 200 with no
// body; the parsers refuse that case.
struct FormAnswer {
    std::string body;
    std::string error;
};

FormAnswer post_form(const TindervaleScoreServiceConfig& config, const std::string& url,
                     std::string form) {
    // Refused before any request is made. The timeout is signed, so negative values have to be
    // caught here along with zero.
    if (!https_or_loopback_address(url) || config.timeout_ms <= 0 || config.max_response_bytes == 0)
        return {{}, "invalid Tindervale score-service configuration"};
    HttpsRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.body = std::move(form);
    request.connect_timeout = std::chrono::milliseconds(config.timeout_ms);
    request.timeout = std::chrono::milliseconds(config.timeout_ms);
    request.max_response_bytes = config.max_response_bytes;
    request.max_redirects = 2;
    request.ca_file = config.ca_file;
    request.admit_loopback_http = true;  // a stand-in of the service on this computer
    HttpsResponse response = perform_https_request(request, {});
    switch (response.failure) {
        case HttpsFailure::none:
            break;
        case HttpsFailure::library:
            return {{}, "curl global initialization failed"};
        case HttpsFailure::handle:
            return {{}, "cannot create Tindervale score request"};
        case HttpsFailure::too_large:
            return {{}, "Tindervale score response exceeded its size limit"};
        case HttpsFailure::cancelled:
        case HttpsFailure::transfer:
            return {{}, "Tindervale score request failed: " + response.error};
    }
    // Success is exactly 200: another 2xx status is reported as an error too, with its number in
    // the text.
    if (response.status != 200)
        return {{}, "Tindervale score service returned HTTP " + std::to_string(response.status)};
    return {std::move(response.body), {}};
}

// Accepts exactly two JSON numbers, integers or fractions, and reads both as doubles. A longer or
// shorter array, or one number out of range, rejects the pair as a whole.
std::optional<TindervaleScoreValue> score_pair(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    const double primary = value[0].get<double>();
    const double secondary = value[1].get<double>();
    for (const double number : {primary, secondary})
        if (!std::isfinite(number) || number < -score_bound || number > score_bound)
            return std::nullopt;
    return TindervaleScoreValue{primary, secondary};
}

// Reads an object that maps decimal stat ids to score pairs. Entries are added as they are read,
// so stats may be partly filled when this returns false; callers then discard the record that
// holds it.
bool parse_stats(const nlohmann::json& value, TindervaleStats& stats) {
    if (!value.is_object() || value.size() > max_stats) return false;
    for (const auto& [key, member] : value.items()) {
        // strtoull sets errno on overflow but never clears it, so an earlier error would otherwise
        // be taken for this key's.
        errno = 0;
        char* end = nullptr;
        const unsigned long long number = std::strtoull(key.c_str(), &end, 10);
        // The end test demands that the whole key was consumed: "12a" stops at the "a" and is
        // refused. The upper bound keeps the cast to 32 bits below exact: 4294967295 passes,
        // 4294967296 does not.
        if (errno != 0 || key.empty() || end != key.c_str() + key.size() ||
            number >= 4'294'967'296ULL)
            return false;
        const std::optional<TindervaleScoreValue> pair = score_pair(member);
        if (!pair) return false;
        // Two spellings of one number, such as "07" and "7", give the same id; emplace keeps the
        // first one met.
        stats.emplace(static_cast<std::uint32_t>(number), *pair);
    }
    return true;
}

// Changes only A to Z and ignores the locale, so the bytes of multi-byte UTF-8 characters stay as
// they are.
std::string lowercase_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The JSON parser stores non-negative integers as unsigned; the second test admits a signed one
// that is not negative. Fractions are refused, even 5.0, so the later 64-bit reads lose nothing.
bool plain_unsigned(const nlohmann::json& value) {
    return value.is_number_unsigned() ||
           (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

}  // namespace

// The type is the index into the table. In each row the first number is the sort id and the list
// holds the stat ids: type 8 gives sort id 199 with stats 69 to 72. Types from 10 up give nothing.
std::optional<TindervaleLeaderboardPreset> tindervale_leaderboard_preset(std::uint8_t type) {
    static const std::array<TindervaleLeaderboardPreset, 10> presets = {{
        {201, {1, 220, 1, 159, 160}},
        {192, {3, 4, 1, 202, 203, 11}},
        {193, {13, 204, 205, 206}},
        {194, {20, 21, 22, 23, 208}},
        {195, {26, 28, 209, 210, 211, 212}},
        {196, {38, 39, 40, 213, 214, 215}},
        {197, {49, 50, 52, 216, 217, 218}},
        {198, {59, 60, 61, 62}},
        {199, {69, 70, 71, 72}},
        {200, {76, 77, 219, 80, 81, 82}},
    }};
    if (type >= presets.size()) return std::nullopt;
    return presets[type];
}

// An empty string means an unknown type or zero rows. Type 8 with 512 rows in the global scope
// gives "sortid=199&noof_stats=4&statid=69&statid=70&statid=71&statid=72&noof_results=512". Only
// decimal numbers are inserted, so nothing needs URL escaping.
std::string build_tindervale_leaderboard_form(std::uint8_t type, TindervaleLeaderboardScope scope,
                                              std::uint64_t account_id, std::uint64_t row_count,
                                              std::span<const std::uint64_t> friends) {
    const std::optional<TindervaleLeaderboardPreset> preset = tindervale_leaderboard_preset(type);
    if (!preset || row_count == 0) return {};
    std::string form = "sortid=" + std::to_string(preset->sort_id) +
                       "&noof_stats=" + std::to_string(preset->stat_ids.size());
    for (const std::uint32_t stat : preset->stat_ids)
        form += "&statid=" + std::to_string(stat);
    form += "&noof_results=" + std::to_string(row_count);
    // With account id 0 the local scope sends the same form as the global one.
    if (scope == TindervaleLeaderboardScope::local && account_id != 0)
        form += "&steamid=" + std::to_string(account_id);
    if (scope == TindervaleLeaderboardScope::friends) {
        std::vector<std::uint64_t> listed;
        std::unordered_set<std::uint64_t> seen;
        for (const std::uint64_t id : friends) {
            // Leaves one place for the player, who is added after the loop. Zeros and repeats are
            // skipped without using up a place.
            if (listed.size() >= max_friends - 1) break;
            if (id == 0 || !seen.insert(id).second) continue;
            listed.push_back(id);
        }
        // The player may already stand among the friends; seen holds just the ids that were
        // listed, so the player is neither repeated nor lost when the loop stopped early.
        if (account_id != 0 && !seen.contains(account_id)) listed.push_back(account_id);
        // Counted after filtering, so the number matches the friend fields that follow.
        form += "&noof_friends=" + std::to_string(listed.size());
        for (const std::uint64_t id : listed)
            form += "&friend=" + std::to_string(id);
    }
    return form;
}

// Each row is an array: account id, name, [primary, secondary], stats object, rank. Further
// elements are ignored. The result holds either accepted rows or an error, never both; an empty
// leaderboard array is a success with no rows.
TindervaleLeaderboardResult parse_tindervale_leaderboard(std::string_view body,
                                                         std::uint64_t row_limit) {
    TindervaleLeaderboardResult result;
    if (body.empty() || row_limit == 0) {
        result.error = "Tindervale leaderboard response is empty";
        return result;
    }
    // Works on the raw text, so a refused body is never built into a document.
    if (const auto fault = core::json_nesting_fault(body)) {
        result.error = "invalid Tindervale leaderboard JSON: " + *fault;
        return result;
    }
    nlohmann::json document;
    try {
        // The flags ask for exceptions and refuse comments in the JSON; syntax faults therefore
        // arrive in the catch below.
        document = nlohmann::json::parse(body, nullptr, true, false);
    } catch (const nlohmann::json::exception& failure) {
        result.error = "invalid Tindervale leaderboard JSON: " + std::string(failure.what());
        return result;
    }
    const auto rows = document.is_object() ? document.find("leaderboard") : document.end();
    // The order of the tests matters: rows is dereferenced only once it is known not to be the end
    // iterator.
    if (!document.is_object() || rows == document.end() || !rows->is_array()) {
        result.error = "Tindervale leaderboard response is missing leaderboard rows";
        return result;
    }
    // Reserves no more than the limit, the rows present or 1,048,576, whichever is least. This
    // caps only the up-front allocation, not the number of rows read.
    result.rows.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(row_limit, std::min<std::uint64_t>(rows->size(), 1u << 20))));
    for (const nlohmann::json& row : *rows) {
        // Rows past the limit are not examined, so a malformed one there does not fail the board.
        if (result.rows.size() >= row_limit) break;
        // Types are settled first, so the typed reads below cannot throw a type error.
        if (!row.is_array() || row.size() < 5 || !plain_unsigned(row[0]) || !row[1].is_string() ||
            !plain_unsigned(row[4])) {
            result.rows.clear();
            result.error = "Tindervale leaderboard contains a malformed row";
            return result;
        }
        TindervaleLeaderboardRecord record;
        record.account_id = row[0].get<std::uint64_t>();
        record.name = row[1].get<std::string>();
        const std::optional<TindervaleScoreValue> score =
            row[2].is_array() && row[2].size() == 2 ? score_pair(row[2]) : std::nullopt;
        const std::uint64_t rank = row[4].get<std::uint64_t>();
        // parse_stats stands last so that the stats are walked only for a row whose other values
        // passed. The rank bound protects the narrowing to 32 bits below.
        if (record.account_id == 0 || record.name.empty() || record.name.size() > max_name_bytes ||
            !score || rank > 4'294'967'295ULL || !parse_stats(row[3], record.stats)) {
            result.rows.clear();
            result.error = "Tindervale leaderboard contains an invalid row value";
            return result;
        }
        record.score = *score;
        record.rank = static_cast<std::uint32_t>(rank);
        result.rows.push_back(std::move(record));
    }
    return result;
}

// max_rows is used twice: it is asked of the service and then enforced on the answer. Zero gives
// an empty form and thus an error without a request.
TindervaleLeaderboardResult fetch_tindervale_leaderboard(const TindervaleScoreServiceConfig& config,
                                                         std::uint8_t type,
                                                         TindervaleLeaderboardScope scope,
                                                         std::uint64_t account_id,
                                                         std::span<const std::uint64_t> friends) {
    TindervaleLeaderboardResult result;
    std::string form =
        build_tindervale_leaderboard_form(type, scope, account_id, config.max_rows, friends);
    if (form.empty()) {
        result.error = "invalid Tindervale leaderboard request";
        return result;
    }
    FormAnswer answer = post_form(config, config.leaderboard_url, std::move(form));
    if (!answer.error.empty()) {
        result.error = std::move(answer.error);
        return result;
    }
    return parse_tindervale_leaderboard(answer.body, config.max_rows);
}

// Searches only the rows fetched for type 0 in the global scope, so a player outside them is not
// found. Letter case is ignored for ASCII letters. An empty result always comes with an error
// text.
std::optional<std::uint64_t> resolve_tindervale_account_id(
    const TindervaleScoreServiceConfig& config, std::string_view name, std::string& error) {
    error.clear();
    if (name.empty()) {
        error = "player name is empty";
        return std::nullopt;
    }
    TindervaleLeaderboardResult board =
        fetch_tindervale_leaderboard(config, 0, TindervaleLeaderboardScope::global, 0, {});
    if (!board.error.empty()) {
        error = std::move(board.error);
        return std::nullopt;
    }
    const std::string wanted = lowercase_ascii(name);
    std::optional<std::uint64_t> found;
    for (const TindervaleLeaderboardRecord& row : board.rows) {
        if (lowercase_ascii(row.name) != wanted) continue;
        // Repeated rows of one account are accepted. "Ann" with id 5 and "ANN" with id 9 are
        // ambiguous, and neither is chosen.
        if (found && *found != row.account_id) {
            error = "Tindervale player name is ambiguous";
            return std::nullopt;
        }
        found = row.account_id;
    }
    if (!found) error = "Tindervale player profile was not found";
    return found;
}

// Has three outcomes: a profile, an error, or neither when the object has no "profile" member.
TindervaleProfileResult parse_tindervale_profile(std::string_view body) {
    TindervaleProfileResult result;
    if (body.empty()) {
        result.error = "Tindervale profile response is empty";
        return result;
    }
    if (const auto fault = core::json_nesting_fault(body)) {
        result.error = "invalid Tindervale profile JSON: " + *fault;
        return result;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(body, nullptr, true, false);
    } catch (const nlohmann::json::exception& failure) {
        result.error = "invalid Tindervale profile JSON: " + std::string(failure.what());
        return result;
    }
    if (!document.is_object()) {
        result.error = "Tindervale profile response must be an object";
        return result;
    }
    const auto profile = document.find("profile");
    if (profile == document.end()) return result;
    if (!profile->is_object()) {
        result.error = "Tindervale profile member must be an object";
        return result;
    }
    const auto name = profile->find("name");
    // Presence is checked here because operator[] below would insert a null for a missing key.
    if (name == profile->end() || !name->is_string() || !profile->contains("total") ||
        !profile->contains("stats")) {
        result.error = "Tindervale profile is missing required fields";
        return result;
    }
    TindervaleProfileRecord record;
    record.name = name->get<std::string>();
    const std::optional<TindervaleScoreValue> total = score_pair((*profile)["total"]);
    if (!total || record.name.empty() || record.name.size() > max_name_bytes ||
        !parse_stats((*profile)["stats"], record.stats)) {
        result.error = "Tindervale profile contains an invalid field";
        return result;
    }
    record.total = *total;
    result.profile = std::move(record);
    return result;
}

// Id 0 stands for a missing account and is refused before any request.
TindervaleProfileResult fetch_tindervale_profile(const TindervaleScoreServiceConfig& config,
                                                 std::uint64_t account_id) {
    TindervaleProfileResult result;
    if (account_id == 0) {
        result.error = "Tindervale profile account ID is missing";
        return result;
    }
    FormAnswer answer =
        post_form(config, config.profile_url, "steamid=" + std::to_string(account_id));
    if (!answer.error.empty()) {
        result.error = std::move(answer.error);
        return result;
    }
    return parse_tindervale_profile(answer.body);
}

}  // namespace quarrion::network
