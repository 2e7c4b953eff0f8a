#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The only road from the retail download to the network: two synchronous
// callables that another HTTP stack can fill in place of libcurl.
namespace quarrion::assets {

struct TransferResult {
    std::int64_t status = 0;  // last HTTP response code; 0 when none arrived
    bool cancelled = false;   // the progress callable asked to stop (ranged fetch only)
    std::string error;        // transport failure; empty when the exchange itself worked
};

// Receives each chunk with the response code current at its arrival; false
// stops the transfer.
using TransferSink =
    std::function<bool(std::int64_t status, const char* bytes, std::uint64_t count)>;
// (bytes so far in this transfer, bytes expected in this transfer); false
// stops the transfer as a cancel.
using TransferProgress = std::function<bool(std::uint64_t now, std::uint64_t total)>;

struct RetailTransport {
    // GETs the url into body, refusing bodies of more than cap bytes.
    std::function<TransferResult(const std::string& url, std::uint64_t cap, std::string& body)>
        fetch_text;
    // GETs the url from offset on (an open-ended range when offset > 0).
    std::function<TransferResult(const std::string& url, std::uint64_t offset,
                                 const TransferSink& sink, const TransferProgress& progress)>
        fetch_range;
};

// The production transport over libcurl. Each call makes and frees its own
// request, so fetches may run on several threads at once.
RetailTransport curl_retail_transport(std::chrono::milliseconds connect_timeout);

}  // namespace quarrion::assets
