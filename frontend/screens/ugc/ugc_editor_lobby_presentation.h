#pragma once
// The editor lobby screen: the framed window and its title, the members on
// the left with the invite button, the session settings on the right with
// the start button, and the leave button.
#include <string_view>

#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/screens/ugc/ugc_editor_presentation_kit.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct UgcEditorLobbyClassicLayout {
    ui::DrawRect frame{25, 5, 750, 589};
    ui::DrawRect title{120, 25, 560, 50};
    ui::DrawRect leave{54, 541, 170, 32};
    ui::DrawRect members_panel{56, 95, 340, 355};
    ui::DrawRect members_header{66, 105, 320, 40};
    ui::DrawRect first_member_row{66, 155, 320, 25};
    ui::DrawRect invite{60, 456, 332, 50};
    ui::DrawRect settings_panel{401, 95, 340, 355};
    ui::DrawRect settings_header{411, 105, 320, 40};
    ui::DrawRect first_setting_row{411, 145, 320, 42};
    ui::DrawRect button_strip{401, 452, 340, 54};
    ui::DrawRect start{405, 456, 332, 50};
    // Between the panels' buttons and the leave button.
    ui::DrawRect status{56, 510, 684, 26};
};

const UgcEditorLobbyClassicLayout& ugc_editor_lobby_classic_layout();

class UgcEditorLobbyPresentation {
public:
    // The player's own name stands in the first member row while the member
    // list is empty.
    static ui::DrawList build_layer(const UgcEditorLobbyModel& model, std::string_view player_name);
    // With the frontend's status line (its first line, as written) below the
    // panels; none when it is empty. Throws std::invalid_argument for an
    // impossible context.
    static ui::DrawList build(const UgcEditorLobbyModel& model,
                              const UgcEditorPresentationContext& context,
                              std::string_view status = {});
};

}  // namespace quarrion::frontend
