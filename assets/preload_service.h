#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::assets {

struct PreloadServiceConfig {
    std::uint64_t max_jobs = 4096;     // at most 4,294,967,295: indices are 32-bit
    std::uint64_t max_decoding = 4;    // jobs decoding at one time
    std::uint64_t max_in_flight = 64;  // decoding, decoded and uploading together
};

struct PreloadAsset {
    std::string id;    // non-empty, unique within the batch
    std::string path;  // opaque to the service
    std::uint8_t kind = 0;
    std::uint32_t weight = 1;  // share of the progress; at least 1
    bool required = false;     // its failure fails the batch
};

struct PreloadToken {
    std::uint64_t batch = 0;
    std::uint32_t index = 0;
};

struct PreloadClaim {
    PreloadToken token;
    std::string id;
    std::string path;
    std::uint8_t kind = 0;
    std::uint32_t weight = 1;
    bool required = false;
};

enum class PreloadBatchState : std::uint8_t {
    Idle = 0,
    Running = 1,
    Complete = 2,
    Partial = 3,
    Failed = 4,
    Cancelled = 5
};

enum class PreloadCompletion : std::uint8_t {
    Accepted = 0,
    StaleBatch = 1,
    UnknownJob = 2,
    WrongState = 3
};

struct PreloadSnapshot {
    std::uint64_t batch = 0;
    PreloadBatchState state = PreloadBatchState::Idle;
    std::uint64_t jobs = 0;
    std::uint64_t queued = 0;
    std::uint64_t decoding = 0;
    std::uint64_t decoded = 0;
    std::uint64_t uploading = 0;
    std::uint64_t ready = 0;
    std::uint64_t failed = 0;
    std::uint64_t cancelled = 0;
    std::uint64_t required_failed = 0;
    std::uint64_t completed_weight = 0;  // every terminal job's weight
    std::uint64_t total_weight = 0;
    double progress = 0.0;
};

// The bookkeeping of one bounded preload batch: assets go out one by one to
// any number of decoders and then, strictly in batch order, to the one
// uploader. It does no input or output. Every operation takes the one mutex
// and calls nothing while holding it, so it is safe from any thread; tokens
// make late answers of an old batch harmless.
class PreloadService {
public:
    enum class JobState : std::uint8_t {
        Queued = 0,
        Decoding = 1,
        Decoded = 2,
        Uploading = 3,
        Ready = 4,
        Failed = 5,
        Cancelled = 6
    };

    struct Job {
        std::string id;
        std::string path;
        std::uint8_t kind = 0;
        std::uint32_t weight = 1;
        bool required = false;
        JobState state = JobState::Queued;
        std::string error;
    };

    // Throws std::invalid_argument "invalid preload service bounds": a caller's
    // error, never a run-time condition.
    explicit PreloadService(PreloadServiceConfig config);

    bool begin(std::vector<PreloadAsset> assets);
    std::optional<PreloadClaim> claim_decode();
    PreloadCompletion complete_decode(PreloadToken token, bool ok, std::string error);
    std::optional<PreloadClaim> claim_upload();
    PreloadCompletion complete_upload(PreloadToken token, bool ok, std::string error);
    void cancel();
    PreloadSnapshot snapshot() const;
    std::optional<std::string> error_for(PreloadToken token) const;
    // Without locking, for use under the lock.
    PreloadCompletion validate(PreloadToken token, JobState expected) const;
    static bool terminal(JobState state);

private:
    PreloadCompletion complete(PreloadToken token, JobState from, bool ok, JobState success,
                               std::string error, const char* fallback_error);
    PreloadClaim claim_of(std::uint32_t index) const;
    void update_batch_state();

    PreloadServiceConfig config;
    mutable std::mutex mutex;
    std::vector<Job> jobs;
    std::uint64_t batch = 0;
    PreloadBatchState state = PreloadBatchState::Idle;
};

}  // namespace quarrion::assets
