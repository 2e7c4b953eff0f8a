#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "apps/asset_installer/retail_transport.h"
#include "updater/manifests/update_manifest.h"

// Whether the project's release manifest offers the packaged retail assets,
// and the texts shown when it does not. Nothing here keeps state; the fetch
// runs on the calling thread (the installer's worker thread or main thread).
namespace quarrion::assets {

struct RetailOffer {
    bool reached = false;  // a manifest answered 200 and went to the parser
    std::optional<updater::ComponentRelease> release;  // the "retail_assets" component
    std::string error;  // why no release is present; empty when none was expected to be missing
};

// updater.json beside the installer when it is a regular file, else the
// built-in address: the web origin and "/updates/stable.json".
std::string default_release_manifest_url(const std::filesystem::path& directory);
std::string built_in_release_manifest_url();

RetailOffer fetch_retail_offer(const RetailTransport& transport, const std::string& url);
RetailOffer retail_offer_from_manifest(std::string_view text);

std::string download_offline_message(std::string_view reason);
std::string download_unavailable_message();
// The unavailable text, followed by the parser's reason when the manifest was
// reached but could not be read, so a broken release is told apart from a
// release without a package.
std::string download_unavailable_message(std::string_view reason);

}  // namespace quarrion::assets
