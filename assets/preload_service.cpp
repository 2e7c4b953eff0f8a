/*
 * Moves a batch of assets through queue, decode and upload by changing job states only. A caller
 * loads the batch with begin; workers then take jobs through claim_decode and claim_upload and
 * report back with the token they were given. Both kinds of report end in complete, which checks
 * the token, moves the job on and lets update_batch_state settle the batch once no job is
 * unfinished. The helpers validate, claim_of and update_batch_state read shared state without
 * locking, so their callers here already hold the mutex, which is not recursive.
 */
#include "assets/preload_service.h"

#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quarrion::assets {

// Decoding jobs count as in flight too, so an in-flight limit below the decoding limit would make
// the latter unreachable. The job limit keeps each index within the 32 bits of a token.
PreloadService::PreloadService(PreloadServiceConfig bounds) : config(bounds) {
    if (config.max_jobs == 0 || config.max_decoding == 0 || config.max_in_flight == 0 ||
        config.max_jobs > std::numeric_limits<std::uint32_t>::max() ||
        config.max_in_flight < config.max_decoding)
        throw std::invalid_argument("invalid preload service bounds");
}

bool PreloadService::terminal(JobState s) {
    return s == JobState::Ready || s == JobState::Failed || s == JobState::Cancelled;
}

// Refuses a batch while another is running. All checks come before the first change, so a refused
// call leaves the previous batch, its jobs and its tokens as they were.
bool PreloadService::begin(std::vector<PreloadAsset> assets) {
    std::lock_guard lock(mutex);
    if (state == PreloadBatchState::Running || assets.size() > config.max_jobs) return false;
    // The views point into the strings of assets, so the set must not be used once the ids have
    // been moved into jobs below.
    std::set<std::string_view> ids;
    std::uint64_t total = 0;
    for (const PreloadAsset& asset : assets) {
        if (asset.id.empty() || asset.path.empty() || asset.weight == 0) return false;
        if (!ids.insert(asset.id).second) return false;
        // Tested before adding because unsigned addition would wrap silently; snapshot later sums
        // the same weights without a check.
        if (total > std::numeric_limits<std::uint64_t>::max() - asset.weight) return false;
        total += asset.weight;
    }
    // With a new number, a token of an earlier batch is answered StaleBatch even when its index
    // also exists in this one.
    ++batch;
    jobs.clear();
    jobs.reserve(assets.size());
    for (PreloadAsset& asset : assets)
        jobs.push_back({std::move(asset.id),
                        std::move(asset.path),
                        asset.kind,
                        asset.weight,
                        asset.required,
                        JobState::Queued,
                        {}});
    // An empty batch must be settled here: no completion will ever arrive to do it.
    state = jobs.empty() ? PreloadBatchState::Complete : PreloadBatchState::Running;
    return true;
}

// Copies the id and path, so a claim stays usable by its worker after begin has cleared the jobs.
PreloadClaim PreloadService::claim_of(std::uint32_t index) const {
    const Job& job = jobs[index];
    return {{batch, index}, job.id, job.path, job.kind, job.weight, job.required};
}

// An empty answer may mean that no batch is running, that a limit is reached or that nothing is
// queued.
std::optional<PreloadClaim> PreloadService::claim_decode() {
    std::lock_guard lock(mutex);
    if (state != PreloadBatchState::Running) return std::nullopt;
    std::uint64_t decoding = 0;
    std::uint64_t in_flight = 0;
    for (const Job& job : jobs) {
        if (job.state == JobState::Decoding) ++decoding;
        // Decoded jobs still waiting for upload count as well, so a slow uploader holds the
        // decoders back. With the default limits, 3 decoding and 61 decoded jobs make 64 in
        // flight, and no fourth decode starts.
        if (job.state == JobState::Decoding || job.state == JobState::Decoded ||
            job.state == JobState::Uploading)
            ++in_flight;
    }
    if (decoding >= config.max_decoding || in_flight >= config.max_in_flight) return std::nullopt;
    // Taking the lowest queued index first matters for uploads: the first unfinished job is never
    // left queued while later ones fill the in-flight limit, which would block both stages.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].state != JobState::Queued) continue;
        jobs[i].state = JobState::Decoding;
        return claim_of(static_cast<std::uint32_t>(i));
    }
    return std::nullopt;
}

std::optional<PreloadClaim> PreloadService::claim_upload() {
    std::lock_guard lock(mutex);
    if (state != PreloadBatchState::Running) return std::nullopt;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Finished jobs are passed over, so a failed decode does not block those behind it. With
        // Failed, Decoded, Decoded, job 1 is handed out; while it is Uploading, the next call
        // returns nothing, which keeps uploads to one at a time.
        if (terminal(jobs[i].state)) continue;
        // The first unfinished job decides alone: uploads keep batch order.
        if (jobs[i].state != JobState::Decoded) return std::nullopt;
        jobs[i].state = JobState::Uploading;
        return claim_of(static_cast<std::uint32_t>(i));
    }
    return std::nullopt;
}

// The batch is compared first because an index has meaning only within its batch, and the range is
// checked before the job is read. Before the first begin, a default token matches batch 0 but is
// an UnknownJob.
PreloadCompletion PreloadService::validate(PreloadToken token, JobState expected) const {
    if (token.batch != batch) return PreloadCompletion::StaleBatch;
    if (token.index >= jobs.size()) return PreloadCompletion::UnknownJob;
    if (jobs[token.index].state != expected) return PreloadCompletion::WrongState;
    return PreloadCompletion::Accepted;
}

// The job must still be in the state from, so a second report for the same token gets WrongState
// and changes nothing.
PreloadCompletion PreloadService::complete(PreloadToken token, JobState from, bool ok,
                                           JobState success, std::string error,
                                           const char* fallback_error) {
    std::lock_guard lock(mutex);
    const PreloadCompletion answer = validate(token, from);
    if (answer != PreloadCompletion::Accepted) return answer;
    Job& job = jobs[token.index];
    if (ok) {
        job.state = success;
        job.error.clear();
    } else {
        job.state = JobState::Failed;
        // error_for treats an empty text as no error, so a failed job needs a non-empty one.
        job.error = error.empty() ? fallback_error : std::move(error);
    }
    update_batch_state();
    return PreloadCompletion::Accepted;
}

PreloadCompletion PreloadService::complete_decode(PreloadToken token, bool ok, std::string error) {
    return complete(token, JobState::Decoding, ok, JobState::Decoded, std::move(error),
                    "decode failed");
}

PreloadCompletion PreloadService::complete_upload(PreloadToken token, bool ok, std::string error) {
    return complete(token, JobState::Uploading, ok, JobState::Ready, std::move(error),
                    "upload failed");
}

// Returns at the first unfinished job, so a required failure does not end the batch early. Ready
// plus an optional Failed gives Partial; if the failed job was required, the result is Failed.
void PreloadService::update_batch_state() {
    if (state != PreloadBatchState::Running) return;
    bool any_failed = false;
    bool required_failed = false;
    for (const Job& job : jobs) {
        if (!terminal(job.state)) return;
        if (job.state == JobState::Failed) {
            any_failed = true;
            required_failed = required_failed || job.required;
        }
    }
    state = required_failed ? PreloadBatchState::Failed
            : any_failed    ? PreloadBatchState::Partial
                            : PreloadBatchState::Complete;
}

// Ready and Failed jobs keep their state and error. The batch number stays the same, so a worker
// reporting afterwards gets WrongState rather than StaleBatch.
void PreloadService::cancel() {
    std::lock_guard lock(mutex);
    if (state != PreloadBatchState::Running) return;
    for (Job& job : jobs) {
        if (terminal(job.state)) continue;
        job.state = JobState::Cancelled;
        job.error.clear();
    }
    state = PreloadBatchState::Cancelled;
}

PreloadSnapshot PreloadService::snapshot() const {
    std::lock_guard lock(mutex);
    PreloadSnapshot s;
    s.batch = batch;
    s.state = state;
    s.jobs = jobs.size();
    for (const Job& job : jobs) {
        s.total_weight += job.weight;
        // Failed and cancelled jobs count as done, so progress measures work settled, not success.
        // With weights 1 and 3 and only the first one failed, it is 0.25.
        if (terminal(job.state)) s.completed_weight += job.weight;
        switch (job.state) {
            case JobState::Queued:
                ++s.queued;
                break;
            case JobState::Decoding:
                ++s.decoding;
                break;
            case JobState::Decoded:
                ++s.decoded;
                break;
            case JobState::Uploading:
                ++s.uploading;
                break;
            case JobState::Ready:
                ++s.ready;
                break;
            case JobState::Failed:
                ++s.failed;
                if (job.required) ++s.required_failed;
                break;
            case JobState::Cancelled:
                ++s.cancelled;
                break;
        }
    }
    // begin refuses zero weights, so a zero total means there are no jobs: 0.0 before any batch,
    // 1.0 after an empty one.
    if (s.total_weight == 0) {
        s.progress = state == PreloadBatchState::Complete ? 1.0 : 0.0;
    } else {
        s.progress = static_cast<double>(s.completed_weight) / static_cast<double>(s.total_weight);
    }
    return s;
}

// Returns a copy, made under the lock, so the text outlives a later begin.
std::optional<std::string> PreloadService::error_for(PreloadToken token) const {
    std::lock_guard lock(mutex);
    if (token.batch != batch || token.index >= jobs.size() || jobs[token.index].error.empty())
        return std::nullopt;
    return jobs[token.index].error;
}

}  // namespace quarrion::assets
