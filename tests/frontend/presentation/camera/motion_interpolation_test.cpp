/*
 * Checks how what is drawn moves between two simulation ticks: matrices are split into parts and
 * blended, draw lists are paired, and camera eyes and label anchors are shifted. The trackers
 * share one order of calls: each tick is fed in with its number, then the tracker is sampled with
 * a factor, where 0 is the previous tick and 1 the current one. Pairs that must not blend, such as
 * far jumps, show the current state at once. Most expected values are halfway points that can be
 * worked out by hand.
 */
#include "frontend/presentation/camera/motion_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarrion::frontend {
namespace {

using render::ViewModelDraw;
using render::WorldModelDraw;

// The transform is a pure translation, so its elements 12, 13 and 14 are x, y and z. The tests
// below read a draw's position straight from element 12.
WorldModelDraw world_draw(std::uint32_t slot, std::uint32_t key, float x, float y = 0,
                          float z = 0) {
    WorldModelDraw d;
    d.slot = slot;
    d.key = key;
    d.transform = mat_translate(x, y, z);
    return d;
}

void expect_matrix_near(const Mat4& got, const Mat4& want, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

TEST(DecomposedTransform, RoundTripsRotationScaleMirrorAndTranslation) {
    // Flips z. No rotation can express this, so the decomposition has to carry it in a scale.
    const Mat4 mirror{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    const Mat4 cases[] = {
        mat_identity,
        mat_mul(mat_rotate_x(30), mat_translate(1, 2, 3)),
        mat_mul(mat_mul(mat_scale(0.05f), mat_rotate_y(170)), mat_rotate_z(-95)),
        mat_mul(mat_rotate_z(180), mat_rotate_x(180)),  // trace below 0
        mat_mul(mat_mul(mirror, mat_rotate_y(40)), mat_translate(-5, 7, 200)),
        mat_mul(mat_rotate_x(90), mat_rotate_y(90)),
    };
    // Only the recomposed matrix is compared, so the test does not depend on how the rotation is
    // stored.
    for (const Mat4& m : cases) {
        const DecomposedTransform d = decompose_transform(m);
        ASSERT_TRUE(d.valid);
        expect_matrix_near(compose_transform(d), m);
    }
    // Case 4 is the mirrored one: its reflection must come out as a negative third scale.
    EXPECT_LT(decompose_transform(cases[4]).scale[2], 0.0f);
}

TEST(DecomposedTransform, RefusesProjectionsCollapsedAxesAndShear) {
    Mat4 projective = mat_identity;
    // Points are row vectors with the translation in elements 12 to 14, so element 3 belongs to
    // the column that feeds w and must be 0 in an affine matrix.
    projective[3] = 0.5f;
    Mat4 collapsed = mat_identity;
    // The y axis now has length zero, and no rotation can be recovered from an axis without a
    // direction.
    collapsed[5] = 0.0f;
    Mat4 sheared = mat_identity;
    sheared[4] = 0.01f;  // row 1 leans towards x
    Mat4 not_finite = mat_identity;
    not_finite[0] = NAN;
    for (const Mat4& m : {projective, collapsed, sheared, not_finite}) {
        const DecomposedTransform d = decompose_transform(m);
        EXPECT_FALSE(d.valid);
        // The translation is filled in even when the rest is refused. The NaN sits in element 0,
        // so this comparison stays meaningful for that case too.
        EXPECT_EQ(d.translation, (std::array<float, 3>{m[12], m[13], m[14]}));
    }
}

TEST(DecomposedTransform, BlendTakesTheShortWayRound) {
    // The two angles are 20 degrees apart across 180, while a plain average of the numbers would
    // give 0.
    DecomposedTransform a = decompose_transform(mat_rotate_z(170));
    DecomposedTransform b = decompose_transform(mat_rotate_z(-170));
    // Halfway between 170 and -170 the short way is 180, not 0.
    expect_matrix_near(compose_transform(blend_decomposed(a, b, 0.5f)), mat_rotate_z(180));
    // Nearly equal rotations blend linearly and stay normalised.
    a = decompose_transform(mat_rotate_x(10.0f));
    // At a hundredth of a degree apart, a spherical blend would divide by a sine close to zero.
    b = decompose_transform(mat_rotate_x(10.01f));
    expect_matrix_near(compose_transform(blend_decomposed(a, b, 0.5f)), mat_rotate_x(10.005f));
    // A non-finite factor counts as 1.
    expect_matrix_near(compose_transform(blend_decomposed(a, b, NAN)), mat_rotate_x(10.01f));
}

TEST(DrawInterpolator, MovesBeyondTheMaximumSnapAndShorterOnesBlend) {
    struct Case {
        float move;
        bool world;
        bool matched;
    };
    // Each limit, 4 for world draws and 0.75 for view models, is tried with one move just above it
    // and one just below.
    const Case cases[] = {
        {4.5f, true, false}, {3.9f, true, true}, {0.8f, false, false}, {0.7f, false, true}};
    for (const Case& c : cases) {
        std::vector<float> sampled_x;
        if (c.world) {
            DrawInterpolator<WorldModelDraw> track(4.0f);
            std::vector<WorldModelDraw> a{world_draw(1, 7, 10)}, b{world_draw(1, 7, 10 + c.move)};
            // The ticks must be consecutive, as a gap would drop the first list and nothing could
            // blend.
            track.roll(5, a);
            track.roll(6, b);
            std::vector<WorldModelDraw> out;
            track.sample(0.5, out);
            sampled_x.push_back(out[0].transform[12]);
        } else {
            DrawInterpolator<ViewModelDraw> track(0.75f);
            ViewModelDraw a, b;
            a.transform = mat_translate(10, 0, 0);
            b.transform = mat_translate(10 + c.move, 0, 0);
            track.roll(5, std::vector{a});
            track.roll(6, std::vector{b});
            std::vector<ViewModelDraw> out;
            track.sample(0.5, out);
            sampled_x.push_back(out[0].transform[12]);
        }
        // Halfway, a matched move of 3.9 shows 11.95, while a move of 4.5 is already at its end,
        // 14.5.
        const float expected = 10.0f + (c.matched ? c.move * 0.5f : c.move);
        EXPECT_NEAR(sampled_x[0], expected, 1e-4f) << "move " << c.move;
    }
}

TEST(DrawInterpolator, ATickGapDropsThePreviousListAndSoDoesAFirstTick) {
    DrawInterpolator<WorldModelDraw> track(4.0f);
    std::vector<WorldModelDraw> out;
    track.roll(10, std::vector{world_draw(1, 7, 0)});
    // Tick 11 is missing, so the draw at x = 0 is no longer the state one tick earlier and must
    // not be blended from.
    track.roll(12, std::vector{world_draw(1, 7, 2)});
    EXPECT_TRUE(track.track().previous.empty());
    for (double f : {0.0, 0.5, 0.99}) {
        track.sample(f, out);
        EXPECT_FLOAT_EQ(out[0].transform[12], 2.0f);
    }
    // Tick 13 follows 12 directly, so there is a previous list again: factor 0 shows the 2 of tick
    // 12 and not the new 3.
    track.roll(13, std::vector{world_draw(1, 7, 3)});
    track.sample(0.0, out);
    EXPECT_FLOAT_EQ(out[0].transform[12], 2.0f);
}

TEST(DrawInterpolator, UnequalRunsPairNothingAndFollowAMatchedPartOfTheirObject) {
    // Slots 5 and 6 share this key, which is what lets the parts in slot 5 follow the matched part
    // in slot 6.
    const std::uint32_t object = interpolation_key(interpolation_tag::entity, 42);
    // Slot 5 has two parts before and three after; slot 6 is matched and moved by 2.
    std::vector<WorldModelDraw> before{world_draw(5, object, 0), world_draw(5, object, 1),
                                       world_draw(6, object, 10)};
    std::vector<WorldModelDraw> after{world_draw(5, object, 2), world_draw(5, object, 3),
                                      world_draw(5, object, 4), world_draw(6, object, 12)};
    // An unkeyed draw in a run of unequal length keeps its pose.
    before.push_back(world_draw(9, 0, 50));
    before.push_back(world_draw(9, 0, 51));
    after.push_back(world_draw(9, 0, 52));
    DrawInterpolator<WorldModelDraw> track(4.0f);
    track.roll(1, before);
    track.roll(2, after);
    using Mode = DrawInterpolator<WorldModelDraw>::Mode;
    // The plan is in the order of the current list: entries 0 to 2 are slot 5, entry 3 is slot 6
    // and entry 4 the unkeyed draw.
    const auto& plan = track.plan();
    EXPECT_EQ(plan[3].mode, Mode::matched);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plan[i].mode, Mode::follow) << i;
    EXPECT_EQ(plan[4].mode, Mode::keep);
    std::vector<WorldModelDraw> out;
    track.sample(0.25, out);
    EXPECT_NEAR(out[3].transform[12], 10.5f, 1e-5f);
    // At factor 0.25 slot 6 is still 1.5 short of its current place (10.5 instead of 12). The
    // followers are held back by the same 1.5, so 2 becomes 0.5 and 4 becomes 2.5, and the object
    // stays together.
    EXPECT_NEAR(out[0].transform[12], 2.0f - 2.0f * 0.75f, 1e-5f);
    EXPECT_NEAR(out[2].transform[12], 4.0f - 2.0f * 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(out[4].transform[12], 52.0f);
}

TEST(DrawInterpolator, BlendsRotationsOpacityAndFallsBackToElementsWhenMirrorsDiffer) {
    WorldModelDraw a = world_draw(3, 1, 0), b = world_draw(3, 1, 0);
    a.transform = mat_rotate_z(0);
    b.transform = mat_rotate_z(90);
    a.opacity = 0.0f;
    b.opacity = 1.0f;
    WorldModelDraw still = world_draw(4, 1, 5);
    WorldModelDraw mirrored = world_draw(8, 1, 0);
    // Element 10 is the z scale of this unrotated matrix, so the draw is mirrored before and plain
    // after. A blend of decompositions would have to pass through a flattened shape.
    mirrored.transform[10] = -1.0f;
    WorldModelDraw plain = world_draw(8, 1, 0);
    DrawInterpolator<WorldModelDraw> track(4.0f);
    track.roll(1, std::vector{a, still, mirrored});
    track.roll(2, std::vector{b, still, plain});
    EXPECT_TRUE(track.plan()[0].blend);
    // An unchanged draw is not decomposed.
    EXPECT_FALSE(track.plan()[1].blend);
    EXPECT_FALSE(track.plan()[1].current_decomposition.valid);
    EXPECT_FALSE(track.plan()[2].blend);
    std::vector<WorldModelDraw> out;
    track.sample(0.5, out);
    expect_matrix_near(out[0].transform, mat_rotate_z(45));
    EXPECT_FLOAT_EQ(out[0].opacity, 0.5f);
    EXPECT_EQ(out[1].transform, still.transform);
    EXPECT_FLOAT_EQ(out[2].transform[10], 0.0f);  // -1 .. 1 element by element
    // Compared without a tolerance: at factor 1 the current matrix must come out exactly, free of
    // rounding from a recomposition.
    track.sample(1.0, out);
    EXPECT_EQ(out[0].transform, b.transform);
}

TEST(MotionInterpolation, PlainTracksBlendByIndexOnlyWhenTheyQualify) {
    MotionInterpolation motion;
    render::SpotShadowDraw s0{0, 0, 0, 1, 1}, s1{2, 0, 0, 3, 0};
    render::LaserBeamDraw l0, l1, l2, l3;
    l0.visible = l1.visible = 1;
    l0.direction = {1, 0, 0};
    l1.direction = {0, 1, 0};
    l1.origin = {2, 0, 0};
    l1.length = 10;
    // Opposite directions blend to a zero vector halfway: drawn as the current tick.
    l2.direction = {1, 0, 0};
    l3.direction = {-1, 0, 0};
    l3.length = 7;
    render::ZoneVolumeDraw z0, z1;
    z1.corner_b = {1, 1, 1};
    z1.alpha = 1;
    motion.roll(1, {}, {}, std::vector{l0, l2}, std::vector{s0}, std::vector{z0});
    motion.roll(2, {}, {}, std::vector{l1, l3}, std::vector{s1}, std::vector{z1});
    motion.sample(0.5);
    EXPECT_FLOAT_EQ(motion.spot_shadows()[0].x, 1.0f);
    EXPECT_FLOAT_EQ(motion.spot_shadows()[0].size, 2.0f);
    // Halfway between the x and y directions lies (0.5, 0.5, 0), which is normalised to about
    // 0.707 in each.
    EXPECT_NEAR(motion.lasers()[0].direction[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(motion.lasers()[0].origin[0], 1.0f);
    EXPECT_FLOAT_EQ(motion.lasers()[1].length, 7.0f);
    EXPECT_FLOAT_EQ(motion.lasers()[1].direction[0], -1.0f);
    EXPECT_FLOAT_EQ(motion.zones()[0].alpha, 0.5f);

    // Lists of different lengths are not blended at all.
    motion.roll(3, {}, {}, {}, std::vector{s0, s1}, {});
    motion.sample(0.5);
    EXPECT_FLOAT_EQ(motion.spot_shadows()[0].x, 0.0f);
    motion.reset();
    motion.sample(0.5);
    EXPECT_TRUE(motion.spot_shadows().empty());
}

TEST(CameraEyeInterpolator, BlendsOneTickAndShowsAJumpAtOnce) {
    CameraEyeInterpolator eye;
    eye.update(1, {10, 10, 10});
    eye.update(2, {12, 10, 10});
    EXPECT_DOUBLE_EQ(eye.sample(0.5).x, 11.0);
    // A NaN factor counts as 1, and a negative one is clamped to 0.
    EXPECT_DOUBLE_EQ(eye.sample(NAN).x, 12.0);
    EXPECT_DOUBLE_EQ(eye.sample(-3).x, 10.0);
    eye.update(3, {16.5, 10, 10});  // 4.5 cells from the previous eye
    // Even factor 0 shows the new eye, so no frame is drawn on the way between the two places.
    for (double f : {0.0, 0.5})
        EXPECT_DOUBLE_EQ(eye.sample(f).x, 16.5);
}

WorldAnchorTrack::View view_along_minus_x() {
    WorldAnchorTrack::View view;
    view.eye = {100, 100, 100};
    // With 600 pixels of height, 90 degrees gives a focal length of 300 / tan(45) = 300 pixels,
    // which the expected shifts below build on.
    view.vertical_fov = 90;
    view.width = 800;
    view.height = 600;
    return view;
}

TEST(WorldAnchorTrack, ProjectsInFrontAndShiftsWithObjectAndEye) {
    WorldAnchorTrack track;
    const auto view = view_along_minus_x();
    // The point lies 10 cells straight ahead, so it lands in the middle of the 800 by 600 view.
    const auto centre = WorldAnchorTrack::project({90, 100, 100}, view, {});
    ASSERT_TRUE(centre.valid);
    EXPECT_DOUBLE_EQ(centre.x, 400.0);
    EXPECT_DOUBLE_EQ(centre.y, 300.0);

    track.roll(1);
    // Indices start at 1, which leaves 0 free to mean no anchor.
    ASSERT_EQ(track.add({{90, 100, 100}, 7, view}), 1);
    track.roll(2);
    // The object moved 2 cells to the camera's right (-y is right at yaw 0).
    const std::uint16_t index = track.add({{90, 98, 100}, 7, view});
    ASSERT_EQ(index, 1);
    // The label was laid out for y = 98, which is 2 cells right at depth 10, or x = 460. Halfway
    // the object is at y = 99, or x = 430, hence a shift of -30.
    const auto halfway = track.shift(index, 0.5, {});
    EXPECT_NEAR(halfway.dx, -30.0, 1e-9);  // 1 cell at depth 10, 300 px per unit
    EXPECT_DOUBLE_EQ(halfway.dy, 0.0);
    // The eye offset alone shifts a label at factor 1.
    const auto eye_only = track.shift(index, 1.0, {0, -1, 0});
    EXPECT_NEAR(eye_only.dx, -30.0, 1e-9);  // the eye moved right: the label moves left
}

TEST(WorldAnchorTrack, NoShiftForIndexZeroBeyondTheListOrBehindTheCamera) {
    WorldAnchorTrack track;
    const auto view = view_along_minus_x();
    track.roll(1);
    track.add({{110, 100, 100}, 1, view});  // behind the eye
    // The eye offset of one cell would shift a valid anchor, so a zero here shows that the index
    // or the position was refused.
    EXPECT_EQ(track.shift(0, 0.5, {0, 1, 0}).dx, 0.0);
    EXPECT_EQ(track.shift(2, 0.5, {0, 1, 0}).dx, 0.0);
    EXPECT_EQ(track.shift(1, 0.5, {0, 1, 0}).dx, 0.0);
    EXPECT_EQ(track.shift(1, NAN, {0, 1, 0}).dx, 0.0);
}

TEST(WorldAnchorTrack, HoldsAtMostTheLimitPerTickAndRestartsOnARepeatedTick) {
    WorldAnchorTrack track;
    track.roll(4);
    for (std::size_t i = 0; i < WorldAnchorTrack::max_anchors; ++i)
        ASSERT_EQ(track.add({}), i + 1);
    EXPECT_EQ(track.add({}), 0);
    // Rolling the same tick again starts its list afresh, so a full list does not block the
    // anchors added next.
    track.roll(4);
    EXPECT_TRUE(track.current().empty());
}

}  // namespace
}  // namespace quarrion::frontend
