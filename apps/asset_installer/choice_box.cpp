/*
 * Turns a first-run plan into a message box, and the pressed button back into an action.
 * build_choice_box composes the text and buttons from the plan, the download offer, the folder
 * search and the last error; ask_choice passes them to SDL, and choice_for_button decodes the id
 * that comes back. Both directions rest on one rule: a button's id is the index of its action in
 * screen.actions, so the same screen must be used for building and decoding. Nothing is kept
 * between calls.
 */
#include "apps/asset_installer/choice_box.h"

#include <SDL.h>

#include "apps/asset_installer/download_run.h"
#include "apps/asset_installer/installer_options.h"
#include "apps/asset_installer/installer_settings.h"
#include "apps/asset_installer/message_box.h"

namespace quarrion::installer {

namespace {

// Any last_error text turns the found-folder label into a retry, whichever action left it; the
// download label follows the plan's own retry flag instead.
std::string button_label(updater::FirstRunAction action, const updater::FirstRunScreen& screen,
                         const assets::RetailOffer& offer, const std::string& last_error) {
    switch (action) {
        case updater::FirstRunAction::use_found_folder:
            return last_error.empty() ? "Use the found folder" : "Try the found folder again";
        case updater::FirstRunAction::choose_folder:
            return "Choose folder...";
        case updater::FirstRunAction::download: {
            // A release of 52428800 bytes reads "50.0 MB"; with no release the label still forms,
            // showing "0.0 MB".
            const std::string size = megabytes(offer.release ? offer.release->size : 0);
            return (screen.retry_download ? "Retry download (" : "Download game assets (") + size +
                   ")";
        }
        case updater::FirstRunAction::open_download_page:
            return "Open " + std::string(installer_settings::download_page_label);
    }
    // Reached only for a value outside the cases above, which then gets an empty label.
    return {};
}

}  // namespace

ChoiceBoxContent build_choice_box(const updater::FirstRunScreen& screen,
                                  const assets::RetailOffer& offer,
                                  const assets::DetectedAssetSource& detection,
                                  const std::string& last_error) {
    ChoiceBoxContent content;
    content.title = "Get the original game files";
    std::string& text = content.message;
    text = "Quarrion does not include the original Harrowdeep files. ";
    // The download is mentioned only when the manifest was reached and names a release; otherwise
    // the text explains the import alone.
    if (offer.reached && offer.release)
        text +=
            "Import them from your own copy of Harrowdeep or download them; both end with "
            "the same verified files.";
    else
        text += "Import them from your own copy of Harrowdeep (the folder that contains zhq.exe).";
    if (detection.game_directory) text += "\n\nFound: " + path_to_utf8(*detection.game_directory);
    if (screen.download_notice == updater::DownloadNotice::unavailable)
        text += "\n\n" + assets::download_unavailable_message(offer.error);
    else if (screen.download_notice == updater::DownloadNotice::offline)
        text += "\n\n" + assets::download_offline_message(offer.error);
    if (!last_error.empty()) text += "\n\nThe last attempt did not work:\n" + last_error;

    // Three actions get the ids 0, 1 and 2. Cancel's 1000 lies outside the indices as long as a
    // plan has no more than 1000 actions.
    for (std::size_t i = 0; i < screen.actions.size(); ++i) {
        const updater::FirstRunAction action = screen.actions[i];
        content.buttons.push_back({static_cast<int>(i),
                                   button_label(action, screen, offer, last_error),
                                   action == screen.default_action, false});
    }
    content.buttons.push_back({choice_cancel_id, "Cancel", false, true});
    return content;
}

std::optional<updater::FirstRunAction> choice_for_button(const updater::FirstRunScreen& screen,
                                                         int pressed_id) {
    // Cancel's id, negative ids and ids past the end all leave here, so the index below stays in
    // range.
    if (pressed_id < 0 || static_cast<std::size_t>(pressed_id) >= screen.actions.size())
        return std::nullopt;
    return screen.actions[static_cast<std::size_t>(pressed_id)];
}

ChoiceAnswer ask_choice(SDL_Window* window, const updater::FirstRunScreen& screen,
                        const assets::RetailOffer& offer,
                        const assets::DetectedAssetSource& detection,
                        const std::string& last_error) {
    // The SDL structures below hold bare pointers into this object's strings, so it must live,
    // unchanged, until the box has closed.
    const ChoiceBoxContent content = build_choice_box(screen, offer, detection, last_error);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const ChoiceButton& button : content.buttons) {
        Uint32 flags = 0;
        if (button.return_default) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (button.escape_default) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({flags, button.id, button.label.c_str()});
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = window;
    data.title = content.title.c_str();
    data.message = content.message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    data.colorScheme = nullptr;
    // Starts as Cancel, so a value left unwritten would decode to no action.
    int pressed = choice_cancel_id;
    ChoiceAnswer answer;
    if (show_message_box(data, pressed) != 0) {
        // Read before any other SDL call can replace the error text.
        const char* reason = SDL_GetError();
        answer.error = std::string("the first-run choice could not be shown: ") +
                       (reason != nullptr && *reason != '\0' ? reason : "unknown error");
        return answer;
    }
    // No action together with an empty error tells the caller that the player backed out.
    answer.action = choice_for_button(screen, pressed);
    return answer;
}

}  // namespace quarrion::installer
