#include "apps/client/graphical_startup.h"

#include <iostream>

namespace quarrion::client {

int run_graphical(const core::LaunchOptions&, core::Application&) {
    std::cerr << "QuarrionClient: graphical start-up is not available in this build\n";
    return 1;
}

}  // namespace quarrion::client
