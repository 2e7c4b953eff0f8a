/*
 * Holds the editor lobby's settings and turns pointer and key input into changes of them or into
 * an intent for the caller. The fixed tables are linked by index, so their order carries meaning.
 * Both input routes end in activate, cycle or the title-edit calls, which share one configuration,
 * the host flag and the editing flag. Choosing a template or a saved project rewrites map, prefab
 * set, title and stem together, so code that wants to keep one of them saves it first and puts it
 * back. After a change to a control's enabled flag, rebuild_focus has to run, because the focus
 * navigator is fed copies.
 */
#include "frontend/screens/ugc/ugc_editor_menu.h"

#include <algorithm>

#include "frontend/ugc/ugc_project_repository.h"

namespace quarrion::frontend {
namespace {

// These are the exact names kept in the configuration. The next three tables run parallel to this
// one, so a template added here needs an entry at the same index in each.
constexpr std::array<std::string_view, 9> editor_maps{
    "DesertBaseplate",    "LunarBaseplate",  "MountainBaseplate",
    "GrasslandBaseplate", "Templebaseplate", "UrbanBaseplate",
    "MarshTemplate",      "SnowyBaseplate",  "WaterBaseplate"};
// Differs from editor_maps at index 4 in letter case and at index 6 in the word itself, which is
// why ugc_editor_map_for_baseplate looks in both.
constexpr std::array<std::string_view, 9> template_title_keys{
    "DesertBaseplate",    "LunarBaseplate",  "MountainBaseplate",
    "GrasslandBaseplate", "TempleBaseplate", "UrbanBaseplate",
    "MarshBaseplate",     "SnowyBaseplate",  "WaterBaseplate"};
// Used for a template whose supplied title is absent or unusable.
constexpr std::array<std::string_view, 9> english_template_titles{
    "Desert", "Lunar", "Mountain", "Grassland", "Temple", "Urban", "Marsh", "Snowy", "Water"};
// Each entry is an index into prefab_labels, whose order differs from that of the maps: template
// 0, the desert, has 1, which is UGC_PREFAB_SET_DESERT. The last three templates have no set of
// their own and share that one.
constexpr std::array<std::uint8_t, 9> template_prefab_sets{1, 0, 3, 2, 4, 5, 1, 1, 1};
constexpr std::array<std::string_view, 9> editor_modes{"zom", "tdm", "dia", "oc", "dem",
                                                       "mh",  "vip", "ctf", "tc"};
// Parallel to editor_modes: the index found for a mode there picks its label here.
constexpr std::array<std::string_view, 9> editor_mode_labels{
    "ZOMBIE_MODE_TITLE",     "TDM_TITLE",           "DIAMOND_MINE_TITLE",
    "OCCUPATION_MODE_TITLE", "DEMOLITION_TITLE",    "MULTIHILL_TITLE",
    "VIP_MODE_TITLE",        "CTF_AND_CLASSIC_CTF", "TC_TITLE"};
constexpr std::array<std::string_view, 6> prefab_labels{
    "UGC_PREFAB_SET_LUNAR",    "UGC_PREFAB_SET_DESERT", "UGC_PREFAB_SET_GRASSLAND",
    "UGC_PREFAB_SET_MOUNTAIN", "UGC_PREFAB_SET_TEMPLE", "UGC_PREFAB_SET_URBAN"};
// apply_configuration accepts no other counts, and cycle steps through them in this order.
constexpr std::array<std::uint8_t, 12> player_counts{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};

constexpr std::size_t template_count = editor_maps.size();
constexpr std::size_t mode_count = editor_modes.size();
constexpr std::size_t prefab_set_count = prefab_labels.size();

// Case matters here, unlike in equal_ignoring_case. Callers that need some index take 0 when
// nothing is found; apply_configuration treats that as a refusal.
template <std::size_t N>
std::optional<std::size_t> find_exact(const std::array<std::string_view, N>& table,
                                      std::string_view name) {
    const auto it = std::find(table.begin(), table.end(), name);
    if (it == table.end()) return std::nullopt;
    return static_cast<std::size_t>(it - table.begin());
}

// Folds the letters A to Z and nothing else, so the result doesn't depend on the locale. The size
// test comes first because std::equal is given no end for b and would read past a shorter one.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Read as unsigned, each byte of a multi-byte UTF-8 character is 128 or more and fails the upper
// bound, so titles are plain ASCII.
bool printable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte <= 126;
}

// The text cut to `limit` bytes, every byte outside 32..126 made '?'.
std::string bounded_title(std::string_view text, std::size_t limit) {
    // Works byte by byte, so a two-byte UTF-8 letter turns into two question marks and uses two
    // places of the limit.
    std::string out;
    for (const char c : text) {
        if (out.size() >= limit) break;
        out.push_back(printable(c) ? c : '?');
    }
    return out;
}

// Refuses what bounded_title would repair: an empty title, one over the limit or one with an
// unprintable byte.
bool valid_title(std::string_view title) {
    return !title.empty() && title.size() <= UgcEditorLobbyModel::title_limit &&
           std::all_of(title.begin(), title.end(), printable);
}

UgcEditorLobbyControl lobby_control(ui::WidgetId id, UgcEditorLobbyControlKind kind,
                                    std::optional<UgcEditorSettingId> setting,
                                    std::string_view label, ui::Rect canvas) {
    UgcEditorLobbyControl control;
    control.widget.id = id;
    // Callers pass canvas units and the widget stores eighths: an x of 54 becomes 432. Points to
    // be hit-tested must be in eighths too.
    control.widget.bounds = {canvas.x * 8, canvas.y * 8, canvas.width * 8, canvas.height * 8};
    control.kind = kind;
    control.setting = setting;
    control.label = label;
    return control;
}

std::optional<ui::FocusDirection> focus_direction(ui::InputEventKind kind) {
    switch (kind) {
        case ui::InputEventKind::Up:
            return ui::FocusDirection::Up;
        case ui::InputEventKind::Down:
            return ui::FocusDirection::Down;
        case ui::InputEventKind::Left:
            return ui::FocusDirection::Left;
        case ui::InputEventKind::Right:
            return ui::FocusDirection::Right;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::span<const std::string_view> ugc_editor_maps() {
    return editor_maps;
}
std::span<const std::string_view> ugc_editor_template_title_keys() {
    return template_title_keys;
}
std::span<const std::string_view> ugc_editor_modes() {
    return editor_modes;
}
std::span<const std::string_view> ugc_editor_mode_labels() {
    return editor_mode_labels;
}
std::span<const std::string_view> ugc_editor_prefab_labels() {
    return prefab_labels;
}
std::span<const std::uint8_t> ugc_editor_player_counts() {
    return player_counts;
}

// Accepts either spelling in any letter case and returns the one from editor_maps:
// "marshbaseplate" gives "MarshTemplate". An unknown name gives an empty view, which callers have
// to test for.
std::string_view ugc_editor_map_for_baseplate(std::string_view name) {
    for (std::size_t i = 0; i < template_count; ++i)
        if (equal_ignoring_case(name, editor_maps[i]) ||
            equal_ignoring_case(name, template_title_keys[i]))
            return editor_maps[i];
    return {};
}

ui::Rect ugc_editor_setting_arrow(ui::Rect row, int direction) {
    // Offsets from the row's left edge, in eighths. For a row at canvas x 411 the arrows start at
    // 547 and 701, each 22 wide and 24 high. A direction of 0 counts as right.
    const std::int32_t dx = direction < 0 ? 136 * 8 : 290 * 8;
    return {row.x + dx, row.y + 9 * 8, 22 * 8, 24 * 8};
}

// Disabled wins over everything, then pressed or hovered, then focused. A control held down with
// the pointer dragged off it falls through to focused or normal, which shows that letting go there
// won't trigger it.
WidgetVisualState ugc_editor_visual_state(ui::WidgetId id, bool enabled,
                                          const UgcEditorPointerState& pointer,
                                          std::optional<ui::WidgetId> focused) {
    if (!enabled) return WidgetVisualState::disabled;
    if (pointer.down && pointer.pressed == id) {
        if (pointer.hovered == id) return WidgetVisualState::pressed;
    } else if (pointer.hovered == id) {
        return WidgetVisualState::hovered;
    }
    return focused == id ? WidgetVisualState::focused : WidgetVisualState::normal;
}

// One to 64 ASCII letters, digits, underscores or hyphens, so a stem can't contain a dot, a space
// or a path separator.
bool valid_ugc_editor_stem(std::string_view stem) {
    return !stem.empty() && stem.size() <= 64 && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

UgcEditorLobbyModel::UgcEditorLobbyModel() {
    for (std::size_t i = 0; i < template_count; ++i)
        template_titles[i] = std::string(english_template_titles[i]);
    // This order decides which control belongs to which setting: row i becomes control 3 + i with
    // widget id 110 + i. Title is the one row marked as a text field.
    setting_rows = {{{UgcEditorSettingId::Privacy, "PRIVACY", false},
                     {UgcEditorSettingId::MaxPlayers, "MAX_PLAYERS", false},
                     {UgcEditorSettingId::Map, "MAP", false},
                     {UgcEditorSettingId::PrefabSet, "PREFAB_SET", false},
                     {UgcEditorSettingId::Mode, "MODE", false},
                     {UgcEditorSettingId::Title, "UGC_MAP_TITLE", true}}};
    using Kind = UgcEditorLobbyControlKind;
    // Ids must be unique across the set, because control_index returns the first match.
    control_set[0] =
        lobby_control(101, Kind::Leave, std::nullopt, "LEAVE_LOBBY", {54, 541, 170, 32});
    control_set[1] = lobby_control(102, Kind::Invite, std::nullopt, "INVITE", {60, 456, 332, 50});
    control_set[2] =
        lobby_control(103, Kind::Start, std::nullopt, "START_GAME", {405, 456, 332, 50});
    for (std::size_t i = 0; i < setting_rows.size(); ++i)
        control_set[3 + i] = lobby_control(static_cast<ui::WidgetId>(110 + i), Kind::Setting,
                                           setting_rows[i].id, setting_rows[i].label,
                                           {411, 145 + 42 * static_cast<std::int32_t>(i), 320, 42});
    rebuild_focus();
}

// An unknown map name falls back to template 0, so the result can index the template tables
// without a further check.
std::size_t UgcEditorLobbyModel::template_index() const {
    return find_exact(editor_maps, config.map_name).value_or(0);
}

std::string UgcEditorLobbyModel::value_text(UgcEditorSettingId id) const {
    switch (id) {
        case UgcEditorSettingId::Privacy:
            // Any other number gives an empty string instead of a label.
            return config.privacy == 0   ? "INVITE"
                   : config.privacy == 1 ? "FRIENDS"
                   : config.privacy == 2 ? "OPEN"
                                         : "";
        case UgcEditorSettingId::MaxPlayers:
            return std::to_string(config.max_players);
        case UgcEditorSettingId::Map:
            // Projects are found by stem, not by title, as two may share a title. If the stem is
            // not in the list, it is shown itself.
            if (config.saved_project) {
                for (const UgcEditorSavedProject& project : projects)
                    if (project.stem == config.project_stem) return project.title;
                return config.project_stem;
            }
            return config.map_name;
        case UgcEditorSettingId::PrefabSet:
            // A set number past the end is clamped to the last label, so the lookup stays inside
            // the table.
            return std::string(
                prefab_labels[std::min<std::size_t>(config.prefab_set, prefab_set_count - 1)]);
        case UgcEditorSettingId::Mode:
            return std::string(
                editor_mode_labels[find_exact(editor_modes, config.mode).value_or(0)]);
        case UgcEditorSettingId::Title:
            return config.map_title;
    }
    return {};
}

std::optional<std::size_t> UgcEditorLobbyModel::control_index(ui::WidgetId id) const {
    for (std::size_t i = 0; i < control_set.size(); ++i)
        if (control_set[i].widget.id == id) return i;
    return std::nullopt;
}

// Disabled controls can't be hit, so without host authority the pointer passes over Start and the
// settings with no hover or press.
std::optional<ui::WidgetId> UgcEditorLobbyModel::hit_control(ui::Point point) const {
    for (const UgcEditorLobbyControl& control : control_set)
        if (control.widget.state.visible && control.widget.state.enabled &&
            control.widget.bounds.contains(point))
            return control.widget.id;
    return std::nullopt;
}

WidgetVisualState UgcEditorLobbyModel::visual_state(ui::WidgetId id) const {
    const std::optional<std::size_t> index = control_index(id);
    // An unknown id counts as not enabled and comes out as disabled; the test of index also guards
    // the lookup after it.
    return ugc_editor_visual_state(id, index && control_set[*index].widget.state.enabled,
                                   {hovered_control, pressed_control, pointer_down},
                                   focus.focused());
}

// Empty both when nothing is focused and when a plain button is. handle uses that to choose
// between changing a value and moving the focus.
std::optional<UgcEditorSettingId> UgcEditorLobbyModel::focused_setting() const {
    const std::optional<ui::WidgetId> id = focus.focused();
    if (!id) return std::nullopt;
    const std::optional<std::size_t> index = control_index(*id);
    if (!index) return std::nullopt;
    return control_set[*index].setting;
}

// Each entry is judged alone: one that is missing, empty, over 16 bytes or unprintable gets the
// English title, and the others are kept.
void UgcEditorLobbyModel::set_template_titles(std::span<const std::string> titles) {
    for (std::size_t i = 0; i < template_count; ++i) {
        const bool usable = i < titles.size() && !titles[i].empty() && titles[i].size() <= 16 &&
                            std::all_of(titles[i].begin(), titles[i].end(), printable);
        template_titles[i] = usable ? titles[i] : std::string(english_template_titles[i]);
    }
    // A generated title is made again from the new names, but a project's title, one the host
    // typed, or one being edited is left alone.
    if (config.saved_project || title_customized || editing) return;
    // select_template resets the prefab set to the template's default, so the host's choice is
    // carried across the call.
    const std::uint8_t prefab_set = config.prefab_set;
    select_template(template_index());
    config.prefab_set = prefab_set;
}

void UgcEditorLobbyModel::set_saved_projects(std::vector<UgcEditorSavedProject> saved,
                                             std::vector<std::string> existing_stems) {
    std::vector<UgcEditorSavedProject> accepted;
    accepted.reserve(std::min(saved.size(), max_saved_projects));
    for (UgcEditorSavedProject& project : saved) {
        if (accepted.size() >= max_saved_projects) break;
        const std::string_view canonical = ugc_editor_map_for_baseplate(project.baseplate);
        // An entry with an unknown baseplate or a bad stem is dropped without failing the rest,
        // and it doesn't count towards the limit.
        if (canonical.empty() || !valid_ugc_editor_stem(project.stem)) continue;
        // Stored in the table's spelling because select_saved_project later looks it up by exact
        // match.
        project.baseplate = std::string(canonical);
        project.title =
            bounded_title(project.title.empty() ? project.stem : project.title, title_limit);
        // Clearing an out-of-range set makes select_saved_project use the template's default
        // instead.
        if (project.prefab_set && *project.prefab_set >= prefab_set_count)
            project.prefab_set.reset();
        accepted.push_back(std::move(project));
    }
    projects = std::move(accepted);
    existing_map_stems = std::move(existing_stems);
    // The lists are already replaced here, but the configuration waits, so a refresh can't
    // overwrite a title while it is being typed.
    if (editing) return;
    // Choosing the project again by its stem picks up its current title and prefab set. If it has
    // gone from the list, the first template takes its place.
    if (config.saved_project) {
        for (std::size_t i = 0; i < projects.size(); ++i)
            if (projects[i].stem == config.project_stem) {
                select_saved_project(i);
                return;
            }
        select_template(0);
        return;
    }
    const std::string title = config.map_title;
    const std::uint8_t prefab_set = config.prefab_set;
    const bool customized = title_customized;
    // Run again so that the title and stem are generated against the new lists. It resets the
    // prefab set, the title and title_customized, which is why all three were saved above.
    select_template(template_index());
    config.prefab_set = prefab_set;
    if (customized) {
        config.map_title = title;
        title_customized = true;
    }
}

// All checks come before the single assignment, so a refused candidate leaves the present
// configuration whole.
bool UgcEditorLobbyModel::apply_configuration(const UgcEditorConfiguration& candidate) {
    if (!valid_ugc_editor_stem(candidate.project_stem)) return false;
    if (!find_exact(editor_maps, candidate.map_name)) return false;
    if (!find_exact(editor_modes, candidate.mode)) return false;
    if (std::find(player_counts.begin(), player_counts.end(), candidate.max_players) ==
        player_counts.end())
        return false;
    if (candidate.prefab_set >= prefab_set_count) return false;
    if (!valid_title(candidate.map_title)) return false;
    config = candidate;
    return true;
}

void UgcEditorLobbyModel::set_members(std::vector<std::pair<std::string, bool>> list) {
    if (list.size() > max_members) list.resize(max_members);
    member_list = std::move(list);
}

// An open title edit is cancelled when authority is lost, which restores the old title. Leave and
// Invite keep their state, so a guest can still use them.
void UgcEditorLobbyModel::set_host_authority(bool authority) {
    host = authority;
    if (!host && editing) cancel_title_edit();
    for (UgcEditorLobbyControl& control : control_set)
        if (control.kind == UgcEditorLobbyControlKind::Start ||
            control.kind == UgcEditorLobbyControlKind::Setting)
            control.widget.state.enabled = host;
    rebuild_focus();
}

void UgcEditorLobbyModel::select_template(std::size_t index) {
    index = std::min(index, template_count - 1);
    config.map_name = std::string(editor_maps[index]);
    config.prefab_set = template_prefab_sets[index];
    config.saved_project = false;
    // Titles and stems already in use are handed to the generators. Stems come from two sources,
    // the existing maps and the saved projects, while titles come from the projects alone.
    std::vector<std::string> titles;
    titles.reserve(projects.size());
    std::vector<std::string> stems = existing_map_stems;
    stems.reserve(stems.size() + projects.size());
    for (const UgcEditorSavedProject& project : projects) {
        titles.push_back(project.title);
        stems.push_back(project.stem);
    }
    // The generated title is cut as well, so it keeps the same limit as a typed one.
    config.map_title =
        bounded_title(generate_ugc_map_title(template_titles[index], titles), title_limit);
    config.project_stem = generate_ugc_map_filename(stems);
    title_customized = false;
}

void UgcEditorLobbyModel::select_saved_project(std::size_t index) {
    if (index >= projects.size()) return;
    const UgcEditorSavedProject& project = projects[index];
    const std::optional<std::size_t> found = find_exact(editor_maps, project.baseplate);
    const std::size_t t = found.value_or(0);
    config.map_name = std::string(editor_maps[t]);
    // A project without a set of its own takes the default of its template.
    config.prefab_set = project.prefab_set.value_or(template_prefab_sets[t]);
    config.map_title = project.title;
    config.project_stem = project.stem;
    config.saved_project = true;
    title_customized = false;
}

// Returns false and changes nothing without host authority, with direction 0 or during a title
// edit. The size of direction doesn't matter, just its sign.
bool UgcEditorLobbyModel::cycle(UgcEditorSettingId id, int direction) {
    if (!host || direction == 0 || editing) return false;
    const bool back = direction < 0;
    switch (id) {
        case UgcEditorSettingId::Privacy:
            // Going back adds 2 instead of subtracting 1, so the value can't drop below zero: from
            // 0 it gives 2, from 2 it gives 1.
            config.privacy = static_cast<std::uint8_t>((config.privacy + (back ? 2 : 1)) % 3);
            return true;
        case UgcEditorSettingId::MaxPlayers: {
            const auto it =
                std::find(player_counts.begin(), player_counts.end(), config.max_players);
            std::size_t i = it == player_counts.end()
                                ? 0
                                : static_cast<std::size_t>(it - player_counts.begin());
            // Eleven steps forward in a ring of twelve equal one step back: from 2 players, at
            // index 0, back leads to index 11, which is 24.
            i = (i + (back ? player_counts.size() - 1 : 1)) % player_counts.size();
            config.max_players = player_counts[i];
            return true;
        }
        case UgcEditorSettingId::Map: {
            const std::size_t b = projects.size();
            // Projects and templates form one ring with the projects first. With 2 projects,
            // template 0 is at 2 in a ring of 11: back from there gives 1, the second project, and
            // forward from the last template, at 10, gives 0, the first project.
            std::size_t c = b + template_index();
            if (config.saved_project)
                for (std::size_t i = 0; i < b; ++i)
                    if (projects[i].stem == config.project_stem) {
                        c = i;
                        break;
                    }
            const std::size_t n = b + template_count;
            c = back ? (c + n - 1) % n : (c + 1) % n;
            if (c < b)
                select_saved_project(c);
            else
                select_template(c - b);
            return true;
        }
        case UgcEditorSettingId::PrefabSet:
            config.prefab_set = static_cast<std::uint8_t>(
                (config.prefab_set + (back ? prefab_set_count - 1 : 1)) % prefab_set_count);
            return true;
        case UgcEditorSettingId::Mode: {
            std::size_t i = find_exact(editor_modes, config.mode).value_or(0);
            i = (i + (back ? mode_count - 1 : 1)) % mode_count;
            config.mode = std::string(editor_modes[i]);
            return true;
        }
        case UgcEditorSettingId::Title:
            // A title has no next value, so either direction opens the editor instead.
            begin_title_edit();
            return true;
    }
    return false;
}

bool UgcEditorLobbyModel::begin_title_edit() {
    if (!host || editing) return false;
    // Typing changes config.map_title directly, so the old title is set aside here for a cancel or
    // an empty commit.
    title_backup = config.map_title;
    editing = true;
    return true;
}

// Unprintable bytes are skipped, not replaced by '?', and text past the limit is dropped. The
// result is true if at least one byte was added.
bool UgcEditorLobbyModel::append_title_text(std::string_view text) {
    if (!editing) return false;
    bool appended = false;
    for (const char c : text) {
        if (config.map_title.size() >= title_limit) break;
        if (!printable(c)) continue;
        config.map_title.push_back(c);
        appended = true;
    }
    return appended;
}

bool UgcEditorLobbyModel::erase_title_character() {
    if (!editing || config.map_title.empty()) return false;
    config.map_title.pop_back();
    return true;
}

bool UgcEditorLobbyModel::commit_title_edit() {
    if (!editing) return false;
    // A title erased completely goes back to the old one, so a commit can't leave it empty. It
    // then equals the backup and doesn't count as customized.
    if (config.map_title.empty()) config.map_title = title_backup;
    if (config.map_title != title_backup) title_customized = true;
    title_backup.clear();
    editing = false;
    return true;
}

void UgcEditorLobbyModel::cancel_title_edit() {
    if (!editing) return;
    config.map_title = title_backup;
    title_backup.clear();
    editing = false;
}

void UgcEditorLobbyModel::pointer_move(std::optional<ui::Point> point) {
    hovered_control = point ? hit_control(*point) : std::nullopt;
}

// Records both the control and, where there is one, the arrow under the pointer; pointer_release
// compares against them. A press without a point clears the hover and the press.
void UgcEditorLobbyModel::pointer_press(std::optional<ui::Point> point) {
    pointer_down = point.has_value();
    press_direction = 0;
    if (!point) {
        hovered_control.reset();
        pressed_control.reset();
        return;
    }
    hovered_control = pressed_control = hit_control(*point);
    if (!pressed_control) return;
    const ui::Rect bounds = control_set[*control_index(*pressed_control)].widget.bounds;
    for (const int direction : {-1, 1})
        if (ugc_editor_setting_arrow(bounds, direction).contains(*point))
            press_direction = direction;
}

std::optional<UgcEditorLobbyIntent> UgcEditorLobbyModel::pointer_release(
    std::optional<ui::Point> point) {
    // The press is copied before it is cleared, so every way out of this function leaves no
    // control held.
    const bool was_down = pointer_down;
    const std::optional<ui::WidgetId> pressed = pressed_control;
    pointer_down = false;
    pressed_control.reset();
    if (!point) {
        hovered_control.reset();
        return std::nullopt;
    }
    hovered_control = hit_control(*point);
    // Acts only if the press and the release hit the same control, so dragging away before letting
    // go calls the click off.
    if (!was_down || !hovered_control || hovered_control != pressed) return std::nullopt;
    focus.set_focused(*hovered_control);
    const UgcEditorLobbyControl& control = control_set[*control_index(*hovered_control)];
    // Buttons and the title row react anywhere in their bounds. Other settings react on their
    // arrows alone; a click elsewhere in the row just moves the focus there.
    if (!control.setting || *control.setting == UgcEditorSettingId::Title) return activate(control);
    // The release must be on the arrow that was pressed: pressing left and letting go on right
    // changes nothing.
    if (press_direction != 0 &&
        ugc_editor_setting_arrow(control.widget.bounds, press_direction).contains(*point) && host &&
        !editing)
        cycle(*control.setting, press_direction);
    return std::nullopt;
}

std::optional<UgcEditorLobbyIntent> UgcEditorLobbyModel::handle(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    // During an edit, Activate commits and Back cancels; other events are swallowed, so the arrow
    // keys can't move the focus or change a setting under the editor.
    if (editing) {
        if (event.kind == ui::InputEventKind::Activate)
            commit_title_edit();
        else if (event.kind == ui::InputEventKind::Back)
            cancel_title_edit();
        return std::nullopt;
    }
    switch (event.kind) {
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Down:
            focus.move(*focus_direction(event.kind));
            return std::nullopt;
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right:
            // On a setting, left and right change its value, so leaving the row takes up, down,
            // next or previous. On a button they move the focus.
            if (const std::optional<UgcEditorSettingId> setting = focused_setting()) {
                if (host && !editing)
                    cycle(*setting, event.kind == ui::InputEventKind::Left ? -1 : 1);
            } else {
                focus.move(*focus_direction(event.kind));
            }
            return std::nullopt;
        case ui::InputEventKind::Next:
            focus.advance(false);
            return std::nullopt;
        case ui::InputEventKind::Previous:
            focus.advance(true);
            return std::nullopt;
        case ui::InputEventKind::Activate:
            if (const std::optional<ui::WidgetId> id = focus.focused())
                if (const std::optional<std::size_t> index = control_index(*id))
                    return activate(control_set[*index]);
            return std::nullopt;
        case ui::InputEventKind::Back:
            // Gives the same intent as the leave button, whatever has the focus.
            return UgcEditorLobbyIntent{UgcEditorLobbyIntentKind::Leave, config};
    }
    return std::nullopt;
}

// Every intent carries a copy of the configuration as it is now, so later changes in the lobby
// don't reach it.
std::optional<UgcEditorLobbyIntent> UgcEditorLobbyModel::activate(
    const UgcEditorLobbyControl& control) {
    switch (control.kind) {
        case UgcEditorLobbyControlKind::Leave:
            return UgcEditorLobbyIntent{UgcEditorLobbyIntentKind::Leave, config};
        case UgcEditorLobbyControlKind::Invite:
            return UgcEditorLobbyIntent{UgcEditorLobbyIntentKind::Invite, config};
        case UgcEditorLobbyControlKind::Start:
            // The title can be empty for a while during an edit, and a click can reach Start then,
            // so it is tested again here.
            if (host && !config.map_title.empty())
                return UgcEditorLobbyIntent{UgcEditorLobbyIntentKind::Start, config};
            return std::nullopt;
        case UgcEditorLobbyControlKind::Setting:
            if (!host || editing || !control.setting) return std::nullopt;
            if (*control.setting == UgcEditorSettingId::Title)
                begin_title_edit();
            else
                cycle(*control.setting, 1);
            // A setting changes the model itself and has nothing for the caller to do, so no
            // intent is returned.
            return std::nullopt;
    }
    return std::nullopt;
}

// Hands over copies of the widgets, so a later change to an enabled flag goes unnoticed until this
// runs again. The array's 9 places are the three buttons and the six settings and must grow with
// control_set.
void UgcEditorLobbyModel::rebuild_focus() {
    std::array<ui::Widget, 9> widgets;
    for (std::size_t i = 0; i < control_set.size(); ++i)
        widgets[i] = control_set[i].widget;
    focus.set_widgets(widgets);
}

}  // namespace quarrion::frontend
