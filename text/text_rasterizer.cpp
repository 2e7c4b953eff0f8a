/*
 * Loads one font file from under an asset root and serves single-line text rasters from a
 * least-recently-used cache. Construction runs initialize, which validates the configuration,
 * shares font bytes across the process and opens the FreeType and HarfBuzz handles; a failure is
 * stored and later reported as not ready. A request goes through prepare, which normalises the
 * text and builds a cache key without locking, then through the locked lookup, and on a miss on to
 * rasterize_uncached. One mutex guards the caches, the counters and the face, so helpers that
 * touch them expect it held.
 */
#include "text/text_rasterizer.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include <hb-ft.h>

#include "text/text_limits.h"
#include "text/text_normalization.h"
#include "text/text_rasterizer_impl.h"

namespace quarrion::text {
namespace {

// A view of a literal, so initialization_error can return it after the Impl is gone.
constexpr std::string_view moved_from_message = "text rasterizer was moved from";

// The path as UTF-8 in generic form: components joined by "/", a root
// directory written as a leading "/".
std::string path_utf8(const std::filesystem::path& path) {
    // Built piece by piece so that separators are "/" on every platform. A trailing slash yields
    // an empty last component, which is skipped: "fonts/a/" becomes "fonts/a".
    std::string out;
    const std::u8string root_name = path.root_name().generic_u8string();
    out.append(root_name.begin(), root_name.end());
    if (path.has_root_directory()) out.push_back('/');
    bool first = true;
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::u8string piece = part.generic_u8string();
        if (piece.empty()) continue;
        if (!first) out.push_back('/');
        out.append(piece.begin(), piece.end());
        first = false;
    }
    return out;
}

// FNV-1a: XOR first, then multiply, with the product wrapping modulo 2^64. The cast to an unsigned
// byte keeps bytes from 0x80 up from being sign-extended into the upper bits. Empty input returns
// the offset basis.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = text_limits::fnv1a_offset_basis;
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= text_limits::fnv1a_prime;
    }
    return hash;
}

// Zero-padded to a fixed width, so 255 gives 00000000000000ff. The buffer's 17th byte is for
// snprintf's terminator.
std::string hex16(std::uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return std::string(digits, 16);
}

// Compares by components, not by string prefix, so with root /srv/assets the path
// /srv/assets2/a.ttf gives ../assets2/a.ttf and counts as outside. The comparison is purely
// lexical, so both paths must already be resolved. An empty relative path means that no relation
// exists, as with different root names.
bool outside_root(const std::filesystem::path& resolved, const std::filesystem::path& root) {
    const std::filesystem::path relative = resolved.lexically_relative(root);
    if (relative.empty() && resolved != root) return true;
    if (relative.has_root_directory()) return true;
    for (const std::filesystem::path& part : relative)
        if (part == "..") return true;
    return false;
}

// Code points that draw nothing and need no glyph: C0 controls, DEL, the
// zero-width (non-)joiner and the variation selectors.
bool needs_no_glyph(std::uint32_t cp) {
    // Line breaks fall under the first test, so coverage accepts them although prepare refuses
    // such text with multiline_text.
    return cp < 0x20 || cp == 0x7F || cp == 0x200C || cp == 0x200D ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// One loaded copy of each font file for every rasterizer of the process. A
// copy is shared while some rasterizer holds it and the file keeps the size
// and modification time it was read with; otherwise the file is read again.
// Its fingerprint is kept with that size and time after the last rasterizer
// has let the copy go, so a file read again is not hashed again (a frontend
// started after another's stop hashed megabytes of fonts each time); past a
// few dozen files those of copies no one holds are forgotten.
constexpr std::size_t remembered_font_files = 32;

// The weak pointer lets the bytes go with their last rasterizer, while the size, time and
// fingerprint stay usable.
struct LoadedFontFile {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    std::uint64_t fingerprint = 0;
    std::weak_ptr<const std::vector<std::uint8_t>> bytes;
};

// Keyed by resolved path, so different spellings of one font's path share an entry. The mutex
// guards the map and its entries.
struct LoadedFontFiles {
    std::mutex mutex;
    std::map<std::filesystem::path, LoadedFontFile> files;
};

// Never destroyed, so a rasterizer made or dropped late in the process's exit
// still finds it.
LoadedFontFiles& loaded_font_files() {
    static LoadedFontFiles* const files = new LoadedFontFiles;
    return *files;
}

// Leaves the key's value unset, which is how rasterize recognises a request that prepare refused.
TextCacheKey key_error(TextErrorCode code, std::string message) {
    TextCacheKey key;
    key.error = code;
    key.error_message = std::move(message);
    return key;
}

}  // namespace

std::string ft_error(std::string_view operation, int code) {
    std::string message(operation);
    message += " failed with FreeType error ";
    message += std::to_string(code);
    return message;
}

// Also runs after an initialization that stopped halfway, hence the null test on every handle.
TextRasterizer::Impl::~Impl() {
    // HarfBuzz holds a reference on the face, and the face reads font_bytes,
    // so the handles go first and in this order; the bytes go last.
    if (shaping_buffer != nullptr) hb_buffer_destroy(shaping_buffer);
    if (stroker != nullptr) FT_Stroker_Done(stroker);
    // Without a lookup-keeping font, shaping_font is the same pointer as hb_font and must be
    // released only once.
    if (shaping_font != nullptr && shaping_font != hb_font) hb_font_destroy(shaping_font);
    if (hb_font != nullptr) hb_font_destroy(hb_font);
    // The face goes before its library, because FT_Done_FreeType destroys the faces still open in
    // it.
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
    recency.clear();
    coverage_memo.clear();
    cache.clear();
}

void TextRasterizer::Impl::fail_initialization(TextErrorCode code, std::string message) {
    init_code = code;
    init_message = std::move(message);
}

bool TextRasterizer::Impl::ready() const {
    // The code is tested as well as the handles: a failure after the face opens, such as a font
    // without a Unicode charmap, leaves library and face set.
    return init_code == TextErrorCode::none && library != nullptr && face != nullptr &&
           hb_font != nullptr;
}

// Runs once, from the constructor. Each failure records its code and message and returns at once,
// leaving the handles opened so far to the destructor.
void TextRasterizer::Impl::initialize() {
    namespace fs = std::filesystem;
    if (config.asset_root.empty() || config.font_asset.empty())
        return fail_initialization(TextErrorCode::invalid_configuration,
                                   "asset root and font asset must both be configured");
    // Zero cache entries is allowed and turns raster caching off; only then may the cache's byte
    // limit be zero too.
    if (config.max_utf8_bytes == 0 || config.max_glyphs == 0 || config.max_pixel_height == 0 ||
        config.max_bitmap_dimension == 0 || config.max_bitmap_bytes < 4 ||
        (config.max_cache_entries != 0 && config.max_cache_bytes == 0))
        return fail_initialization(TextErrorCode::invalid_configuration,
                                   "text rasterizer limits are invalid or internally inconsistent");
    if (config.default_pixel_height == 0 || config.default_pixel_height > config.max_pixel_height)
        return fail_initialization(TextErrorCode::invalid_configuration,
                                   "default font pixel height is outside configured limits");

    std::error_code ec;
    // Symbolic links are resolved here and for the font below, so outside_root compares real
    // locations and a link that leads out of the root is refused.
    const fs::path root = fs::weakly_canonical(config.asset_root, ec);
    std::error_code status_ec;
    if (ec || !fs::is_directory(fs::status(root, status_ec)) || status_ec)
        return fail_initialization(
            TextErrorCode::invalid_configuration,
            "asset root does not resolve to a directory: " + path_utf8(config.asset_root));

    // A font path with a root directory is taken as given instead of being joined to the root, but
    // it must still resolve inside it.
    const fs::path candidate =
        config.font_asset.has_root_directory() ? config.font_asset : root / config.font_asset;
    std::error_code resolve_ec;
    resolved_font_path = fs::weakly_canonical(candidate, resolve_ec);
    if (resolve_ec || outside_root(resolved_font_path, root))
        return fail_initialization(TextErrorCode::invalid_configuration,
                                   "font asset resolves outside the configured asset root");

    std::error_code file_ec;
    const fs::file_status file_status = fs::status(resolved_font_path, file_ec);
    if (file_ec || !fs::is_regular_file(file_status))
        return fail_initialization(
            TextErrorCode::invalid_configuration,
            "font asset is not a regular file: " + path_utf8(resolved_font_path));
    // Relative to the root, so cache keys do not change when the whole asset directory moves.
    font_asset_id = path_utf8(resolved_font_path.lexically_relative(root));
    // Chosen by file name alone. It decides how an ink span in 1/64 pixels becomes a width: a span
    // of 100 gives 100 / 64 = 1 when truncated and (100 + 32) / 64 = 2 when rounded.
    truncate_ink_width =
        resolved_font_path.filename() == text_limits::truncated_ink_width_font_name;

    // Checked before the buffer is allocated, so the size on disk cannot ask for more than the
    // limit.
    std::error_code size_ec;
    const std::uintmax_t size = fs::file_size(resolved_font_path, size_ec);
    if (size_ec || size == 0 || size > text_limits::max_font_file_bytes)
        return fail_initialization(TextErrorCode::font_failure, "font file has an invalid size: " +
                                                                    path_utf8(resolved_font_path));

    // Opened even when a shared copy turns out to exist, so a font that cannot be opened fails in
    // either case.
    std::ifstream in(resolved_font_path, std::ios::binary);
    if (!in)
        return fail_initialization(TextErrorCode::font_failure,
                                   "cannot open font bytes: " + path_utf8(resolved_font_path));
    // Without a modification time the shared table is neither consulted nor updated, and this
    // rasterizer reads and hashes its own copy.
    std::error_code time_ec;
    const fs::file_time_type written = fs::last_write_time(resolved_font_path, time_ec);
    LoadedFontFiles& loaded = loaded_font_files();
    // Held until initialize returns, reading and hashing included. A second rasterizer starting on
    // the same file waits, then finds the finished copy instead of reading it again.
    const std::lock_guard<std::mutex> hold(loaded.mutex);
    // Runs before the lookup, so this font's own entry may go too if nobody holds its bytes; it is
    // then hashed again. Entries in use stay, so the table can remain above the limit.
    if (loaded.files.size() > remembered_font_files)
        std::erase_if(loaded.files, [](const auto& entry) { return entry.second.bytes.expired(); });
    bool fingerprint_known = false;
    if (!time_ec) {
        const auto found = loaded.files.find(resolved_font_path);
        if (found != loaded.files.end() && found->second.size == size &&
            found->second.written == written) {
            // May come back null when the last holder has gone. The fingerprint still applies, so
            // the file is read below but not hashed.
            font_bytes = found->second.bytes.lock();
            font_fingerprint = found->second.fingerprint;
            fingerprint_known = true;
        }
    }
    if (font_bytes == nullptr) {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
        if (!in || static_cast<std::uintmax_t>(in.gcount()) != size)
            return fail_initialization(
                TextErrorCode::font_failure,
                "failed while reading font bytes: " + path_utf8(resolved_font_path));
        if (!fingerprint_known)
            font_fingerprint = fnv1a(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        font_bytes = std::move(bytes);
        // Replaces an entry whose size or time no longer matches. Rasterizers holding the older
        // bytes keep them through their own pointers.
        if (!time_ec)
            loaded.files[resolved_font_path] = {size, written, font_fingerprint, font_bytes};
    }
    init_message.clear();

    if (const FT_Error e = FT_Init_FreeType(&library); e != 0) {
        // Cleared so that the destructor does not release a library that was never set up.
        library = nullptr;
        return fail_initialization(TextErrorCode::font_failure, ft_error("FT_Init_FreeType", e));
    }
    // FreeType does not copy the buffer, so font_bytes must live as long as the face. Index 0
    // picks the first face of a font collection.
    if (const FT_Error e = FT_New_Memory_Face(library, font_bytes->data(),
                                              static_cast<FT_Long>(font_bytes->size()), 0, &face);
        e != 0) {
        face = nullptr;
        return fail_initialization(TextErrorCode::font_failure, ft_error("FT_New_Memory_Face", e));
    }
    // covers_locked passes Unicode code points to FT_Get_Char_Index, which looks them up in the
    // selected charmap.
    if (const FT_Error e = FT_Select_Charmap(face, FT_ENCODING_UNICODE); e != 0)
        return fail_initialization(TextErrorCode::font_failure, ft_error("FT_Select_Charmap", e));
    // A width of 0 means the same as the height. The size is set before the HarfBuzz font is
    // created, since that font takes its scale from the face.
    if (const FT_Error e = FT_Set_Pixel_Sizes(face, 0, config.default_pixel_height); e != 0)
        return fail_initialization(TextErrorCode::font_failure, ft_error("FT_Set_Pixel_Sizes", e));
    face_pixel_height = config.default_pixel_height;

    hb_font = hb_ft_font_create_referenced(face);
    if (hb_font == nullptr)
        return fail_initialization(TextErrorCode::font_failure,
                                   "hb_ft_font_create_referenced returned null");
    hb_ft_font_set_load_flags(hb_font, text_limits::render_load_flags);
    shaping_font = hb_font;
    // Kept lookups follow the parent's scale but not a variable font's
    // coordinates, so such a face shapes with HarfBuzz's font directly.
    if (config.max_glyph_cache_bytes != 0 && !FT_HAS_MULTIPLE_MASTERS(face)) {
        lookups.parent = hb_font;
        // The lookups keep the address of this member, so the Impl must stay where it is. Moving a
        // TextRasterizer moves only the pointer to it.
        lookups.pixel_height = &face_pixel_height;
        if (hb_font_t* kept = make_shaping_font(lookups)) shaping_font = kept;
    }

    // The part of the key that is the same for every request; it ends just where prepare appends
    // the height.
    key_prefix = std::string(text_limits::cache_key_version) + "\nfont=" + font_asset_id +
                 "\nfingerprint=" + hex16(font_fingerprint) + "\npixel-height=";
}

// Validates a request and builds its key. It reads only what initialize has set, so cache_key can
// call it without the mutex. On refusal the key carries the error and the other fields are not
// filled in.
TextRasterizer::Impl::PreparedRequest TextRasterizer::Impl::prepare(
    const TextRasterRequest& request) const {
    PreparedRequest prepared;
    if (!ready()) {
        prepared.key = key_error(TextErrorCode::not_ready, init_message);
        return prepared;
    }
    // Counts the caller's bytes, before normalisation can change the length.
    // TextPieceMeasure::measure applies the same limit to a piece's original bytes.
    if (request.text.size() > config.max_utf8_bytes) {
        prepared.key = key_error(TextErrorCode::limit_exceeded,
                                 "UTF-8 input exceeds the configured byte limit");
        return prepared;
    }
    // Only an absent height takes the default; an explicit 0 is refused.
    const std::uint32_t height = request.pixel_height.value_or(config.default_pixel_height);
    if (height == 0 || height > config.max_pixel_height) {
        prepared.key = key_error(TextErrorCode::limit_exceeded,
                                 "requested font pixel height is outside configured limits");
        return prepared;
    }
    NormalizedText normalized = normalize_utf8(request.text, request.text_case);
    if (!normalized.error.empty()) {
        prepared.key = key_error(TextErrorCode::invalid_utf8, std::move(normalized.error));
        return prepared;
    }
    if (normalized.text.find_first_of("\n\r") != std::string::npos) {
        prepared.key = key_error(TextErrorCode::multiline_text,
                                 "single-line text rasterization does not accept line breaks");
        return prepared;
    }

    // Everything that changes the picture must go into the key, or one request would get another's
    // raster. The text is the normalised one: "a", U+00A0, "b" and plain "a b" both end in
    // utf8-bytes=3 and "a b", so they share an entry. The case word is kept, so two cases that
    // give the same text are still stored apart.
    std::string key_text;
    key_text.reserve(key_prefix.size() + 96 + normalized.text.size());
    key_text += key_prefix;
    key_text += std::to_string(height);
    key_text += "\ncase=";
    key_text += text_case_word(request.text_case);
    key_text += "\nrender=";
    key_text += request.outside_stroke ? text_limits::render_word_outside_stroke
                                       : text_limits::render_word_normal;
    key_text +=
        config.missing_glyphs_as_notdef ? "\nmissing-glyphs=notdef" : "\nmissing-glyphs=reject";
    key_text += "\nutf8-bytes=";
    key_text += std::to_string(normalized.text.size());
    key_text += '\n';
    key_text += normalized.text;

    // The cache is searched by the full key text, so two keys with equal hashes are not confused.
    const std::uint64_t hash = fnv1a(key_text);
    prepared.key.value = TextCacheKeyValue{std::move(key_text), hash};
    prepared.normalized = std::move(normalized.text);
    prepared.pixel_height = height;
    return prepared;
}

// Requests refused by prepare count as neither hit nor miss. A failure while drawing counts as a
// miss and is not cached, so the same request tries again next time.
TextRasterResult TextRasterizer::Impl::rasterize(const TextRasterRequest& request) {
    PreparedRequest prepared = prepare(request);
    if (!prepared.key.value) {
        TextRasterResult result;
        result.error = prepared.key.error;
        result.error_message = std::move(prepared.key.error_message);
        return result;
    }
    const TextCacheKeyValue& key = *prepared.key.value;

    // Held through a miss's rasterisation too, so one text is never drawn
    // twice at once and the face's pixel size stays the request's own.
    const std::lock_guard lock(mutex);
    if (const auto found = cache.find(key.text); found != cache.end()) {
        CacheEntry& entry = found->second;
        // Moves the entry to the front as most recently used. Splicing relinks the list node and
        // keeps its iterator valid, so entry.lru needs no update.
        if (entry.lru != recency.begin()) recency.splice(recency.begin(), recency, entry.lru);
        ++hits;
        TextRasterResult result;
        result.raster = entry.raster;
        result.cache_key = key.text;
        result.cache_key_hash = key.hash;
        result.cache_hit = true;
        return result;
    }

    ++misses;
    TextRasterResult result =
        rasterize_uncached(prepared.normalized, prepared.pixel_height, request.outside_stroke, key);
    if (!result.raster || config.max_cache_entries == 0) return result;
    const std::uint64_t cost =
        result.raster->bitmap.pixels.size() + result.raster->text.size() + key.text.size();
    // A raster larger than the whole budget is returned uncached; otherwise the loop below would
    // empty the cache and still not make room.
    if (cost > config.max_cache_bytes) return result;
    // Evicts from the least recently used end until both limits hold. With a limit of 1000, 900
    // bytes stored and a cost of 300, dropping entries of 150 and 100 leaves 650, and 950 fits.
    while (!recency.empty() &&
           (cache.size() >= config.max_cache_entries || bytes + cost > config.max_cache_bytes)) {
        if (const auto victim = cache.find(recency.back()); victim != cache.end()) {
            bytes -= victim->second.cost;
            cache.erase(victim);
            ++evictions;
        }
        recency.pop_back();
    }
    // The list node comes first, because the cache entry stores an iterator to it.
    recency.push_front(key.text);
    cache.emplace(key.text, CacheEntry{result.raster, cost, recency.begin()});
    bytes += cost;
    return result;
}

// For failures found once a key exists; unlike those from prepare, they carry the key and its
// hash.
TextRasterResult TextRasterizer::Impl::failure(TextErrorCode code, std::string message,
                                               const TextCacheKeyValue& key) {
    TextRasterResult result;
    result.cache_key = key.text;
    result.cache_key_hash = key.hash;
    result.error = code;
    result.error_message = std::move(message);
    return result;
}

// The caller holds the mutex, which guards the memo and the face. Stops at the first code point
// without a glyph; empty text is covered. The answer ignores missing_glyphs_as_notdef, so text can
// be uncovered here and still be drawn with substitute glyphs.
bool TextRasterizer::Impl::covers_locked(const std::string& normalized) {
    if (const auto found = coverage_memo.find(normalized); found != coverage_memo.end())
        return found->second;
    bool covered = true;
    for (std::size_t offset = 0; offset < normalized.size();) {
        const std::uint32_t cp = next_code_point(normalized, offset);
        if (needs_no_glyph(cp)) continue;
        // Glyph index 0 is FreeType's answer for a character the charmap lacks.
        if (FT_Get_Char_Index(face, cp) == 0) {
            covered = false;
            break;
        }
    }
    // A full memo is dropped whole rather than by age. That costs only repeated lookups, since the
    // answers depend on the face alone.
    if (coverage_memo.size() >= text_limits::max_coverage_memo_texts) coverage_memo.clear();
    coverage_memo.emplace(normalized, covered);
    return covered;
}

// A bad configuration or font is not thrown but recorded; callers ask ready() and the
// initialization error.
TextRasterizer::TextRasterizer(TextRasterizerConfig config)
    : impl(std::make_unique<Impl>(std::move(config))) {
    impl->initialize();
}

TextRasterizer::~TextRasterizer() = default;
// Leaves the source without an Impl, which is why the public methods test for null. No lock is
// taken, so no other thread may be using either object during a move.
TextRasterizer::TextRasterizer(TextRasterizer&& other) noexcept = default;

TextRasterizer& TextRasterizer::operator=(TextRasterizer&& other) noexcept {
    // Destroys the Impl held before, with its font handles and caches, so views taken from it
    // earlier become invalid.
    if (this != &other) impl = std::move(other.impl);
    return *this;
}

bool TextRasterizer::ready() const {
    return impl != nullptr && impl->ready();
}

TextErrorCode TextRasterizer::initialization_error_code() const {
    return impl != nullptr ? impl->init_code : TextErrorCode::not_ready;
}

// The view points into the Impl: it ends with the rasterizer or when another is assigned to it.
// After a successful start it is empty.
std::string_view TextRasterizer::initialization_error() const {
    return impl != nullptr ? std::string_view(impl->init_message) : moved_from_message;
}

std::string_view TextRasterizer::font_asset_id() const {
    return impl != nullptr ? std::string_view(impl->font_asset_id) : std::string_view();
}

std::uint64_t TextRasterizer::font_fingerprint() const {
    return impl != nullptr ? impl->font_fingerprint : 0;
}

std::uint64_t TextRasterizer::max_utf8_bytes() const {
    return impl != nullptr ? impl->config.max_utf8_bytes : 0;
}

TextRasterResult TextRasterizer::rasterize(const TextRasterRequest& request) {
    if (impl == nullptr) {
        TextRasterResult result;
        result.error = TextErrorCode::not_ready;
        result.error_message = moved_from_message;
        return result;
    }
    return impl->rasterize(request);
}

// Gives the key rasterize would use for the same request, as both go through prepare, without
// drawing or touching the cache counters.
TextCacheKey TextRasterizer::cache_key(const TextRasterRequest& request) const {
    if (impl == nullptr)
        return key_error(TextErrorCode::not_ready, std::string(moved_from_message));
    return impl->prepare(request).key;
}

// Applies the byte limit of prepare but knows no pixel height. Normalisation happens before the
// lock to keep the locked part short.
bool TextRasterizer::supports_text(std::string_view text, TextCase text_case) const {
    if (!ready() || text.size() > impl->config.max_utf8_bytes) return false;
    const NormalizedText normalized = normalize_utf8(text, text_case);
    if (!normalized.error.empty()) return false;
    const std::lock_guard lock(impl->mutex);
    return impl->covers_locked(normalized.text);
}

TextCacheStats TextRasterizer::cache_stats() const {
    if (impl == nullptr) return {};
    const std::lock_guard lock(impl->mutex);
    // Read under one lock so the figures belong together. The first three keep counting across
    // clear_cache; the last two describe what is stored now.
    return {impl->hits, impl->misses, impl->evictions, impl->cache.size(), impl->bytes};
}

void TextRasterizer::clear_cache() {
    if (impl == nullptr) return;
    const std::lock_guard lock(impl->mutex);
    // List and map are cleared together, since each cache entry holds an iterator into the list.
    impl->recency.clear();
    impl->cache.clear();
    impl->coverage_memo.clear();
    // Reset with the entries it counts; a stale total would make later insertions evict too early.
    impl->bytes = 0;
    // The glyph cache's contents, byte count and full flag describe one state, so they are reset
    // as one.
    impl->glyphs.clear();
    impl->glyph_bytes = 0;
    impl->glyph_cache_full = false;
}

// Returns the first ready font, in list order, that covers the text, else the first ready font,
// else null. With {null, A, B} and a character only B has, the result is B; if neither has it, A.
// Text that is not valid UTF-8 is supported by no font, so it also gets the fallback, whose
// rasterize then reports the error.
TextRasterizer* select_text_font(std::span<TextRasterizer* const> fonts, std::string_view text,
                                 TextCase text_case) {
    TextRasterizer* fallback = nullptr;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        TextRasterizer* const font = fonts[i];
        if (font == nullptr || !font->ready()) continue;
        if (fallback == nullptr) fallback = font;
        // A font listed twice is asked once: in {A, B, A} the third entry is skipped, which saves
        // normalising the text and locking A again.
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j)
            seen = fonts[j] == font;
        if (seen) continue;
        // Same checks, memo and lock as supports_text; one rasterizer at a time.
        if (font->supports_text(text, text_case)) return font;
    }
    return fallback;
}

}  // namespace quarrion::text
