#pragma once
// The fixture tree QuarrionFixtureAssets writes (the asset tree, the server
// bundle and its maps), for the whole-program walks: written once for the
// programs now in the build's bin folder and copied into each walk's client
// folder. A copy takes a fraction of a second; the sanitised fixture program
// takes seconds of both cores to write a tree, and every walk lays out one
// or two clients.
#include <filesystem>
#include <functional>
#include <string>

namespace quarrion::testing {

// Copies the fixture tree into `folder` (which exists), writing it first
// when the programs of bin_dir() are newer than the copy kept beside it.
// Walks side by side take turns. What went wrong, or nothing.
std::string copy_fixture_tree(const std::filesystem::path& folder);

// Every file under `folder` (or the file it names) by its path, size and
// time of change: what a kept tree made from them was made from. Empty when
// there is no such file or folder.
std::string files_stamp(const std::filesystem::path& folder);

// Writes a tree into the folder it is given; what went wrong, or nothing.
using TreeWriter = std::function<std::string(const std::filesystem::path&)>;

// Copies the tree kept in `kept` into `folder` (which exists), each file with
// its time of change, after `write` has made it again there when the stamp
// kept beside it is not `stamp`. Processes side by side take turns on a lock
// in `kept`. What went wrong, or nothing.
std::string copy_kept_tree(const std::filesystem::path& kept, const std::string& stamp,
                           const TreeWriter& write, const std::filesystem::path& folder);

}  // namespace quarrion::testing
