/*
 * Reads, writes, recolours, shrinks, splits and meshes KV6 voxel models. Loading checks the sizes
 * and tables before it relies on them and derives each voxel's x and y from its place in the data,
 * so record order matters both there and in saving. Colouring works on the voxels and must
 * therefore come before meshing, which copies the colours into vertices. Positions are taken
 * relative to the pivot and multiplied by the scale; shrinking and splitting adjust these so that
 * the result stays where the full model was. The muzzle search at the end works on a finished
 * mesh.
 */
#include "world/models/kv6_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "core/asset_reads.h"
#include "world/map/chunk_mesher.h"

namespace quarrion::world {

namespace {

constexpr std::array<std::uint8_t, 4> kv6_magic = {'K', 'v', 'x', 'l'};
constexpr std::array<std::uint8_t, 4> palette_magic = {'S', 'P', 'a', 'l'};

// A cursor over little-endian bytes. The read methods do not check the bounds, so the caller must
// compare the size it needs with remaining() first; starts_with() checks for itself and does not
// advance.
class Kv6Reader {
public:
    explicit Kv6Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    std::uint8_t u8() { return bytes_[offset_++]; }
    std::uint16_t u16() {
        const std::uint16_t v =
            static_cast<std::uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
        offset_ += 2;
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // Starts with the last byte, which is the most significant: 78 56 34 12 (hex) reads as
        // 0x12345678 on a host of any byte order.
        for (int i = 3; i >= 0; --i)
            v = v << 8 | bytes_[offset_ + static_cast<std::size_t>(i)];
        offset_ += 4;
        return v;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    bool starts_with(std::span<const std::uint8_t, 4> magic) const {
        return remaining() >= 4 &&
               std::equal(magic.begin(), magic.end(),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(offset_));
    }
    void skip(std::size_t n) { offset_ += n; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Lets a failing check report and leave in one return statement; the text is dropped when the
// caller passed no error string.
std::optional<Kv6Model> fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

std::string at_offset(std::size_t offset) {
    return " at byte offset " + std::to_string(offset) + ".";
}

std::uint8_t scaled_channel(std::uint8_t value, float factor) {
    const float v = static_cast<float>(value) * factor;
    if (!(v > 0.0f)) return 0;  // also catches NaN
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

}  // namespace

// The data runs as header, voxel records, a count per x, a count per (x, y) and an optional
// palette. Records hold no x or y, so those are filled in only once the tables are read. The first
// failed check ends the load, and no partly filled model is returned.
std::optional<Kv6Model> Kv6Model::load(std::span<const std::uint8_t> bytes, std::string* error) {
    namespace lim = kv6_limits;
    Kv6Reader in(bytes);
    if (bytes.size() < lim::header_bytes)
        return fail(error, "KV6 data is truncated: the header needs 32 bytes, found " +
                               std::to_string(bytes.size()) + at_offset(0));
    if (!in.starts_with(kv6_magic))
        return fail(error, "KV6 data does not start with \"Kvxl\"" + at_offset(0));
    in.skip(4);
    Kv6Model model;
    const std::array<std::uint32_t*, 3> sizes = {&model.size_x, &model.size_y, &model.size_z};
    for (std::uint32_t* size : sizes) {
        const std::size_t at = in.offset();
        *size = in.u32();
        // Must precede the table arithmetic, since the sizes decide how much is read and allocated
        // below.
        if (*size == 0 || *size > lim::max_size)
            return fail(error, "KV6 model size " + std::to_string(*size) + " is outside 1 to " +
                                   std::to_string(lim::max_size) + at_offset(at));
    }
    for (float& p : model.pivot) {
        const std::size_t at = in.offset();
        p = in.f32();
        // The pivot is subtracted from every vertex position, so one NaN or infinity here would
        // spoil the whole mesh.
        if (!std::isfinite(p))
            return fail(error, "KV6 pivot is not a finite number" + at_offset(at));
    }
    const std::size_t count_at = in.offset();
    const std::uint32_t count = in.u32();
    if (count > lim::max_voxels)
        return fail(error, "KV6 voxel count " + std::to_string(count) + " is above the limit of " +
                               std::to_string(lim::max_voxels) + at_offset(count_at));
    // Worked out in 64 bits so that the products cannot wrap. A 12 by 10 base needs 12 * 4 + 12 *
    // 10 * 2 = 288 bytes of tables, whatever its height.
    const std::uint64_t table_bytes =
        std::uint64_t{model.size_x} * 4 + std::uint64_t{model.size_x} * model.size_y * 2;
    const std::uint64_t needed = std::uint64_t{count} * lim::voxel_record_bytes + table_bytes;
    // This one comparison covers the records and both tables, which is why the loops below read
    // without checking. It also comes before the voxel array is allocated, so a short input cannot
    // claim a large one.
    if (needed > in.remaining())
        return fail(error, "KV6 data is truncated: " + std::to_string(count) +
                               " voxels and their tables need " + std::to_string(needed) +
                               " bytes, found " + std::to_string(in.remaining()) +
                               at_offset(count_at + 4));

    const std::size_t records_at = in.offset();
    model.voxels.resize(count);
    for (Kv6Voxel& v : model.voxels) {
        v.b = in.u8();
        v.g = in.u8();
        v.r = in.u8();
        v.a = in.u8();
        const std::size_t z_at = in.offset();
        v.z = in.u16();
        if (v.z >= model.size_z)
            return fail(error, "KV6 voxel z " + std::to_string(v.z) +
                                   " is not below the model height " +
                                   std::to_string(model.size_z) + at_offset(z_at));
        // Six bits are kept, one for each face that mesh() tests.
        v.visibility = in.u8() & 0x3F;
        v.direction = in.u8();
        // Has to be noted now: a later team colour overwrites the black, and the flag is then the
        // only sign that the voxel may be repainted.
        v.default_color = v.r == 0 && v.g == 0 && v.b == 0;
    }

    const std::size_t xlen_at = in.offset();
    std::vector<std::uint32_t> xlen(model.size_x);
    std::uint64_t xlen_total = 0;
    for (std::uint32_t& n : xlen) {
        n = in.u32();
        xlen_total += n;
    }
    // The sum is 64 bits wide, so large entries cannot wrap round to the expected count.
    if (xlen_total != count)
        return fail(error, "KV6 x length table counts " + std::to_string(xlen_total) +
                               " voxels, the header " + std::to_string(count) + at_offset(xlen_at));

    // Index of the next record, carried on across all columns. If the counts for x 0 begin 2, 0,
    // 1, records 0 and 1 belong to y 0, none to y 1 and record 2 to y 2.
    std::size_t next = 0;
    for (std::uint32_t x = 0; x < model.size_x; ++x) {
        std::uint64_t slice = 0;
        const std::size_t slice_at = in.offset();
        for (std::uint32_t y = 0; y < model.size_y; ++y) {
            const std::uint16_t n = in.u16();
            slice += n;
            // Tested before the column's voxels are touched: with each slice held to its x count,
            // and those adding up to the voxel count, next cannot run past the array.
            if (slice > xlen[x])
                return fail(error, "KV6 x-y length table exceeds the x length of column " +
                                       std::to_string(x) + at_offset(in.offset() - 2));
            int previous_z = -1;
            for (std::uint16_t i = 0; i < n; ++i, ++next) {
                Kv6Voxel& v = model.voxels[next];
                v.x = static_cast<std::uint16_t>(x);
                v.y = static_cast<std::uint16_t>(y);
                // Equal values are refused as well, so a loaded model has no two voxels in one
                // cell. Starting from -1 allows a first z of 0.
                if (static_cast<int>(v.z) <= previous_z)
                    return fail(error,
                                "KV6 voxel z values of a column are not ascending" +
                                    at_offset(records_at + next * lim::voxel_record_bytes + 4));
                previous_z = v.z;
            }
        }
        // The check inside the loop catches only an excess; this one catches a slice that comes up
        // short, which would shift the records of every later x.
        if (slice != xlen[x])
            return fail(error, "KV6 x-y length table counts " + std::to_string(slice) +
                                   " voxels for x " + std::to_string(x) + ", the x length table " +
                                   std::to_string(xlen[x]) + at_offset(slice_at));
    }

    // Trailing bytes without this marker are ignored and the load still succeeds. The palette does
    // not affect the voxel colours; it is kept so that save() can write it back.
    if (in.starts_with(palette_magic)) {
        if (in.remaining() < lim::palette_bytes)
            return fail(error, "KV6 palette is truncated" + at_offset(in.offset()));
        in.skip(4);
        std::array<std::uint8_t, 768> palette{};
        for (std::uint8_t& c : palette)
            c = in.u8();
        model.palette = palette;
    }
    return model;
}

std::optional<Kv6Model> Kv6Model::load_file(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    core::record_asset_read(path, static_cast<bool>(in));
    if (!in) return fail(error, "unable to open KV6 file: " + path.string());
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Checked after each block, so an oversized file is given up at most one 64 KiB buffer
        // past the limit. The last read usually falls short and ends the loop, with gcount()
        // telling how much of the buffer is valid.
        if (bytes.size() > kv6_limits::max_file_bytes)
            return fail(error, "KV6 file is larger than 64 MiB: " + path.string());
    }
    // An ordinary end of file sets only the eof and fail bits; bad() singles out a real read
    // error.
    if (in.bad()) return fail(error, "unable to read KV6 file: " + path.string());
    std::string reason;
    auto model = load(bytes, &reason);
    if (!model) return fail(error, reason);
    return model;
}

// Writes the layout load() expects. The team-colour flag has no byte of its own and is recognised
// by black on loading, so a model saved after apply_default_color() with another colour comes back
// with those voxels as ordinary ones.
std::vector<std::uint8_t> Kv6Model::save() const {
    std::vector<Kv6Voxel> ordered = voxels;
    // The tables store only counts, so the records must follow x, then y, then z for load() to
    // give each its place; edited or reordered voxels are put right here on a copy.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Kv6Voxel& a, const Kv6Voxel& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    std::vector<std::uint8_t> out(kv6_magic.begin(), kv6_magic.end());
    put_u32(out, size_x);
    put_u32(out, size_y);
    put_u32(out, size_z);
    for (float p : pivot)
        put_u32(out, std::bit_cast<std::uint32_t>(p));
    put_u32(out, static_cast<std::uint32_t>(ordered.size()));
    for (const Kv6Voxel& v : ordered) {
        out.insert(out.end(), {v.b, v.g, v.r, v.a});
        put_u16(out, v.z);
        out.push_back(v.visibility);
        out.push_back(v.direction);
    }
    std::vector<std::uint32_t> xlen(size_x, 0);
    std::vector<std::uint16_t> xylen(std::size_t{size_x} * size_y, 0);
    for (const Kv6Voxel& v : ordered) {
        if (v.x >= size_x || v.y >= size_y) continue;  // not representable; load() would refuse
        ++xlen[v.x];
        // y runs fastest, matching the order in which load() walks this table.
        ++xylen[std::size_t{v.x} * size_y + v.y];
    }
    for (std::uint32_t n : xlen)
        put_u32(out, n);
    for (std::uint16_t n : xylen)
        put_u16(out, n);
    if (palette) {
        out.insert(out.end(), palette_magic.begin(), palette_magic.end());
        out.insert(out.end(), palette->begin(), palette->end());
    }
    return out;
}

// Emits a separate quad of four vertices for each visible face, without merging neighbours.
// Visibility is taken from the voxel and not worked out from its surroundings, so a voxel whose
// bits are all clear adds nothing.
ChunkMesh Kv6Model::mesh(const ChunkMesherConfig& config, std::array<float, 3> tint) const {
    ChunkMesh mesh;
    for (const Kv6Voxel& v : voxels) {
        const std::array<std::uint8_t, 3> rgb = {scaled_channel(v.r, tint[0]),
                                                 scaled_channel(v.g, tint[1]),
                                                 scaled_channel(v.b, tint[2])};
        for (std::uint8_t face = 0; face < 6; ++face) {
            if (!(v.visibility & (1u << face))) continue;
            const float shade = config.shading[face];
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            for (const auto& corner : voxel_face::corners[face]) {
                ChunkVertex vertex;
                const std::array<float, 3> cell = {static_cast<float>(v.x), static_cast<float>(v.y),
                                                   static_cast<float>(v.z)};
                for (int axis = 0; axis < 3; ++axis) {
                    // For cell 5, corner 1, pivot 2.5 and scale 2 this gives (5 + 1 - 2.5) * 2 =
                    // 7.
                    vertex.position[axis] =
                        (cell[axis] + static_cast<float>(corner[axis]) - pivot[axis]) * scale;
                    mesh.bounds_min[axis] = std::min(mesh.bounds_min[axis], vertex.position[axis]);
                    mesh.bounds_max[axis] = std::max(mesh.bounds_max[axis], vertex.position[axis]);
                }
                // Legacy lighting multiplies the shade into the colour, otherwise the colour stays
                // unshaded; texcoord0 carries the shade in both cases. A reader that applies
                // texcoord0 itself, as cosmetic_preview() does, would shade a legacy mesh twice.
                if (config.legacy_lighting) {
                    vertex.color0 = {scaled_channel(rgb[0], shade), scaled_channel(rgb[1], shade),
                                     scaled_channel(rgb[2], shade), v.a};
                    vertex.color1 = {face, 0, 1, 0};
                } else {
                    vertex.color0 = {rgb[0], rgb[1], rgb[2], v.a};
                    vertex.color1 = {face, 0, 0, 0};
                }
                vertex.texcoord0 = {shade, 1.0f, shade, 0.0f};
                vertex.texcoord1 = 1.0f;
                mesh.vertices.push_back(vertex);
            }
            // Two triangles sharing the diagonal from the first corner to the third, which needs
            // the corners listed in order around the face.
            mesh.indices.insert(mesh.indices.end(),
                                {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    return mesh;
}

// Groups the voxels into cubes of factor cells a side and makes one voxel of each occupied cube.
// With factor 2 and pivot 3, a voxel at x 4 moves to 2, the pivot to 1.5 and the scale from 1 to
// 2: (2 - 1.5) * 2 is still 4 - 3 = 1. Factors 0 and 1 return a plain copy, which also keeps 0 out
// of the divisions.
Kv6Model Kv6Model::inverse_scaled(std::uint32_t factor) const {
    if (factor < 2) return *this;
    struct Cell {
        std::uint32_t r = 0, g = 0, b = 0, a = 0, n = 0, defaults = 0;
        std::uint8_t visibility = 0;
        std::uint8_t direction = 0;
    };
    // Ordered by (x, y, z), which is model order for the reduced voxels.
    std::map<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>, Cell> cells;
    for (const Kv6Voxel& v : voxels) {
        const auto key = std::make_tuple(static_cast<std::uint16_t>(v.x / factor),
                                         static_cast<std::uint16_t>(v.y / factor),
                                         static_cast<std::uint16_t>(v.z / factor));
        Cell& c = cells[key];
        if (c.n == 0) c.direction = v.direction;
        c.r += v.r;
        c.g += v.g;
        c.b += v.b;
        c.a += v.a;
        c.n += 1;
        c.defaults += v.default_color ? 1 : 0;
        c.visibility |= v.visibility;
    }
    Kv6Model out;
    // Rounds up so that a partly filled last cube has room: size 5 at factor 2 becomes 3, as x 4
    // lands in cell 2.
    out.size_x = (size_x + factor - 1) / factor;
    out.size_y = (size_y + factor - 1) / factor;
    out.size_z = (size_z + factor - 1) / factor;
    for (int axis = 0; axis < 3; ++axis)
        out.pivot[axis] = pivot[axis] / static_cast<float>(factor);
    out.scale = scale * static_cast<float>(factor);
    out.palette = palette;
    out.voxels.reserve(cells.size());
    for (const auto& [key, c] : cells) {
        Kv6Voxel v;
        std::tie(v.x, v.y, v.z) = key;
        // A cell that is mostly team colour stays team-coloured, so the team
        // paint survives the reduction.
        v.default_color = c.defaults * 2 > c.n;
        // An exact half, such as 2 of 4, is no majority: the cell is then averaged over all its
        // voxels, the team-coloured ones included.
        if (!v.default_color) {
            v.r = static_cast<std::uint8_t>(c.r / c.n);
            v.g = static_cast<std::uint8_t>(c.g / c.n);
            v.b = static_cast<std::uint8_t>(c.b / c.n);
        }
        v.a = static_cast<std::uint8_t>(c.a / c.n);
        v.direction = c.direction;
        // The collected bits also hold faces that looked into gaps inside or between the cubes. A
        // face is kept only where the neighbouring cell is empty, so a hollow that vanishes in the
        // reduction leaves no hidden quads.
        std::uint8_t visible = 0;
        for (std::uint8_t face = 0; face < 6; ++face) {
            if (!(c.visibility & (1u << face))) continue;
            const auto& n = voxel_face::normals[face];
            const int nx = v.x + n[0], ny = v.y + n[1], nz = v.z + n[2];
            // Negative neighbours are sorted out before the cast, which would turn -1 into 65535.
            // The far sides need no such test, as no cell exists beyond them.
            const bool inside = nx >= 0 && ny >= 0 && nz >= 0;
            if (!inside || !cells.contains(std::make_tuple(static_cast<std::uint16_t>(nx),
                                                           static_cast<std::uint16_t>(ny),
                                                           static_cast<std::uint16_t>(nz))))
                visible |= static_cast<std::uint8_t>(1u << face);
        }
        v.visibility = visible;
        out.voxels.push_back(v);
    }
    return out;
}

// The offset is in voxels, before scaling, and moves the mesh the opposite way: adding 1 to the
// pivot shifts each vertex by -scale.
void Kv6Model::offset_pivots(std::array<float, 3> offset) {
    for (int axis = 0; axis < 3; ++axis)
        pivot[axis] += offset[axis];
}

void Kv6Model::apply_default_color(VxlColor color) {
    for (Kv6Voxel& v : voxels) {
        // The flag stays set after painting, so a later call can change the team colour again.
        if (!v.default_color) continue;
        v.r = color.r;
        v.g = color.g;
        v.b = color.b;
    }
}

void Kv6Model::apply_cosmetic_palette(std::array<std::uint8_t, 3> palette_rgb) {
    auto blend = [](std::uint8_t c, std::uint8_t p) {
        // 128 is the neutral value: 200 stays 200 with it, becomes 250 with 160, and with 255
        // reaches 398 and is capped at 255. Multiplying before dividing keeps the precision, in 32
        // bits so that the product fits.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, std::uint32_t{c} * p / 128));
    };
    for (Kv6Voxel& v : voxels) {
        if (v.default_color) continue;
        v.r = blend(v.r, palette_rgb[0]);
        v.g = blend(v.g, palette_rgb[1]);
        v.b = blend(v.b, palette_rgb[2]);
    }
}

// Cuts a one-piece arm model in two across x. Only the exact size 12 by 10 by 6 at scale 1 is
// accepted, so the split has to happen before any reduction by inverse_scaled(), which changes
// both.
std::optional<std::array<Kv6Model, 2>> Kv6Model::articulated_classic_arms() const {
    constexpr std::uint32_t split = 6;
    if (size_x != 12 || size_y != 10 || size_z != 6 || scale != 1.0f) return std::nullopt;
    std::array<Kv6Model, 2> parts;
    for (Kv6Model& part : parts) {
        part.size_x = split;
        part.size_y = size_y;
        part.size_z = size_z;
        part.scale = scale;
        part.palette = palette;
    }
    parts[0].pivot = pivot;
    // The second half's voxels move down by 6, and its pivot moves with them so that it meshes in
    // the same place: x 8 with pivot 4 lies at 4, and so does x 2 with pivot -2.
    parts[1].pivot = {pivot[0] - static_cast<float>(split), pivot[1], pivot[2]};
    for (const Kv6Voxel& v : voxels) {
        if (v.x < split) {
            parts[0].voxels.push_back(v);
        } else {
            Kv6Voxel moved = v;
            moved.x = static_cast<std::uint16_t>(v.x - split);
            parts[1].voxels.push_back(moved);
        }
    }
    return parts;
}

// Finds the centre of the front end of a mesh, where the front is the smallest y. It needs
// vertices in groups of four per quad, as mesh() emits them, and an empty mesh gives a default
// result.
ViewModelMuzzleTip view_model_muzzle_tip(const ChunkMesh& mesh) {
    if (mesh.vertices.empty()) return {};
    float min_y = std::numeric_limits<float>::max();
    for (const ChunkVertex& v : mesh.vertices)
        min_y = std::min(min_y, v.position[1]);
    // One voxel of the mesh: the smallest non-zero edge any quad has (whole
    // quads only: the diagonal of each reads its third corner).
    float voxel = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i + 3 < mesh.vertices.size(); i += 4)
        for (int axis = 0; axis < 3; ++axis) {
            // Vertices i and i + 2 are opposite corners, so their difference holds both edge
            // lengths at once and 0 on the axis the face looks along, which the test below skips.
            const float d =
                std::fabs(mesh.vertices[i + 2].position[axis] - mesh.vertices[i].position[axis]);
            if (d > 0.0f) voxel = std::min(voxel, d);
        }
    // Without a single whole quad of some extent there is nothing to measure, and a voxel counts
    // as one unit.
    if (voxel == std::numeric_limits<float>::max()) voxel = 1.0f;
    std::array<float, 2> lo = {std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::max()};
    std::array<float, 2> hi = {std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::lowest()};
    for (const ChunkVertex& v : mesh.vertices) {
        // Keeps the frontmost layer of voxels with a little slack for rounding: with min_y -10 and
        // voxel 1, vertices up to y -8.999 take part, so the back corners at -9 are included.
        if (v.position[1] > min_y + voxel * 1.001f) continue;
        lo[0] = std::min(lo[0], v.position[0]);
        hi[0] = std::max(hi[0], v.position[0]);
        lo[1] = std::min(lo[1], v.position[2]);
        hi[1] = std::max(hi[1], v.position[2]);
    }
    // The middle of the layer's extent in x and z, not an average of its vertices, so a side with
    // more faces does not pull the point towards it.
    return {{(lo[0] + hi[0]) * 0.5f, min_y, (lo[1] + hi[1]) * 0.5f}, true};
}

}  // namespace quarrion::world
