/*
 * Turns a catalogue name into a file path, loads the model at the chosen level of detail and
 * meshes it. The quality level becomes a divisor that the loader applies before handing the model
 * back, so the meshing step needs to know nothing about detail.
 */
#include "frontend/presentation/models/runtime_models.h"

#include "settings/client_settings.h"
#include "world/map/chunk_mesher.h"

namespace quarrion::frontend {

std::uint32_t model_detail_factor(settings::QualityLevel model_quality) {
    switch (model_quality) {
        case settings::QualityLevel::low:
            return 3;
        case settings::QualityLevel::medium:
            return 2;
        default:
            return 1;
    }
}

std::optional<std::filesystem::path> asset_model_path(const std::filesystem::path& asset_root,
                                                      std::string_view relative_name) {
    const std::filesystem::path relative{std::string(relative_name)};
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
    // Whole components are compared, so "kv6/../x.kv6" is refused while "kv6/a..b.kv6" passes. The
    // check is on the text alone and does not ask whether the file exists.
    for (const auto& component : relative)
        if (component == "..") return std::nullopt;
    return asset_root / relative;
}

std::optional<world::Kv6Model> load_runtime_model(const std::filesystem::path& path,
                                                  std::uint32_t detail_factor, std::string* error) {
    std::optional<world::Kv6Model> model = world::Kv6Model::load_file(path, error);
    if (!model) return std::nullopt;
    // Factors 0 and 1 both leave the model as loaded.
    if (detail_factor >= 2) model = model->inverse_scaled(detail_factor);
    return model;
}

world::ChunkMesh runtime_model_mesh(const world::Kv6Model& model, std::array<float, 3> tint) {
    return model.mesh(world::ChunkMesherConfig{}, tint);
}

}  // namespace quarrion::frontend
