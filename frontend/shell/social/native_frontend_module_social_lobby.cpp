// The social lobby glue as the create-match effects call it: until the
// lobby's start and join arrive no lobby is made or started here.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::queue_social_settings(const CreateMatchConfiguration&) {}

void NativeFrontendModule::Impl::submit_social_intent(FriendsLobbyIntent intent) {
    // Without the social service only leaving the friends-and-lobby screen
    // does anything.
    if (intent.kind != FriendsLobbyActionKind::back) return;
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

void NativeFrontendModule::Impl::open_social_match_lobby(const network::EmberlineSocialSnapshot&) {}

}  // namespace quarrion::frontend
