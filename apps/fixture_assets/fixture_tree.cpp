#include "apps/fixture_assets/fixture_tree.h"

#include <unistd.h>

#include <exception>
#include <fstream>
#include <optional>
#include <string_view>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "updater/codecs/sha256.h"
#include "updater/file_util.h"

namespace quarrion::fixture_assets {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view manifest_name = "asset-manifest.json";

// The client's own packaged files that it reads beside the retail tree. A
// real install brings them with the client; the fixture brings the ones the
// client asks for, with no entries where the client takes none: no weapon
// cosmetic has presentation data, so every weapon sounds and aims as its
// stock model does.
constexpr std::string_view weapon_presentation_file = "cosmetics/weapon-presentation.json";
constexpr std::string_view no_weapon_presentations = "{\"weapons\": []}\n";

// Replaces the file through a sibling temporary and a rename, so a reader
// sees the old file or the whole new one. Unlike updater::write_file_atomic
// it does not sync: the tree is regenerated on demand, and a sync of each of
// its thousand-odd files would make writing it take seconds. The manifest,
// written last, is synced.
bool replace_file(const fs::path& target, std::string_view bytes, std::string& error) {
    fs::path temporary = target;
    temporary += ".fixture-tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            error = "its temporary file " + temporary.string() + " could not be written";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (!ec) return true;
    error = ec.message();
    fs::remove(temporary, ec);
    return false;
}

// A folder of the client's own files, copied as they are below `into`: the
// catalogue built into the client records the cosmetics' digests.
bool copy_client_folder(TreeWriter& client, const fs::path& folder, std::string_view into,
                        std::string_view what) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string error;
        const std::optional<std::string> bytes = updater::read_text_file(it->path(), error);
        if (!bytes)
            return client.fail("could not read " + std::string(what) + " file " +
                               it->path().string() + ": " + error);
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (!client.add(std::string(into) + relative, *bytes)) return false;
    }
    if (ec)
        return client.fail("could not list the " + std::string(what) + " files in " +
                           folder.string());
    return true;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

FixtureTreeResult write_tree(const FixtureTreeOptions& options) {
    FixtureTreeResult result;
    if (options.program_folder.empty()) {
        result.error = "fixture tree needs a program folder";
        return result;
    }
    TreeWriter tree(options.program_folder / "assets" / "original");
    // The client's files are not part of the retail tree: its manifest does
    // not list them.
    TreeWriter client(options.program_folder / "assets" / "client");
    const auto finish = [&](bool ok) {
        result.ok = ok;
        result.files = tree.count();
        if (!ok) result.error = tree.error();
        return result;
    };

    // Fonts first: a missing font root ends the run before anything else is
    // written.
    if (!write_fonts(tree, options.font_root) || !write_images(tree) || !write_skydomes(tree) ||
        !write_models(tree) || !write_sounds(tree) || !write_training_map(tree))
        return finish(false);
    if (!client.add(weapon_presentation_file, no_weapon_presentations) ||
        !copy_client_folder(client, options.cosmetics_root, "cosmetics/", "cosmetic") ||
        !copy_client_folder(client, options.ui_root, "ui/", "interface") ||
        !write_crate_models(client))
        return finish(tree.fail(client.error()));
    // Saved map projects lie beside the settings file, outside both trees.
    TreeWriter maps(options.program_folder / "hosted_ugc" / "maps");
    if (!write_ugc_projects(maps)) return finish(tree.fail(maps.error()));
    if (!options.server_program.empty()) {
        TreeWriter server(options.program_folder / "server");
        if (!write_server_bundle(server, options.server_program))
            return finish(tree.fail(server.error()));
    }

    std::string write_error;
    const fs::path manifest = options.program_folder / manifest_name;
    if (!updater::write_file_atomic(manifest, tree.manifest(), write_error))
        return finish(tree.fail("could not write fixture manifest " + manifest.string() + ": " +
                                write_error));
    return finish(true);
}

}  // namespace

SharedFile shared_file(std::string bytes) {
    SharedFile file{std::move(bytes), {}};
    file.sha256 = updater::sha256_hex(file.bytes);
    return file;
}

TreeWriter::TreeWriter(fs::path root) : root(std::move(root)) {}

bool TreeWriter::add(std::string_view relative, std::string_view bytes) {
    if (files.contains(relative)) return true;
    return write(relative, bytes, updater::sha256_hex(bytes));
}

bool TreeWriter::add(std::string_view relative, const SharedFile& file) {
    if (files.contains(relative)) return true;
    if (file.bytes.empty()) return fail("could not encode fixture file " + std::string(relative));
    return write(relative, file.bytes, file.sha256);
}

bool TreeWriter::write(std::string_view relative, std::string_view bytes, std::string sha256) {
    const fs::path target = root / fs::path(relative);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("could not create the folder of " + target.string() + ": " + ec.message());
    if (std::string write_error; !replace_file(target, bytes, write_error))
        return fail("could not write fixture file " + target.string() + ": " + write_error);
    files.emplace(std::string(relative), Entry{bytes.size(), std::move(sha256)});
    return true;
}

bool TreeWriter::add(std::string_view relative, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return fail("could not encode fixture file " + std::string(relative));
    return add(relative,
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool TreeWriter::contains(std::string_view relative) const {
    return files.contains(relative);
}

std::string TreeWriter::manifest() const {
    std::uint64_t total = 0;
    std::string entries;
    for (const auto& [path, entry] : files) {
        total += entry.size;
        if (!entries.empty()) entries += ",\n";
        entries += "    {\"path\": " + json_string(path) +
                   ", \"size\": " + std::to_string(entry.size) + ", \"sha256\": \"" + entry.sha256 +
                   "\"}";
    }
    return "{\n  \"schema\": 1,\n  \"file_count\": " + std::to_string(files.size()) +
           ",\n  \"total_bytes\": " + std::to_string(total) + ",\n  \"files\": [\n" + entries +
           "\n  ]\n}\n";
}

bool TreeWriter::fail(std::string text) {
    failure = std::move(text);
    return false;
}

FixtureTreeResult write_fixture_tree(const FixtureTreeOptions& options) {
    try {
        return write_tree(options);
    } catch (const std::exception& e) {
        FixtureTreeResult result;
        result.error = std::string("fixture tree could not be written: ") + e.what();
        return result;
    }
}

}  // namespace quarrion::fixture_assets
