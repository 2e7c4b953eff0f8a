// The social lobby glue and local hosting as the create-match effects call
// them, until the online lobby and the local server arrive: no lobby is ever
// active, and a local match cannot be started.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::queue_social_settings(const CreateMatchConfiguration&) {}

void NativeFrontendModule::Impl::submit_social_intent(FriendsLobbyIntent intent) {
    // Without the social service only leaving the friends-and-lobby screen
    // does anything.
    if (intent.kind != 0) return;
    friends_lobby_menu.leave();
    set_text_input(false);
    if (navigation.pop()) play_menu_sound(1);
}

bool NativeFrontendModule::Impl::start_active_social_lobby(const CreateMatchConfiguration&, bool) {
    return false;
}

bool NativeFrontendModule::Impl::leave_active_social_lobby() {
    return false;
}

bool NativeFrontendModule::Impl::send_active_lobby_chat(std::string_view) {
    return false;
}

bool NativeFrontendModule::Impl::send_lobby_member_action(const CreateMatchMemberEffect&) {
    return false;
}

void NativeFrontendModule::Impl::open_social_match_lobby(const network::EmberlineSocialSnapshot&) {}

void NativeFrontendModule::Impl::begin_local_match(const CreateMatchConfiguration&, bool) {
    status_message = "Local matches are not available in this build.";
}

}  // namespace quarrion::frontend
