#pragma once
// The fixture tree QuarrionFixtureAssets writes (the asset tree, the server
// bundle and its maps), for the whole-program walks: written once for the
// programs now in the build's bin folder and copied into each walk's client
// folder. A copy takes a fraction of a second; the sanitised fixture program
// takes seconds of both cores to write a tree, and every walk lays out one
// or two clients.
#include <filesystem>
#include <string>

namespace quarrion::testing {

// Copies the fixture tree into `folder` (which exists), writing it first
// when the programs of bin_dir() are newer than the copy kept beside it.
// Walks side by side take turns. What went wrong, or nothing.
std::string copy_fixture_tree(const std::filesystem::path& folder);

}  // namespace quarrion::testing
