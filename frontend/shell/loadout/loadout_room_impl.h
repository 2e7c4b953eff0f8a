#pragma once
// The loadout room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through loadout_room.h, whose notes tell what each function does.
#include "frontend/shell/loadout/loadout_room.h"

namespace quarrion::frontend {

class LoadoutRoomImpl final : public LoadoutRoom {
public:
    explicit LoadoutRoomImpl(LoadoutServices services);
    LoadoutRoomImpl(const LoadoutRoomImpl&) = delete;
    LoadoutRoomImpl& operator=(const LoadoutRoomImpl&) = delete;
    ~LoadoutRoomImpl() override;

    LoadoutRoomView view() const override;
    bool configure_ugc_loadout(std::uint8_t team, bool in_game,
                               UgcLoadoutLibrary library = UgcLoadoutLibrary::construct) override;
    void open_ugc_loadout_from_pause(UgcLoadoutLibrary library) override;
    ui::DrawList ugc_loadout_draw_list(ui::PixelExtent extent) const override;
    void ugc_loadout_pointer_move(std::optional<ui::Point> pixels) override;
    void ugc_loadout_pointer_release(std::optional<ui::Point> pixels) override;
    void ugc_loadout_wheel(std::int32_t steps) override;
    void ugc_loadout_input(ui::InputEvent event) override;
    void handle_ugc_loadout_action(UgcLoadoutAction action) override;
    void play_ugc_loadout_cue(std::optional<UgcLoadoutAudioCue> cue) override;
    void apply_ugc_objectives_report(std::optional<std::uint8_t> previous_mode) override;
    void open_fixture_screen() override;
    void show_ugc_loadout_preview(UgcLoadoutLibrary library,
                                  const std::vector<std::string>& prefabs,
                                  const std::vector<std::uint8_t>& items, std::uint8_t team,
                                  bool in_game,
                                  const std::vector<UgcLoadoutObjective>& objectives) override;
    void open_class_loadouts(const std::filesystem::path& file) override;
    void close_class_loadouts() override;
    bool class_loadouts_open() const override;
    const ClassLoadoutMap& saved_loadouts() const override;
    void keep_session_loadouts(const ClassLoadoutMap& session) override;

private:
    // The frontend's services, and the other rooms through their functions.
    LoadoutServices services_;

    std::unique_ptr<ClassLoadoutStore> class_loadouts;
    UgcLoadoutMenuModel ugc_loadout_menu;
    ClassLoadoutMap saved_class_loadouts;
    // The last write of the saved loadouts failed: the next one is due even
    // when nothing changed.
    bool loadouts_unsaved = false;
};

}  // namespace quarrion::frontend
