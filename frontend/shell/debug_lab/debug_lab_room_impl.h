#pragma once
// The debug lab room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through debug_lab_room.h, whose notes tell what each function does.
#include "frontend/shell/debug_lab/debug_lab_room.h"

namespace quarrion::frontend {

class DebugLabRoomImpl final : public DebugLabRoom {
public:
    explicit DebugLabRoomImpl(DebugLabServices services);
    DebugLabRoomImpl(const DebugLabRoomImpl&) = delete;
    DebugLabRoomImpl& operator=(const DebugLabRoomImpl&) = delete;
    ~DebugLabRoomImpl() override;

    DebugLabRoomView view() const override;
    // The lab's screen; its keys and buttons come raw from the input room.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    ScreenKey screen_key_down(FrontendScreen screen, const platform::WindowEvent& event) override;
    bool screen_pointer_button(FrontendScreen screen, const platform::WindowEvent& event,
                               std::optional<ui::Point> pixels) override;
    void screen_toggle(FrontendScreen screen) override;
    void screen_shut(FrontendScreen screen) override;
    bool start_on_effect(std::string_view effect) override;
    void toggle() override;
    void close() override;
    void release_triggers() override;
    void pump(double period_seconds) override;
    void key_press(std::uint32_t scancode) override;
    void pointer_button(bool left, bool pressed) override;
    void wheel(std::int32_t steps) override;
    void set_grave_model(const world::Kv6Model& model) override;

private:
    // In a live or hosted match the lab is refused: the developer-tools
    // message is said and the lab shut. True when refused.
    bool refused_in_match();

    DebugLabServices services_;
    std::unique_ptr<world::GameplayDebugLab> gameplay_debug_lab;
    // The start-up effect waits for the boot's preload to play once.
    bool start_effect_pending = false;
};

}  // namespace quarrion::frontend
