#include "assets/preload_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quarrion::assets {
namespace {

std::vector<PreloadAsset> assets(std::size_t count, bool required = false) {
    std::vector<PreloadAsset> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(
            {"id" + std::to_string(i), "png/" + std::to_string(i) + ".png", 0, 1, required});
    return out;
}

TEST(PreloadService, RefusesInvalidBounds) {
    const PreloadServiceConfig bad[] = {
        {4096, 4, 3}, {4'294'967'296ULL, 4, 64}, {0, 4, 64}, {4096, 0, 64}, {4096, 4, 0}};
    for (const auto& config : bad) {
        try {
            PreloadService service(config);
            ADD_FAILURE() << "accepted " << config.max_jobs << '/' << config.max_in_flight;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid preload service bounds");
        }
    }
    EXPECT_NO_THROW(PreloadService({4'294'967'295ULL, 4, 4}));
}

TEST(PreloadService, BeginRefusalsKeepTheRunningBatch) {
    PreloadService service({4096, 4, 64});
    ASSERT_TRUE(service.begin(assets(2)));
    EXPECT_FALSE(service.begin(assets(1)));  // running
    service.cancel();
    auto duplicate = assets(2);
    duplicate[1].id = "id0";
    auto weightless = assets(2);
    weightless[1].weight = 0;
    auto pathless = assets(1);
    pathless[0].path.clear();
    for (auto* refused : {&duplicate, &weightless, &pathless})
        EXPECT_FALSE(service.begin(*refused));
    EXPECT_FALSE(service.begin(assets(4097)));
    EXPECT_EQ(service.snapshot().batch, 1U);
    EXPECT_EQ(service.snapshot().state, PreloadBatchState::Cancelled);

    ASSERT_TRUE(service.begin({}));
    const auto empty = service.snapshot();
    EXPECT_EQ(empty.batch, 2U);
    EXPECT_EQ(empty.state, PreloadBatchState::Complete);
    EXPECT_EQ(empty.progress, 1.0);
    EXPECT_FALSE(service.claim_decode());
}

TEST(PreloadService, DecodeClaimsAreBounded) {
    PreloadService service({4096, 4, 64});
    ASSERT_TRUE(service.begin(assets(5)));
    std::vector<PreloadClaim> claims;
    for (int i = 0; i < 4; ++i) {
        auto claim = service.claim_decode();
        ASSERT_TRUE(claim);
        claims.push_back(*claim);
    }
    EXPECT_FALSE(service.claim_decode());  // a fifth with four running
    EXPECT_EQ(service.complete_decode(claims[0].token, true, {}), PreloadCompletion::Accepted);
    const auto fifth = service.claim_decode();
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->token.index, 4U);
    EXPECT_EQ(fifth->id, "id4");

    // The in-flight bound: decoded payloads waiting for upload stop decoding.
    PreloadService narrow({4096, 2, 2});
    ASSERT_TRUE(narrow.begin(assets(3)));
    const auto a = narrow.claim_decode();
    const auto b = narrow.claim_decode();
    ASSERT_TRUE(a && b);
    narrow.complete_decode(a->token, true, {});
    narrow.complete_decode(b->token, true, {});
    EXPECT_FALSE(narrow.claim_decode());
    const auto upload = narrow.claim_upload();
    ASSERT_TRUE(upload);
    narrow.complete_upload(upload->token, true, {});
    EXPECT_TRUE(narrow.claim_decode());
}

TEST(PreloadService, UploadsKeepBatchOrder) {
    PreloadService service({4096, 4, 64});
    ASSERT_TRUE(service.begin(assets(2)));
    const auto job0 = service.claim_decode();
    const auto job1 = service.claim_decode();
    ASSERT_TRUE(job0 && job1);
    ASSERT_EQ(service.complete_decode(job1->token, true, {}), PreloadCompletion::Accepted);
    EXPECT_FALSE(service.claim_upload());  // job 1 waits for job 0
    ASSERT_EQ(service.complete_decode(job0->token, false, {}), PreloadCompletion::Accepted);
    EXPECT_EQ(service.error_for(job0->token), "decode failed");
    const auto upload = service.claim_upload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->token.index, 1U);
    EXPECT_EQ(service.complete_upload(upload->token, true, {}), PreloadCompletion::Accepted);
    const auto done = service.snapshot();
    EXPECT_EQ(done.state, PreloadBatchState::Partial);
    EXPECT_EQ(done.progress, 1.0);
    EXPECT_FALSE(service.error_for(upload->token));
}

TEST(PreloadService, CompletionAnswers) {
    PreloadService service({4096, 4, 64});
    ASSERT_TRUE(service.begin(assets(1, true)));
    const auto claim = service.claim_decode();
    ASSERT_TRUE(claim);
    EXPECT_EQ(service.complete_decode({claim->token.batch, 1}, true, {}),
              PreloadCompletion::UnknownJob);
    EXPECT_EQ(service.complete_upload(claim->token, true, {}), PreloadCompletion::WrongState);
    EXPECT_EQ(service.complete_decode(claim->token, false, "bad pixels"),
              PreloadCompletion::Accepted);
    EXPECT_EQ(service.complete_decode(claim->token, true, {}), PreloadCompletion::WrongState);
    const auto failed = service.snapshot();
    EXPECT_EQ(failed.state, PreloadBatchState::Failed);
    EXPECT_EQ(failed.required_failed, 1U);

    ASSERT_TRUE(service.begin(assets(1)));
    // The old batch's token answers stale even though index 0 exists.
    EXPECT_EQ(service.complete_decode(claim->token, true, {}), PreloadCompletion::StaleBatch);
    EXPECT_FALSE(service.error_for(claim->token));
}

TEST(PreloadService, CancelKeepsFinishedJobs) {
    PreloadService service({4096, 4, 64});
    ASSERT_TRUE(service.begin(assets(3)));
    const auto first = service.claim_decode();
    ASSERT_TRUE(first);
    service.complete_decode(first->token, true, {});
    const auto upload = service.claim_upload();
    service.complete_upload(upload->token, true, {});
    ASSERT_TRUE(service.claim_decode());
    service.cancel();
    const auto s = service.snapshot();
    EXPECT_EQ(s.state, PreloadBatchState::Cancelled);
    EXPECT_EQ(s.ready, 1U);
    EXPECT_EQ(s.cancelled, 2U);
    EXPECT_EQ(s.progress, 1.0);
    service.cancel();
    EXPECT_EQ(service.snapshot().cancelled, 2U);
}

}  // namespace
}  // namespace quarrion::assets
