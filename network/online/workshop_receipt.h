#pragma once
// The publication receipt the publisher leaves beside a published project
// (format in ugc_publication_receipt.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarrion::network {

struct EmberlineWorkshopProject;

// Writes "<identifier>.publication.json" in folder for the published project
// and its page URL, replacing an earlier receipt in one step. False on any
// failure, an earlier receipt untouched; never throws. The temporary sibling
// is named with a fresh random number unless one is given (tests pin it).
bool save_workshop_receipt(const std::filesystem::path& folder, const std::string& identifier,
                           const EmberlineWorkshopProject& project, const std::string& url,
                           std::optional<std::uint32_t> temporary_number = std::nullopt);

}  // namespace quarrion::network
