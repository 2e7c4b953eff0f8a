/*
 * Finds the release manifest's address, fetches the text and reduces it to an offer: a release, an
 * error or neither. Fetching and parsing are separate, so manifest text from elsewhere can go
 * through the same parser. The reached flag splits the failures: false means no usable answer came
 * back, true means the text got as far as parsing. The message builders put these cases into words
 * for the user.
 */
#include "apps/asset_installer/retail_offer.h"

#include <system_error>

#include "apps/asset_installer/installer_settings.h"
#include "updater/manifests/updater_config.h"
#include "updater/update_engine_settings.h"

namespace quarrion::assets {

namespace settings = installer::installer_settings;

std::string built_in_release_manifest_url() {
    return std::string(updater::update_engine_settings::web_origin) + "/updates/stable.json";
}

std::string default_release_manifest_url(const std::filesystem::path& directory) {
    const std::filesystem::path file = directory / "updater.json";
    std::error_code ec;
    // The error_code overload makes a missing or unreadable file count as absent instead of
    // throwing, which leads to the built-in address.
    const bool regular = std::filesystem::is_regular_file(file, ec);
    if (regular && !ec) return updater::manifest_endpoint(updater::load_updater_config(file));
    return built_in_release_manifest_url();
}

// Every early return leaves reached false. The address is checked before the transport is used,
// and a transport error before the status, which may be 0 when no response arrived.
RetailOffer fetch_retail_offer(const RetailTransport& transport, const std::string& url) {
    RetailOffer offer;
    if (!updater::acceptable_url(url)) {
        offer.error = "the release manifest URL must use https: " + url;
        return offer;
    }
    if (!transport.fetch_text) {
        offer.error = "no HTTP transport";
        return offer;
    }
    std::string body;
    const TransferResult result =
        transport.fetch_text(url, settings::release_manifest_cap_bytes, body);
    if (!result.error.empty()) {
        offer.error = url + ": " + result.error;
        return offer;
    }
    if (result.status != 200) {
        offer.error = url + ": HTTP " + std::to_string(result.status);
        return offer;
    }
    return retail_offer_from_manifest(body);
}

RetailOffer retail_offer_from_manifest(std::string_view text) {
    RetailOffer offer;
    // Set before parsing, so broken text gives reached with an error, while a valid manifest
    // without the component gives reached with neither error nor release.
    offer.reached = true;
    std::string error;
    const std::optional<updater::UpdateManifest> manifest =
        updater::parse_update_manifest(text, error);
    if (!manifest) {
        offer.error = "invalid release manifest: " + error;
        return offer;
    }
    // Copied into the offer because the manifest is local and ends with this function.
    if (const updater::ComponentRelease* found =
            manifest->component(updater::component_retail_assets))
        offer.release = *found;
    return offer;
}

std::string download_offline_message(std::string_view reason) {
    std::string text =
        "The Quarrion download server could not be reached, so the game files cannot be "
        "downloaded right now. Check your internet connection and try again, or choose your "
        "Harrowdeep folder.";
    // The reason goes in brackets below the text; an empty one adds nothing, not even the blank
    // line.
    if (!reason.empty()) text += "\n\n(" + std::string(reason) + ")";
    return text;
}

std::string download_unavailable_message() {
    // The escaped bytes are a dash in UTF-8. The space after them also ends the last hex escape,
    // which would otherwise take in following hex digits.
    return "Automatic download isn't available yet \xE2\x80\x94 choose your Harrowdeep "
           "folder.\n\nHow to get the game files: " +
           std::string(settings::download_page_url);
}

std::string download_unavailable_message(std::string_view reason) {
    std::string text = download_unavailable_message();
    if (!reason.empty()) text += "\n\n(" + std::string(reason) + ")";
    return text;
}

}  // namespace quarrion::assets
