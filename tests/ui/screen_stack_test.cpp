/*
 * Checks the commands that change a stack of screens, with the depth limit and the screen id 0 as
 * the main reasons for refusal. The first test runs single commands through apply_to on an array
 * of its own, which leaves the stack's screens out of it. The second uses apply with a batch,
 * where one refused command must undo the whole batch.
 */
#include "ui/screen_stack.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::ui {
namespace {

struct CommandCase {
    const char* name;
    std::uint64_t depth;
    std::vector<ScreenId> before;
    ScreenCommand command;
    bool applied;
    std::vector<ScreenId> after;
};

TEST(ScreenStack, CommandsApplyOrLeaveTheArrayAsItWas) {
    // Replace on an empty array adds a screen, so it needs a depth of at least 1, as reset does.
    // The last row builds a command by hand with a kind that the four factories do not produce.
    const std::vector<CommandCase> cases = {
        {"push", 3, {1}, ScreenCommand::push(2), true, {1, 2}},
        {"push at depth", 2, {1, 2}, ScreenCommand::push(3), false, {1, 2}},
        {"push of no screen", 3, {1}, ScreenCommand::push(0), false, {1}},
        {"pop", 3, {1, 2}, ScreenCommand::pop(), true, {1}},
        {"pop of the last", 3, {1}, ScreenCommand::pop(), true, {}},
        {"pop of nothing", 3, {}, ScreenCommand::pop(), false, {}},
        {"replace", 3, {1, 2}, ScreenCommand::replace(5), true, {1, 5}},
        {"replace on empty", 3, {}, ScreenCommand::replace(5), true, {5}},
        {"replace at depth 0", 0, {}, ScreenCommand::replace(5), false, {}},
        {"replace with no screen", 3, {1}, ScreenCommand::replace(0), false, {1}},
        {"reset", 3, {1, 2, 3}, ScreenCommand::reset(7), true, {7}},
        {"reset at depth 0", 0, {}, ScreenCommand::reset(7), false, {}},
        {"reset to no screen", 3, {1}, ScreenCommand::reset(0), false, {1}},
        {"unknown kind", 3, {1}, ScreenCommand{4, 2}, false, {1}},
    };
    for (const CommandCase& c : cases) {
        const ScreenStack stack(c.depth);
        std::vector<ScreenId> screens = c.before;
        EXPECT_EQ(stack.apply_to(screens, c.command), c.applied) << c.name;
        EXPECT_EQ(screens, c.after) << c.name;
        // The stack only lends its depth to apply_to.
        EXPECT_TRUE(stack.empty()) << c.name << ": the stack's own array changed";
    }
}

TEST(ScreenStack, BatchIsAllOrNothing) {
    ScreenStack stack(4);
    ASSERT_TRUE(stack.apply(ScreenCommand::reset(1)));
    // The two pushes fit the depth of 4 and would succeed alone; the third names no screen, so
    // neither may remain.
    const std::vector<ScreenCommand> refused = {ScreenCommand::push(2), ScreenCommand::push(3),
                                                ScreenCommand::push(0)};
    EXPECT_FALSE(stack.apply(refused));
    EXPECT_EQ(std::vector<ScreenId>(stack.screens().begin(), stack.screens().end()),
              std::vector<ScreenId>{1});

    // Commands build on each other: 1, 2, then 1, 2, 3, and the replace swaps the top for 4.
    const std::vector<ScreenCommand> accepted = {ScreenCommand::push(2), ScreenCommand::push(3),
                                                 ScreenCommand::replace(4)};
    EXPECT_TRUE(stack.apply(accepted));
    EXPECT_EQ(std::vector<ScreenId>(stack.screens().begin(), stack.screens().end()),
              (std::vector<ScreenId>{1, 2, 4}));
    EXPECT_EQ(stack.top(), 4u);
    // An empty batch counts as applied and changes nothing.
    EXPECT_TRUE(stack.apply(std::span<const ScreenCommand>{}));
    EXPECT_EQ(stack.size(), 3u);
}

}  // namespace
}  // namespace quarrion::ui
