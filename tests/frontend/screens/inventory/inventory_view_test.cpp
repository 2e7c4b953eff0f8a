// The document-based inventory screen on the recording renderer, with the
// shipped document and sheet, the fixture fonts and the catalogue's own
// models in a temporary folder.
#include "frontend/screens/inventory/inventory_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "render/decoded_ui_texture.h"
#include "render/ui_renderer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::ScopedEnv;
using quarrion::testing::TempDir;

// Fonts of the host system stand in for the game's own. Where this folder or one of its files is
// missing, fs::copy_file throws in SetUp and the fixture's tests fail before they make a view.
constexpr std::string_view dejavu = "/usr/share/fonts/truetype/dejavu/";

// Builds a whole asset tree in a temporary folder, so a test may damage or add files without
// touching the source tree. Views are locals of the tests, made after SetUp has copied the files,
// and are destroyed before the renderer that was handed to them.
class InventoryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pairs of the path the screen asks for and the DejaVu file that is put there under that
        // name.
        const std::pair<std::string_view, std::string_view> fonts[] = {
            {"fonts/D750-Sans-Medium.ttf", "DejaVuSans.ttf"},
            {"fonts/Edo.ttf", "DejaVuSansCondensed.ttf"},
            {"fonts/Harrow.ttf", "DejaVuSans-Bold.ttf"}};
        for (const auto& [asset, file] : fonts) {
            fs::create_directories((root / asset).parent_path());
            fs::copy_file(fs::path(dejavu) / file, root / asset);
        }
        // The view is given assets/original as its root, yet its document lies in assets/client/ui
        // beside it. Both folders must keep this relation to one another for the document to be
        // found.
        const fs::path ui = dir / "assets" / "client" / "ui";
        fs::create_directories(ui);
        for (const char* name : {"inventory.rml", "inventory.rcss"})
            fs::copy_file(quarrion::testing::source_dir() / "client" / "ui" / name, ui / name);
        // Without the recursive option fs::copy takes the files directly in the folder and leaves
        // its subfolders behind.
        fs::copy(quarrion::testing::source_dir() / "client" / "cosmetics",
                 dir / "assets" / "client" / "cosmetics", fs::copy_options::recursive);
        // A failed ASSERT in SetUp makes googletest skip the test's body, so no test runs against
        // a renderer that did not start.
        ASSERT_TRUE(renderer.initialize(render::testing::recording_config(root)))
            << renderer.last_error();
        // The cast assigns the InventoryData base alone. The menu's own part of the model keeps
        // its default values.
        static_cast<InventoryData&>(model) = inventory_preview_fixture();
        model.loaded = true;
        model.received = true;
    }

    std::unique_ptr<InventoryView> make_view() {
        auto view = std::make_unique<InventoryView>(renderer, root, nullptr);
        // ASSERT needs a function that returns void, so this is an EXPECT: a view that is not
        // ready is reported, and still returned to the test.
        EXPECT_TRUE(view->ready()) << view->error();
        return view;
    }

    // One full turn of the screen: prepare takes over the model's present state, then draw runs
    // between begin_frame and end_frame. A change made to the model shows in the document only
    // after the next call. A failed ASSERT here leaves this helper, not the test that called it.
    void frame(InventoryView& view, float scale = 1.0F) {
        view.prepare(model, false, scale);
        ASSERT_TRUE(renderer.begin_frame()) << renderer.last_error();
        EXPECT_TRUE(view.draw()) << renderer.last_error();
        ASSERT_TRUE(renderer.end_frame()) << renderer.last_error();
    }

    // The service's answer of a weapon and a character crate, with opening
    // on, taken by the model.
    InventoryData answer_with_two_crates() {
        // Copies the InventoryData part out of the model, so the answer carries the preview's
        // cosmetics and the new crates but no menu state.
        InventoryData answer = model;
        answer.crates = {{"crate-w", "2", "", "weapons-v5"}, {"crate-c", "3", "", "characters-v5"}};
        answer.feature_opening = true;
        model.complete(answer);
        // Returned so that a test can change it and hand it to complete() again as a later answer.
        return answer;
    }

    // Gives null for an unknown id. Tests look elements up again after a frame, because a rebuilt
    // page is written as new markup and old pointers may not outlive it.
    ui::Element* element(InventoryView& view, std::string_view id) {
        return view.state().document->get_element_by_id(id);
    }

    // The first element below `from` whose attribute has the value.
    static ui::Element* find(ui::Element* from, std::string_view name, std::string_view value) {
        // The whole attribute must equal the value. Looking for the class "odds" therefore misses
        // an element with class="odds wide", for which is_class_set is the right question.
        if (!from->is_text() && from->get_attribute(name) == value) return from;
        // Depth first and in document order, so of several matches the one written first wins.
        // Hidden elements are found as well.
        for (const auto& child : from->children)
            if (ui::Element* found = find(child.get(), name, value)) return found;
        return nullptr;
    }

    // Presses and releases at the middle of the target's border box, which has to come from an
    // earlier frame. The box is in the context's pixels and the pointer in design units, and these
    // agree at scale 1 alone; tests at other scales divide by the scale themselves. The action
    // reaches the model at the release, the page at the next frame.
    void click(InventoryView& view, const ui::Element& target) {
        const ui::BoxRect& box = target.box.border;
        view.pointer_move(
            {static_cast<int>(box.x + box.width / 2), static_cast<int>(box.y + box.height / 2)});
        view.pointer_button(true);
        view.pointer_button(false);
    }

    // Must stay the first member: root and state are initialised from it in order of declaration,
    // and the folder has to outlast them.
    TempDir dir;
    fs::path root = dir / "assets" / "original";
    // Moves the launcher's state into the temporary folder. The thumbnail cache follows it, to the
    // model-icons folder beside the named file, so tests neither read nor leave pictures in the
    // user's own state.
    ScopedEnv state{"ZHQ_EMBERLINE_STATE_PATH", (dir / "state" / "launcher_state.json").string()};
    render::UiRenderer renderer;
    InventoryMenuModel model;
};

// The crates page's contents heading and its five odds as the document holds
// them after the last frame.
struct CrateContents {
    // Stays empty when the page has no contents panel, as does the list of odds, so a missing
    // panel shows up as a failed comparison and not as a crash.
    std::string heading;
    std::vector<std::string> odds;
};

// A player opens the character crate, the last of two; the service's answer
// closes the list up and the selection falls on the weapon crate: the
// contents read the weapon crate's pool, whose unowned rewards give odds.
TEST_F(InventoryViewTest, TheCrateContentsFollowTheCrateTheSelectionLandsOn) {
    InventoryData answer = answer_with_two_crates();
    auto view = make_view();
    frame(*view);
    // Searches the document anew on each call, because the frames between the calls may have
    // replaced the panel.
    const auto contents = [&] {
        CrateContents shown;
        ui::Element* panel = find(view->state().document, "class", "crate-contents");
        if (panel == nullptr) return shown;
        for (const auto& child : panel->children)
            if (!child->is_text() && child->tag == "h2") shown.heading = child->get_inner_rml();
        // One string for each span, in page order. The whitespace between the spans forms text
        // nodes of its own and is passed over.
        if (ui::Element* odds = find(panel, "class", "odds"))
            for (const auto& span : odds->children)
                if (!span->is_text()) shown.odds.push_back(span->get_inner_rml());
        return shown;
    };
    click(*view, *element(*view, "section1"));
    // The click has changed the model's tab, but the crates page is written by this frame. Without
    // it there would be no crate cards to look up below.
    frame(*view);
    EXPECT_EQ(contents().heading, "WEAPON CRATE CONTENTS") << "the first crate is selected";

    ui::Element* character = find(view->state().document, "action", "crate:1");
    ASSERT_NE(character, nullptr);
    click(*view, *character);
    frame(*view);
    EXPECT_EQ(contents().heading, "CHARACTER CRATE CONTENTS");
    ui::Element* open = find(view->state().document, "action", "open");
    ASSERT_NE(open, nullptr);
    click(*view, *open);
    // A click on OPEN sends nothing by itself: it leaves an action for the owner of the view to
    // fetch. The test then plays the service by completing the model with a new answer.
    EXPECT_EQ(view->take_action(), InventoryAction::open_crate);

    // The list goes from two crates to one while index 1 is selected, so the selection has to move
    // to index 0 and the contents with it.
    answer.crates.pop_back();
    model.complete(answer);
    frame(*view);
    ui::Element* weapon = find(view->state().document, "action", "crate:0");
    ASSERT_NE(weapon, nullptr);
    EXPECT_TRUE(weapon->is_class_set("selected"));
    const CrateContents after = contents();
    EXPECT_EQ(after.heading, "WEAPON CRATE CONTENTS");
    // An ASSERT, because the message below reads the first entry of the list.
    ASSERT_EQ(after.odds.size(), 5u);
    // One rarity with a chance above zero is enough. Others may rightly stand at 0.0%.
    EXPECT_TRUE(std::ranges::any_of(after.odds, [](const std::string& odds) {
        return !odds.ends_with(" 0.0%");
    })) << after.odds.front();

    // A pool tab picked with the same crate selected holds.
    ui::Element* tab = find(view->state().document, "action", "pool:cosmetics-v4");
    ASSERT_NE(tab, nullptr);
    click(*view, *tab);
    frame(*view);
    // The first frame takes up the picked pool. The second has no change to show and must not put
    // the pool back to that of the selected crate.
    frame(*view);
    EXPECT_EQ(contents().heading, "COSMETIC CRATE CONTENTS");
}

// Every text node a page shows, with its parent's size and its lines.
void shown_texts(const ui::Element& node, std::vector<const ui::Element*>& out) {
    // Returning here drops the whole subtree, so texts inside a hidden panel are left out as well.
    if (!node.displayed()) return;
    // Whitespace between two tags is a text node too, and a node with no runs has no lines on the
    // page to measure.
    if (node.is_text() && !node.runs.empty() &&
        node.text.find_first_not_of(" \n\t") != std::string::npos)
        out.push_back(&node);
    for (const auto& child : node.children)
        shown_texts(*child, out);
}

// The faults of one page's texts: too small to read in the window, out of
// the page's margin, cut by a box that clips them, over one another.
void check_texts(const std::vector<const ui::Element*>& texts, float scale) {
    // Ten pixels in any window, and no less than eight canvas units grown
    // with a larger one, as the native screens draw theirs.
    const float smallest = std::max(10.0F, 8.0F * scale) - 0.01F;
    // The design canvas is 800 units wide, so the page is 800 pixels wide at scale 1.0 and 1200 at
    // 1.5.
    const float width = 800.0F * scale;
    for (const ui::Element* text : texts) {
        const float size = text->parent->style.layout.font_size;
        // A text node takes its size from its parent's style. At scale 1.0 the limit is 9.99 px,
        // since ten is more than eight times one; at 1.5 it is 11.99 px, from eight times 1.5.
        EXPECT_GE(size, smallest) << '"' << text->text << "\" is drawn at " << size << " px";
        for (const ui::TextRun& line : text->runs) {
            // Measured line by line, because a wrapped text has several runs. At scale 1.0 a line
            // has to end at 788 pixels or before.
            EXPECT_LE(line.x + line.width, width - 12.0F * scale)
                << '"' << line.text << "\" runs past the page's margin";
            // A box that clips its overflow cuts a line that leaves it; one
            // that scrolls shows its lines below by scrolling, not beside.
            for (const ui::Element* box = text->parent; box != nullptr; box = box->parent) {
                // The walk goes on to the document's root, since an outer box can cut a line that
                // the nearer ones leave whole.
                const ui::Overflow overflow = box->style.layout.overflow;
                if (overflow == ui::Overflow::visible) continue;
                // Overflow is clipped at the padding box, so a line may reach over the padding but
                // not over the border. One pixel is allowed for rounding.
                const ui::BoxRect& inside = box->box.padding;
                EXPECT_TRUE(line.x >= inside.x - 1.0F &&
                            line.x + line.width <= inside.x + inside.width + 1.0F)
                    << '"' << line.text << "\" is cut at the side of its box " << box->tag << " "
                    << box->get_attribute("class") << " at " << inside.x << " + " << inside.width
                    << ", the line at " << line.x << " + " << line.width;
                // Lines above or below a scrolling box can be brought into view, so the vertical
                // limit holds for hidden overflow alone.
                if (overflow == ui::Overflow::hidden) {
                    EXPECT_TRUE(line.y >= inside.y - 1.0F &&
                                line.y + line.height <= inside.y + inside.height + 1.0F)
                        << '"' << line.text << "\" is cut at the top or bottom of its box";
                }
            }
        }
    }
    // Takes each pair of different texts once. The lines of one text are not compared with one
    // another.
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b)
            for (const ui::TextRun& one : texts[a]->runs)
                for (const ui::TextRun& two : texts[b]->runs) {
                    // The extent two spans share, negative when they are apart: 10 to 60 and 50 to
                    // 90 give min(60, 90) - max(10, 50) = 10. Two lines overlap when both the
                    // width and the height shared exceed one pixel, so lines that merely touch
                    // pass.
                    const float w =
                        std::min(one.x + one.width, two.x + two.width) - std::max(one.x, two.x);
                    const float h =
                        std::min(one.y + one.height, two.y + two.height) - std::max(one.y, two.y);
                    EXPECT_FALSE(w > 1.0F && h > 1.0F)
                        << '"' << one.text << "\" overlaps \"" << two.text << '"';
                }
}

// Every control a page shows, outside the boxes named `skipped`.
void shown_controls(const ui::Element& node, std::string_view skipped,
                    std::vector<const ui::Element*>& out) {
    // A hidden or skipped box is left out together with all that it holds.
    if (!node.displayed() || node.is_text() || node.get_attribute("id") == skipped) return;
    // The search goes on inside a control that was found, so a button nested in another is listed
    // as well and would count as an overlap.
    if (node.tag == "button" || node.tag == "select") out.push_back(&node);
    for (const auto& child : node.children)
        shown_controls(*child, skipped, out);
}

// The part of an element the boxes that clip it leave to be seen.
ui::BoxRect visible_part(const ui::Element& element) {
    // Starts from the full border box and narrows it by the padding box of each ancestor that
    // clips, which gives an empty part for a card scrolled out of its list.
    ui::BoxRect seen = element.box.border;
    for (const ui::Element* up = element.parent; up != nullptr; up = up->parent) {
        if (up->style.layout.overflow == ui::Overflow::visible) continue;
        const ui::BoxRect& clip = up->box.padding;
        const float left = std::max(seen.x, clip.x);
        const float top = std::max(seen.y, clip.y);
        // The width and height have to be worked out while seen.x and seen.y still hold the old
        // corner. With a box from 90 to 130 in a clip from 0 to 100, left is 90 and the width
        // min(130, 100) - 90 = 10. The zero keeps a box wholly outside from getting a negative
        // size.
        seen.width = std::max(0.0F, std::min(seen.x + seen.width, clip.x + clip.width) - left);
        seen.height = std::max(0.0F, std::min(seen.y + seen.height, clip.y + clip.height) - top);
        seen.x = left;
        seen.y = top;
    }
    return seen;
}

// No two controls of a page lie over one another where they are seen, and
// each stays inside the page.
void check_controls(const ui::Element& page, float scale, std::string_view skipped = {}) {
    std::vector<const ui::Element*> controls;
    shown_controls(page, skipped, controls);
    // With no controls the loops below would pass without having compared anything.
    ASSERT_FALSE(controls.empty());
    // For the messages: the action, or the id for a control that has none, such as a section tab
    // found by its id.
    const auto name = [](const ui::Element* control) {
        return control->get_attribute("action", control->get_attribute("id"));
    };
    for (std::size_t a = 0; a < controls.size(); ++a) {
        const ui::BoxRect one = visible_part(*controls[a]);
        // A control that is clipped away can neither leave the page nor cover another. The second
        // of a pair needs no such check, as an empty width or height can share nothing with the
        // first.
        if (one.width <= 0.0F || one.height <= 0.0F) continue;
        // The page measures 800 by 600 units, hence 1200 by 900 pixels at scale 1.5, with half a
        // pixel allowed for rounding at each edge.
        EXPECT_TRUE(one.x >= -0.5F && one.y >= -0.5F &&
                    one.x + one.width <= 800.0F * scale + 0.5F &&
                    one.y + one.height <= 600.0F * scale + 0.5F)
            << name(controls[a]) << " leaves the page";
        for (std::size_t b = a + 1; b < controls.size(); ++b) {
            const ui::BoxRect two = visible_part(*controls[b]);
            const float w = std::min(one.x + one.width, two.x + two.width) - std::max(one.x, two.x);
            const float h =
                std::min(one.y + one.height, two.y + two.height) - std::max(one.y, two.y);
            EXPECT_FALSE(w > 0.5F && h > 0.5F)
                << name(controls[a]) << " lies over " << name(controls[b]);
        }
    }
}

// The text of every page (the crates' guarantees, the items' states, the
// preview's hints, the reveal's award) is drawn at ten pixels or more and
// stays inside the page's margin and its box at the smallest window, at the
// inventory's own 1024 x 600 and larger; no two lines overlap, nor two
// controls.
TEST_F(InventoryViewTest, EveryTextOfEveryPageIsReadableAndClearOfTheOthers) {
    answer_with_two_crates();
    auto view = make_view();
    // The design canvas's scale in an 800 x 600 and a 1024 x 600 window, a
    // 1280 x 800 and a 1600 x 900 one.
    for (const float scale : {1.0F, 1.0F, 1.3333F, 1.5F}) {
        // The scales are the smaller of a window's two ratios to the 800 x 600 canvas: 1024 x 600
        // gives min(1.28, 1.0) = 1.0 and 1600 x 900 gives min(2.0, 1.5) = 1.5. The same view goes
        // through all of them, so a change of scale has to lay out a page that is already there.
        for (const std::string_view section : {"section0", "section1", "section2", "section3"}) {
            SCOPED_TRACE(std::string(section) + " at " + std::to_string(scale));
            // Lays the page out at this scale first. The tab's box read next would otherwise still
            // be that of the previous scale.
            frame(*view, scale);
            // The pointer is in design units, the boxes in the context's pixels.
            const ui::BoxRect& tab = element(*view, section)->box.border;
            // At scale 1.5 a tab whose middle lies at pixel 300 is reached by the pointer at 200.
            view->pointer_move({static_cast<int>((tab.x + tab.width / 2) / scale),
                                static_cast<int>((tab.y + tab.height / 2) / scale)});
            view->pointer_button(true);
            view->pointer_button(false);
            // Writes the section that was just clicked, so that the texts collected below belong
            // to it.
            frame(*view, scale);
            std::vector<const ui::Element*> texts;
            shown_texts(*view->state().document, texts);
            // An empty list would let check_texts pass with nothing checked.
            ASSERT_FALSE(texts.empty());
            if (section == "section1") {
                EXPECT_TRUE(std::ranges::any_of(texts, [](const ui::Element* text) {
                    return text->text.starts_with("Guaranteed within");
                })) << "the crates page shows its guarantees";
            }
            check_texts(texts, scale);
            // The page's own controls: the reveal, hidden here, has its own.
            check_controls(*view->state().document, scale, "reveal");
        }
    }
    // The reveal over the page, its reel skipped to the award.
    const InventoryCosmetic& prize = model.cosmetics[3];
    InventoryOpening opening;
    opening.crate_id = "crate-9";
    opening.name = prize.name;
    opening.cosmetic_id = prize.id;
    // Setting the reveal is all that starts it: the next prepare finds an opening it has not shown
    // and builds the reel for it.
    model.reveal = opening;
    for (const float scale : {1.0F, 1.5F}) {
        SCOPED_TRACE("the reveal at " + std::to_string(scale));
        frame(*view, scale);
        ui::Element* skip = find(element(*view, "reveal"), "action", "skip");
        ASSERT_NE(skip, nullptr);
        const ui::BoxRect& at = skip->box.border;
        view->pointer_move({static_cast<int>((at.x + at.width / 2) / scale),
                            static_cast<int>((at.y + at.height / 2) / scale)});
        view->pointer_button(true);
        view->pointer_button(false);
        frame(*view, scale);
        // A further frame, so that the boxes measured below come from a page that was already in
        // its finished state when it was laid out.
        frame(*view, scale);
        EXPECT_TRUE(element(*view, "reveal")->is_class_set("finished"));
        std::vector<const ui::Element*> texts;
        // Collects from the reveal's subtree alone. The page lies beneath it, and its texts would
        // be compared with those of the reveal.
        shown_texts(*element(*view, "reveal"), texts);
        // The reel's window shows the cards running past its edges cut on
        // purpose; the award stands whole under its marker.
        const ui::Element* reel = element(*view, "reel-window");
        // A text belongs to the reel when the reel's window is anywhere among its ancestors.
        std::erase_if(texts, [&](const ui::Element* text) {
            for (const ui::Element* up = text->parent; up != nullptr; up = up->parent)
                if (up == reel) return true;
            return false;
        });
        // Shows that the filter has left the finished panel's texts in the list, so that
        // check_texts has the award's part to look at.
        ASSERT_TRUE(std::ranges::any_of(
            texts, [](const ui::Element* text) { return text->text == "CONTINUE"; }));
        check_texts(texts, scale);
        check_controls(*element(*view, "reveal"), scale, "reel-window");
    }
}

// These helpers work on plain strings and need no view, so the tests do without the fixture and
// its files.
TEST(InventoryViewMarkup, GoldensOfTheBuildingBlocks) {
    using namespace inventory_markup;
    // The apostrophe passes unchanged, so escaped text is fit for attributes in double quotes, not
    // in single ones.
    EXPECT_EQ(escape("<&\"'"), "&lt;&amp;&quot;'");
    // The third argument says whether the button is enabled. The class attribute is written even
    // when it is empty; the paging test looks for this exact text.
    EXPECT_EQ(button("next", "NEXT", false, ""),
              "<button action=\"next\" class=\"\" disabled>NEXT</button>");
    // The number picks the name and the part after it plays no role here: class 1 is the Scout for
    // a body as class 12 is the Engineer for a hat. Tool 2 has no name of its own in the result
    // and is shown by its number.
    const struct {
        std::string_view slot;
        std::string_view name;
    } slots[] = {{"class:1:body", "Scout"},        {"class:12:hat", "Engineer"},
                 {"weapon:61:world", "Medic LMG"}, {"weapon:2:view", "Equipment 2"},
                 {"tombstone", "Death model"},     {"entity:3", "World object"},
                 {"profile_badge", "Appearance"}};
    for (const auto& s : slots)
        EXPECT_EQ(slot_name(s.slot), s.name) << s.slot;
    EXPECT_EQ(slot_tool("weapon:60:view"), 60);
    // A missing number, one that cannot be read and a slot of another kind all give -1, so a
    // caller has a single value to check.
    for (const std::string_view bad : {"weapon:", "weapon:x", "class:1:body"})
        EXPECT_EQ(slot_tool(bad), -1) << bad;
    InventoryCosmetic gun;
    gun.kind = "weapon_model";
    // The view and world slots of one tool share a name that is listed once, so four slots give
    // two names in the order of the slots.
    gun.slots = {"weapon:7:view", "weapon:7:world", "weapon:38:view", "weapon:38:world"};
    EXPECT_EQ(replacements(gun), "SMG / Classic SMG");
    // The amounts arrive as text. 500 of 1000 gives 50 percent; a next level of zero gives zero
    // instead of a division by it, and text that is no number gives a plain 0%.
    EXPECT_EQ(xp_width("500", "1000"), "50.000000%");
    EXPECT_EQ(xp_width("500", "0"), "0.000000%");
    EXPECT_EQ(xp_width("lots", "1000"), "0%");
    // Two cards further the reel has moved 4344 - 4056 = 288, so a card takes 144, and the reel
    // starts at 264: 264 - 30 x 144 = -4056 and 264 - 32 x 144 = -4344.
    EXPECT_EQ(reel_left(30), "-4056.000000dp");
    EXPECT_EQ(reel_left(32), "-4344.000000dp");
    // The whole text must be digits. A sign, a leading space, a trailing letter and a number too
    // large for std::size_t all give nothing, and that lets a malformed action be ignored instead
    // of acting on a wrong index.
    const struct {
        std::string_view text;
        std::optional<std::size_t> value;
    } numbers[] = {{"7", 7},
                   {"12", 12},
                   {"", std::nullopt},
                   {"x", std::nullopt},
                   {"3x", std::nullopt},
                   {"-1", std::nullopt},
                   {" 2", std::nullopt},
                   {"99999999999999999999999", std::nullopt}};
    for (const auto& n : numbers)
        EXPECT_EQ(whole_number(n.text), n.value) << n.text;
}

TEST_F(InventoryViewTest, FrameSizesTheContextAndFillsTheHeader) {
    model.level_xp = "500";
    model.xp_to_next = "1000";
    auto view = make_view();
    frame(*view);
    EXPECT_FALSE(view->state().geometry.empty());
    EXPECT_EQ(element(*view, "level")->get_inner_rml(), "ACCOUNT LEVEL 12");
    EXPECT_EQ(element(*view, "xp")->get_inner_rml(), "500 / 1000 XP");
    EXPECT_TRUE(element(*view, "section0")->is_class_set("active"));
    // An ASSERT, because the next line reads the first property.
    ASSERT_EQ(element(*view, "xp-fill")->inline_properties.size(), 1u);
    // The width written as "50.000000%" comes back from the style parser as the number 50.
    EXPECT_FLOAT_EQ(element(*view, "xp-fill")->inline_properties[0].number, 50.0F);
    ASSERT_NE(element(*view, "inventory-inspector"), nullptr);

    // The scale is held between 0.25 and 8: 0.1 gives 200 x 150, a quarter of the 800 x 600
    // canvas, and 20 gives 6400 x 4800, eight times its size. The last row shows that a normal
    // scale works again after both extremes.
    const struct {
        float scale;
        ui::Vector2i size;
    } scales[] = {{0.1F, {200, 150}}, {20.0F, {6400, 4800}}, {1.0F, {800, 600}}};
    for (const auto& s : scales) {
        frame(*view, s.scale);
        EXPECT_EQ(view->state().context->dimensions().x, s.size.x) << s.scale;
        EXPECT_EQ(view->state().context->dimensions().y, s.size.y) << s.scale;
    }
}

TEST_F(InventoryViewTest, RevealReelIsTheSameForOneCrateAndEndsOnTheAward) {
    auto view = make_view();
    const InventoryCosmetic& prize = model.cosmetics[3];
    InventoryOpening opening;
    opening.crate_id = "crate-42";
    opening.name = prize.name;
    opening.cosmetic_id = prize.id;
    std::vector<std::string> reels[2];
    for (auto& reel : reels) {
        model.reveal = opening;
        // Makes the view forget that it has shown this opening, so the next frame builds the reel
        // again. Otherwise the second round would just read back the first one's reel.
        view->state().revealed_opening.clear();
        frame(*view);
        reel = view->state().reel;
        ASSERT_EQ(reel.size(), 38u);
        // The award has index 32 of 38, so five more cards follow it and the reel does not end in
        // a gap beside the marker.
        EXPECT_EQ(reel[32], prize.id);
    }
    // The cards that fill the reel are settled by the opening and not drawn afresh, so showing one
    // crate again gives the same run.
    EXPECT_EQ(reels[0], reels[1]);

    // Half the run: 30 cards.
    InventoryView::Impl& s = view->state();
    // The start is moved into the past instead of sleeping. With half the time gone the reel has
    // covered 30 of its 32 cards, as it slows towards the end; 32 x (1 - 0.5^4) = 30 fits these
    // numbers.
    s.reveal_started = InventoryView::Impl::Clock::now() - std::chrono::milliseconds(2800);
    // Reading the sound also clears it. What the opening frames left behind must not be taken for
    // the sound of the next frame.
    view->take_sound();
    frame(*view);
    EXPECT_NEAR(s.reel_position, 30.0, 0.05);
    EXPECT_EQ(view->take_sound(), 1);
    EXPECT_EQ(element(*view, "reveal-title")->get_inner_rml(), "OPENING YOUR CRATE");
    // Six seconds lie past the end of the run, which is 5.6 seconds when 2.8 are half of it.
    s.reveal_started = InventoryView::Impl::Clock::now() - std::chrono::seconds(6);
    frame(*view);
    // Compared exactly: at the end the position has to be the card's own index, not a value close
    // to it, for the reel to stop centred.
    EXPECT_EQ(s.reel_position, 32.0);
    EXPECT_FALSE(s.revealing);
    EXPECT_EQ(view->take_sound(), 2);
    ui::Element* reel = element(*view, "reel");
    ASSERT_NE(reel, nullptr);
    ASSERT_FALSE(reel->inline_properties.empty());
    // The reel's offset is the last property set on it, and 264 - 32 x 144 gives -4344.
    EXPECT_FLOAT_EQ(reel->inline_properties.back().number, -4344.0F);
    // The award's card stands under the marker.
    frame(*view);
    const ui::Element* marker = find(element(*view, "reel-window"), "class", "reel-marker");
    ASSERT_NE(marker, nullptr);
    ASSERT_GT(reel->children.size(), 32U);
    // The reel's children are its cards with no text nodes between them, so the index in the list
    // of ids is the index of the element too.
    const ui::BoxRect& award = reel->children[32]->box.border;
    const ui::BoxRect& line = marker->box.border;
    EXPECT_NEAR(award.x + award.width / 2, line.x + line.width / 2, 2.0)
        << "award card from " << award.x << ", marker at " << line.x;
    EXPECT_TRUE(element(*view, "reveal")->is_class_set("finished"));
    EXPECT_EQ(element(*view, "reveal-title")->get_inner_rml(), "NEW ITEM ACQUIRED");
    // Back once the reel stands dismisses the opening.
    view->input({ui::InputEventKind::Back, ui::InputPhase::Press});
    // Back clears the opening in the model at once, with no frame in between.
    EXPECT_FALSE(model.reveal.has_value());
}

TEST_F(InventoryViewTest, TheAwardsPreviewTakesThePlaceOfItsLoadingLineOnceBuilt) {
    auto view = make_view();
    // Finds the first item whose kind is a weapon model, by projecting each item to its kind. The
    // test needs an award that has a model to preview.
    const auto modelled =
        std::ranges::find(model.cosmetics, "weapon_model", &InventoryCosmetic::kind);
    ASSERT_NE(modelled, model.cosmetics.end());
    const InventoryCosmetic& prize = *modelled;
    InventoryOpening opening;
    opening.crate_id = "crate-7";
    opening.name = prize.name;
    opening.cosmetic_id = prize.id;
    model.reveal = opening;
    frame(*view);
    InventoryView::Impl& s = view->state();
    ui::Element* details = element(*view, "reward-details");
    ASSERT_NE(details, nullptr);
    // The frame that writes the panel has only started the job, so there is no picture yet to
    // show.
    EXPECT_EQ(find(details, "id", "reward-hero"), nullptr) << "no preview yet";
    // The reveal panel is written once, as the reel starts; the preview is
    // built on a worker meanwhile.
    for (int i = 0; i < 3 && s.hero_job.valid(); ++i) {
        // Waiting finishes the worker's part, but the result is taken over by the frame that
        // follows, after which the future is no longer valid. The three rounds allow for one job
        // being followed by another, and bound the loop.
        s.hero_job.wait();
        frame(*view);
    }
    // Looked up again, as the frames in between may have written the panel anew.
    details = element(*view, "reward-details");
    ASSERT_NE(details, nullptr);
    EXPECT_NE(find(details, "id", "reward-hero"), nullptr) << details->get_inner_rml();
}

// A click whose release comes after the page changed under it (the
// service's answer, the selected item's preview built) still acts; the
// change shows once the button is up.
TEST_F(InventoryViewTest, AClickHeldWhileThePageChangesStillActs) {
    InventoryData answer = answer_with_two_crates();
    auto view = make_view();
    frame(*view);
    ui::Element* owned = find(view->state().document, "action", "owned");
    ASSERT_NE(owned, nullptr);
    const ui::BoxRect& box = owned->box.border;
    view->pointer_move(
        {static_cast<int>(box.x + box.width / 2), static_cast<int>(box.y + box.height / 2)});
    // Pressed without a release: the button stays down across the answer and the frame below.
    view->pointer_button(true);
    answer.inventory_revision = "7";
    // A level other than the fixture's 12 gives the header something visible to change.
    answer.level = "9";
    model.complete(answer);
    frame(*view);
    view->pointer_button(false);
    // The frame drawn while the button was down has to leave the pressed element in place, because
    // the release looks for its target then. The action reaches the model before another frame is
    // drawn.
    EXPECT_TRUE(model.owned_only) << "the held click on ALL ITEMS was lost";
    frame(*view);
    EXPECT_EQ(element(*view, "level")->get_inner_rml(), "ACCOUNT LEVEL 9");
    ui::Element* filter = find(view->state().document, "action", "owned");
    // The held back change has been written by now, so the button is looked up afresh.
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->get_inner_rml(), "OWNED");
}

// The page as the log says it follows the clicks: the level and the
// experience, then each control shown by its action, a selected or active
// one starred and a disabled one dashed, the reward pool by its cards.
TEST_F(InventoryViewTest, ThePageIsListedByTheControlsItShows) {
    answer_with_two_crates();
    auto view = make_view();
    frame(*view);
    std::string shown = view->shown();
    EXPECT_TRUE(shown.starts_with(element(*view, "level")->get_inner_rml() + ", " +
                                  element(*view, "xp")->get_inner_rml() + ": back "))
        << shown;
    // The words a card shows as its state, found inside the button with this action. The listing
    // puts them in brackets after the card.
    const auto state = [&](std::string_view action) {
        return find(find(view->state().document, "action", action), "class", "item-state")
            ->get_inner_rml();
    };
    // The spaces at both ends make each entry match whole: " owned " does not match a starred
    // "owned*", and " prev- " proves that the button is listed as disabled.
    for (const std::string& control :
         {std::string(" section:0* section:1 "), std::string(" owned "),
          " item:0*(" + state("item:0") + ") item:1(" + state("item:1") + ") ",
          std::string(" prev- ")})
        EXPECT_NE(shown.find(control), std::string::npos) << control << " in " << shown;

    click(*view, *element(*view, "section1"));
    frame(*view);
    // The crate cards exist only since the frame above, so this lookup cannot be moved before it.
    click(*view, *find(view->state().document, "action", "crate:1"));
    frame(*view);
    shown = view->shown();
    const ui::Element* pool = find(view->state().document, "id", "reward-pool");
    ASSERT_NE(pool, nullptr);
    // Counts the elements alone, since whitespace in the pool would otherwise add to the number of
    // cards.
    const auto cards = std::ranges::count_if(
        pool->children, [](const std::unique_ptr<ui::Element>& card) { return !card->is_text(); });
    for (const std::string& control :
         {std::string(" section:0 section:1* "), std::string(" crate:0 crate:1* "),
          " reward-pool=" + std::to_string(cards)})
        EXPECT_NE(shown.find(control), std::string::npos) << control << " in " << shown;
    EXPECT_EQ(shown.find(" item:"), std::string::npos)
        << "the collection's cards are gone: " << shown;
}

TEST_F(InventoryViewTest, ClicksActOnTheirActionsAndMalformedNumbersDoNothing) {
    auto view = make_view();
    frame(*view);
    // The text inside the second card acts as the card.
    ui::Element* card = find(view->state().document, "action", "item:1");
    ASSERT_NE(card, nullptr);
    ui::Element* name = find(card, "class", "item-name");
    ASSERT_NE(name, nullptr);
    // The name has no action of its own. The click finds one on the card around it, so any part of
    // a card can be clicked.
    click(*view, *name);
    EXPECT_EQ(model.selection, 1u);
    EXPECT_EQ(view->take_sound(), 3);
    frame(*view);

    // PREV on the first page is disabled: nothing, not even a sound.
    ui::Element* prev = find(view->state().document, "action", "prev");
    ASSERT_NE(prev, nullptr);
    ASSERT_TRUE(prev->has_attribute("disabled"));
    click(*view, *prev);
    // Zero says that no sound is waiting. The sound of the card's click was already taken above.
    EXPECT_EQ(view->take_sound(), 0);
    EXPECT_EQ(model.selection, 1u);

    // A section tab of the document switches the page.
    click(*view, *element(*view, "section1"));
    EXPECT_EQ(model.tab, InventoryTab::crates);
    // The model's tab has switched at the click, while the reward pool is written by this frame.
    frame(*view);
    EXPECT_NE(find(view->state().document, "id", "reward-pool"), nullptr);

    // A number out of range, a letter, nothing at all and a digit with a letter after it. They are
    // dispatched directly because the page has no elements with such actions.
    for (const char* action : {"section:7", "section:x", "section:", "section:1x", "profile:9"}) {
        view->state().dispatch_click(action);
        EXPECT_EQ(model.tab, InventoryTab::crates) << action;
        EXPECT_EQ(view->take_navigation(), -1) << action;
    }
    view->state().dispatch_click("profile:2");
    // The view number handed out for profile 2 is 3, and -1 above means that no navigation is
    // waiting.
    EXPECT_EQ(view->take_navigation(), 3);
    view->state().dispatch_click("slot:x");
    EXPECT_EQ(model.selected_slot, 0u);
}

TEST_F(InventoryViewTest, PagesAndPagingActionsFollowTheModel) {
    auto view = make_view();
    InventoryView::Impl& s = view->state();
    // Normally set by prepare. No frame has run here, and both the page builders and
    // dispatch_click reach the model through this pointer.
    s.model = &model;
    const auto occurrences = [](const std::string& text, std::string_view part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // A list of one, for the singular "ITEM". The heading counts pages from 1 while model.page
    // starts at 0.
    model.cosmetics.assign(1, InventoryCosmetic{});
    model.cosmetics[0].id = "c0";
    EXPECT_NE(s.collection().find("1 ITEM · PAGE 1"), std::string::npos);
    // Seven items: six on the first page, one on the second.
    model.cosmetics.assign(7, InventoryCosmetic{});
    for (std::size_t i = 0; i < 7; ++i)
        model.cosmetics[i].id = "c" + std::to_string(i);
    std::string page = s.collection();
    EXPECT_NE(page.find("7 ITEMS · PAGE 1"), std::string::npos);
    // The space after "item" keeps classes such as "item-name" out of the count, leaving one match
    // for each card.
    EXPECT_EQ(occurrences(page, "class=\"item "), 6u);
    EXPECT_NE(page.find("<button action=\"prev\" class=\"\" disabled>PREV</button>"),
              std::string::npos);
    EXPECT_NE(page.find("<button action=\"next\" class=\"\">NEXT</button>"), std::string::npos);
    s.dispatch_click("next");
    EXPECT_EQ(model.page, 1u);
    // Turning the page also moves the selection to the first item of the new page: page 1 with six
    // to a page begins at index 6.
    EXPECT_EQ(model.selection, 6u);
    page = s.collection();
    EXPECT_EQ(occurrences(page, "class=\"item "), 1u);
    EXPECT_NE(page.find("action=\"item:6\""), std::string::npos);

    // Filters cycle back to all and reset the page.
    for (int i = 0; i < 5; ++i)
        s.dispatch_click("kind");
    // Five steps lead back to 0, so the filter has five settings with "all" among them. The rarity
    // below has six. The page returns to 0 because a filtered list may not reach the old one.
    EXPECT_EQ(model.kind_filter, 0u);
    EXPECT_EQ(model.page, 0u);
    for (int i = 0; i < 6; ++i)
        s.dispatch_click("rarity");
    EXPECT_EQ(model.rarity_filter, 0u);

    // Remote pages: the crates' next cursor while no request is in flight.
    model.tab = InventoryTab::crates;
    // Six crates fill one page exactly, so NEXT is enabled here by the cursor alone.
    model.crates.assign(6, InventoryCrate{"id", "1", "", "supply-v1"});
    model.crates_next_cursor = "more";
    EXPECT_NE(s.crates().find("<button action=\"next\" class=\"\">NEXT</button>"),
              std::string::npos);
    s.dispatch_click("next");
    // With no further crates at hand the view asks for the next page and stays on page 0.
    EXPECT_EQ(view->take_action(), InventoryAction::next_crate_page);
    EXPECT_EQ(model.page, 0u);
    model.busy = true;
    EXPECT_NE(s.crates().find("action=\"next\" class=\"\" disabled"), std::string::npos);
    s.dispatch_click("next");
    // The action is refused while a request runs even when dispatched directly, so the rule does
    // not rest on the disabled button alone. Reading the action above has cleared it, so none
    // means that no second one was made.
    EXPECT_EQ(view->take_action(), InventoryAction::none);
    model.busy = false;
    s.dispatch_click("crate:0");
    // The pool comes from the crate's catalogue version, and its first part, "supply", picks both
    // the title and the picture.
    EXPECT_EQ(s.crate_pool, "supply-v1");
    EXPECT_NE(s.crates().find("SUPPLY CRATE"), std::string::npos);
    EXPECT_NE(s.crates().find("inventory:crate/supply"), std::string::npos);

    // An unknown id jumps to the collection and keeps the selection.
    model.selection = 3;
    s.dispatch_click("inspect:no-such-cosmetic");
    EXPECT_EQ(model.tab, InventoryTab::collection);
    // Index 3 is on the first page of six, so the page goes to 0 with the selection left as it
    // was.
    EXPECT_EQ(model.selection, 3u);
    EXPECT_EQ(model.page, 0u);
}

TEST_F(InventoryViewTest, TextureSourcesStayInsideTheirFolders) {
    auto view = make_view();
    InventoryView::Impl& s = view->state();
    render::testing::write_png(root, "png/ui/icon.png", 4, 2, 200, 100, 50, 128);
    // A source reaches load_texture already joined to the document's folder. What follows it
    // decides the place: "game:" reads below the root, "inventory:" names a generated picture, and
    // other names are files beside the document.
    const std::string document_folder = (dir / "assets" / "client" / "ui").string();
    render::testing::write_png(dir / "assets" / "client" / "ui", "art/panel.png", 2, 2, 1, 2, 3);
    // A picture that exists and can be decoded, so the sources giving its absolute path are
    // refused for their place and not for a missing file.
    render::testing::write_png(dir.path(), "outside.png", 2, 2, 1, 2, 3);
    const struct {
        std::string source;
        bool loads;
    } sources[] = {
        {document_folder + "/game:png/ui/icon.png", true},
        {document_folder + "/art/panel.png", true},
        {document_folder + "/game:../outside.png", false},
        {document_folder + "/game:" + (dir / "outside.png").string(), false},
        {(dir / "outside.png").string(), false},
        {document_folder + "/../../outside.png", false},
        {document_folder + "/inventory:crate/pistols", false},
        {document_folder + "/inventory:thumb/no-such-cosmetic", false},
    };
    for (const auto& source : sources) {
        ui::Vector2i dims;
        const ui::TextureHandle handle = s.load_texture(dims, source.source);
        // A refused source gives the handle 0, which must not be released.
        EXPECT_EQ(handle != 0, source.loads) << source.source;
        if (handle != 0) s.release_texture(handle);
    }
    ui::Vector2i dims;
    // The texture and its size, 540 x 264, are there at once, while the picture itself is merely
    // asked for from the worker. The page can thus be laid out without waiting for it.
    const ui::TextureHandle crate =
        s.load_texture(dims, document_folder + "/inventory:crate/weapons");
    EXPECT_NE(crate, 0u);
    EXPECT_EQ(dims.x, 540);
    EXPECT_EQ(dims.y, 264);
    EXPECT_TRUE(s.requested_thumbnails.contains("crate:weapons"));
    s.release_texture(crate);

    render::DecodedUiTexture decoded = render::decode_png_rgba8(root / "png/ui/icon.png");
    ASSERT_TRUE(decoded.ok);
    // Each colour is scaled by alpha over 255: 200 x 128 / 255 = 100, 100 x 128 / 255 = 50 and 50
    // x 128 / 255 = 25. Alpha stays 128.
    premultiply_rgba(decoded.pixels.writable());
    const std::uint8_t* p = decoded.pixels.data();
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{100, 50, 25, 128}));

    // The geometry's indexes must stay inside its vertices.
    const ui::MarkupVertex vertices[3]{};
    // With three vertices the last index allowed is 2, so 3 has the whole geometry refused with
    // handle 0.
    const int bad[] = {0, 1, 3};
    const int good[] = {0, 1, 2};
    EXPECT_EQ(s.compile_geometry(vertices, bad), 0u);
    const ui::GeometryHandle kept = s.compile_geometry(vertices, good);
    EXPECT_NE(kept, 0u);
    s.release_geometry(kept);
}

TEST_F(InventoryViewTest, ThumbnailRequestsAreBoundedAndUploadedTwoAFrame) {
    auto view = make_view();
    InventoryView::Impl& s = view->state();
    // The names differ so that each one is a new request. From the 257th on they are dropped,
    // neither remembered nor counted as pending.
    for (int i = 0; i < 300; ++i)
        s.queue_thumbnail("unknown-" + std::to_string(i), false);
    EXPECT_EQ(s.requested_thumbnails.size(), 256u);
    EXPECT_EQ(s.pending_thumbnails, 256u);
    // The worker gives unknown names an empty result; wait for all of them.
    for (;;) {
        // The lock is given up at the end of each round, which lets the worker take the mutex to
        // deliver its next result.
        std::lock_guard lock(s.thumbnail_queue->mutex);
        if (s.thumbnail_queue->pending.empty() && s.thumbnail_queue->finished.size() == 256) break;
    }
    // An empty result counts as delivered too. If it did not, the pending count would stay above
    // zero and the previews would not become ready.
    while (s.pending_thumbnails > 0)
        s.drain_thumbnails();
    EXPECT_TRUE(s.thumbnail_textures.empty());  // failed builds upload nothing

    {
        // The worker has nothing left to do by now, so these three results are the only ones
        // waiting.
        std::lock_guard lock(s.thumbnail_queue->mutex);
        for (const char* name : {"a", "b", "c"})
            s.thumbnail_queue->finished[name] =
                std::vector<std::uint8_t>(inventory_view_limits::thumbnail_bytes, 9);
    }
    // Set by hand, because the three results were planted without a request. Each drain then takes
    // two at most: 3, 1, 0.
    s.pending_thumbnails = 3;
    s.drain_thumbnails();
    EXPECT_EQ(s.pending_thumbnails, 1u);
    EXPECT_EQ(s.thumbnail_textures.size(), 2u);
    s.drain_thumbnails();
    EXPECT_EQ(s.pending_thumbnails, 0u);
    EXPECT_EQ(s.thumbnail_textures.size(), 3u);
}

TEST_F(InventoryViewTest, ThumbnailCacheOfTheWrongSizeIsRebuiltInOneStep) {
    const InventoryCosmetic* stone = find_inventory_cosmetic("field-tombstone-v1");
    ASSERT_NE(stone, nullptr);
    const std::string key = inventory_thumbnail_key(*stone, root);
    const fs::path cache = inventory_thumbnail_cache_path(*stone);
    EXPECT_EQ(cache.parent_path(), dir / "state" / "model-icons");
    fs::create_directories(cache.parent_path());
    {
        std::ofstream out(cache, std::ios::binary);
        // The file is the key, a newline and the raw pixels. The key is right and the picture one
        // byte too long, so the size alone must cause the rebuild.
        out << key << '\n' << std::string(inventory_view_limits::thumbnail_bytes + 1, '\7');
    }
    const std::vector<std::uint8_t> built = build_inventory_thumbnail(stone->id, root);
    ASSERT_EQ(built.size(), inventory_view_limits::thumbnail_bytes);
    // The newline and 540 x 264 x 4 = 570,240 bytes of pixels make 570,241 after the key.
    EXPECT_EQ(fs::file_size(cache), key.size() + 570'241);
    // The file is written under a temporary name and then moved into place, and nothing of that
    // may remain beside it.
    EXPECT_TRUE(quarrion::testing::atomic_write_temporaries(cache).empty());
    // The rewritten file serves the next request as it stands.
    {
        // Opened for reading as well as writing so that the file is not emptied, then closed by
        // the block so that the byte is on disk before the next request.
        std::fstream patch(cache, std::ios::in | std::ios::out | std::ios::binary);
        patch.seekp(static_cast<std::streamoff>(key.size() + 1));
        patch.put('\42');
    }
    // The changed first pixel byte comes back, which shows that the picture was read from the
    // cache and not built again.
    EXPECT_EQ(build_inventory_thumbnail(stone->id, root).front(), 042);
}

TEST_F(InventoryViewTest, AThumbnailNameFromOutsideNamesNoFileOutsideItsFolder) {
    // A model that would draw, planted where each hostile name would lead.
    fs::path model;
    // The order of the files does not matter, as any model that draws will do. This local path
    // hides the fixture's model for the rest of the test.
    for (const auto& entry :
         fs::recursive_directory_iterator(dir / "assets" / "client" / "cosmetics"))
        if (entry.path().extension() == ".kv6") {
            model = entry.path();
            break;
        }
    ASSERT_FALSE(model.empty());
    // Where "crate:../../../evil" leads from assets/client/ui/models. The copy below is what the
    // absolute name would reach.
    fs::copy_file(model, dir / "assets" / "evil-crate.kv6");
    fs::copy_file(model, dir / "evil-crate.kv6");
    const fs::path models = dir / "assets" / "client" / "ui" / "models";
    fs::create_directories(models);
    // This link lies inside the folder and points out of it, so looking at the name alone would
    // not tell.
    fs::create_symlink(dir / "evil-crate.kv6", models / "linked-crate.kv6");
    // The names with a zero byte need their length given, 27 and 23. Without it the string would
    // end at the zero and become an ordinary name. The names of 4096 letters are longer than a
    // file name may be.
    const std::vector<std::string> names{
        "crate:../../../evil",
        "crate:" + (dir / "evil").string(),
        "crate:linked",
        std::string("crate:weapons\0../../../evil", 27),
        "crate:" + std::string(4096, 'w'),
        "../../evil",
        "/" + (dir / "evil").string(),
        std::string("field-tombstone-v1\0../x", 23),
        std::string(4096, 'f'),
    };
    for (const std::string& name : names) {
        // Cut short so that the long names do not flood the trace.
        SCOPED_TRACE(name.substr(0, 64));
        EXPECT_TRUE(build_inventory_thumbnail(name, root).empty());
    }
    // The folder itself is missing, so a refused name is turned away before anything is prepared
    // for the cache.
    EXPECT_FALSE(fs::exists(dir / "state" / "model-icons")) << "no cache file was written";
}

TEST_F(InventoryViewTest, IncompleteDocumentFailsTheView) {
    const fs::path document = dir / "assets" / "client" / "ui" / "inventory.rml";
    std::string text = quarrion::testing::read_file(document);
    const std::string status = "<div id=\"status\"></div>";
    // An ASSERT, since erase throws when given the position of a text that was not found.
    ASSERT_NE(text.find(status), std::string::npos);
    text.erase(text.find(status), status.size());
    quarrion::testing::write_file(document, text);
    // The document is read in the constructor, so the view is made after the file was changed.
    InventoryView view(renderer, root, nullptr);
    EXPECT_FALSE(view.ready());
    EXPECT_EQ(view.error(), "Inventory layout is incomplete.");
    view.prepare(model, false, 1.0F);  // a failed view only releases textures

    // A div left open, so this document fails in the parser and not in the search for its parts.
    // The error names the file.
    quarrion::testing::write_file(document, "<rml><body><div id=\"level\"></body></rml>");
    InventoryView broken(renderer, root, nullptr);
    EXPECT_FALSE(broken.ready());
    EXPECT_NE(broken.error().find("inventory.rml"), std::string::npos) << broken.error();
}

TEST_F(InventoryViewTest, BrokenSkinFileCostsOnlyItsVariantControls) {
    auto view = make_view();
    quarrion::testing::write_file(dir / "assets" / "client" / "cosmetics" / "skins" / "bad.json",
                                  "{ not json");
    // A copy, so that the catalogue's own entry stays as it is.
    InventoryCosmetic item = *find_inventory_cosmetic("field-weapon-skin-v1");
    item.id = "broken-skin";
    item.scripted_skin = "client/cosmetics/skins/bad.json";
    ::testing::internal::CaptureStderr();
    // Both calls meet the broken file, and neither may throw: the item goes without variants while
    // the view goes on working.
    EXPECT_TRUE(view->state().variant_definition(item).options.empty());
    EXPECT_TRUE(view->state().variant_controls(item).empty());
    const std::string logged = ::testing::internal::GetCapturedStderr();
    // Two calls leave one line, so the broken file is not reported each time the controls are
    // asked for, which would otherwise be at each rebuild.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    // One stamped line: the time, then the item's sentence.
    EXPECT_EQ(logged.find(' '), logged.find(" Inventory variants broken-skin: ")) << logged;
}

}  // namespace
}  // namespace quarrion::frontend

namespace quarrion::frontend {
namespace {

// Run on request: --gtest_also_run_disabled_tests --gtest_filter=*Benchmark*.
// A steady frame (nothing changed) and a rebuild of the crates page with a
// pool of every catalogue entry: parse, cascade and layout included.
TEST_F(InventoryViewTest, DISABLED_BenchmarkPrepareAgainstTheFrameBudget) {
    // The pool the first crate shows: the page's contents follow it.
    for (InventoryCosmetic& item : model.cosmetics)
        item.crate_pools.push_back(model.crates.front().catalog_version);
    // Set before the view's first prepare, so the crates page is the one written from the start.
    model.tab = InventoryTab::crates;
    auto view = make_view();
    // The thumbnails first: the worker would share the processor with the frames.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Prepares without drawing, since drawing is not part of what is measured. The deadline ends
    // the wait if a picture does not arrive.
    do
        view->prepare(model, false, 1.0F);
    while (!view->previews_ready() && std::chrono::steady_clock::now() < give_up);
    std::size_t cards = 0;
    // A std::function and not a plain lambda, because it has to call itself. It looks for the
    // class among several, so selected cards count too.
    const std::function<void(const ui::Element&)> count = [&](const ui::Element& e) {
        if (!e.is_text() && e.is_class_set("item")) ++cards;
        for (const auto& child : e.children)
            count(*child);
    };
    count(*element(*view, "reward-pool"));
    using Clock = std::chrono::steady_clock;
    const auto average_ms = [&](int runs, bool rebuild) {
        double total = 0;
        for (int i = 0; i < runs; ++i) {
            // The signature records what the page was last written from. Emptied, it matches
            // nothing, and prepare writes the page again; this is done before the clock starts.
            if (rebuild) view->state().signature.clear();
            const auto start = Clock::now();
            view->prepare(model, false, 1.0F);
            total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        return total / runs;
    };
    const double steady = average_ms(50, false);
    const double rebuilt = average_ms(20, true);
    // The rebuild's parts: the markup text, its parse, then cascade and layout.
    InventoryView::Impl& s = view->state();
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // The steps of a rebuild run one by one by hand. The page must not be prepared in between, or
    // the work would already be done when it is timed.
    auto start = Clock::now();
    const std::string markup = s.crates();
    const double built = since(start);
    start = Clock::now();
    element(*view, "content")->set_inner_rml(markup);
    const double parsed = since(start);
    start = Clock::now();
    // Setting the markup has only parsed it. The cascade and layout it calls for are worked out
    // here.
    s.context->update();
    const double laid_out = since(start);
    std::printf(
        "pool cards %zu; prepare: steady frame %.3f ms, rebuild %.3f ms (budget 8 ms); "
        "rebuild parts: markup %.3f ms, parse %.3f ms, cascade and layout %.3f ms\n",
        cards, steady, rebuilt, built, parsed, laid_out);
    // Every item was put in the shown pool above, so the cards must equal the enabled items. A
    // smaller page would make the times look better than they are.
    EXPECT_EQ(cards, static_cast<std::size_t>(std::count_if(
                         model.cosmetics.begin(), model.cosmetics.end(),
                         [](const InventoryCosmetic& item) { return item.enabled; })));
}

}  // namespace
}  // namespace quarrion::frontend
