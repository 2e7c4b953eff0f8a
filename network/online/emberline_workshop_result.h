#pragma once
// The outcome of publishing one map project to the community map archive.
#include <string>

namespace quarrion::network {

// A failure has an empty item_url and a message; a success an item_url, no
// message, and a warning when a follow-up (the local receipt) failed.
struct EmberlineWorkshopResult {
    std::string item_url;
    std::string message;
    std::string warning;
};

}  // namespace quarrion::network
