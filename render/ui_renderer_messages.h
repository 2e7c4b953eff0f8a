/*
 * Holds the UI renderer's error texts as compile-time string views over literals, so a view can be
 * stored or returned without copying and stays valid for the whole run. The texts run in groups,
 * from device and frame through textures and drawing to preview and capture. Those that end in a
 * colon and a space are prefixes, meant to have a detail such as a path joined on. The last one is
 * a printf-style pattern and not a finished sentence, so it needs its arguments in the order of
 * its placeholders.
 */
#pragma once
// Every sentence the UI renderer reports; callers and tests rely on the wording.
#include <string_view>

namespace quarrion::render::ui_renderer_messages {
using T = std::string_view;
// Device, views and frame.
inline constexpr T already_initialized = "graphics device UI renderer is already initialized";
inline constexpr T no_native_window = "a native window handle is required for UI rendering";
inline constexpr T zero_extent = "drawable and design extents must be non-zero";
inline constexpr T extent_limits = "drawable or design extent exceeds the UI coordinate limits";
inline constexpr T bad_asset_root = "configured asset root is not an accessible directory";
inline constexpr T bad_shader_root = "configured shader root is not an accessible directory";
inline constexpr T init_failed =
    "graphics device failed to initialize the requested graphics backend";
inline constexpr T sampler_failed = "graphics device could not create the UI texture sampler";
inline constexpr T no_shader_variant =
    "the selected graphics device backend has no Quarrion UI shader variant";
// Ends in a space so that a path can follow directly, as does the next text; trimming it would run
// the path into the colon.
inline constexpr T unreadable_shader = "unable to read compiled shader: ";
inline constexpr T rejected_shader = "graphics device rejected compiled shader: ";
inline constexpr T link_failed = "graphics device could not link the UI shader program";
inline constexpr T begin_uninitialized = "cannot begin a frame before renderer initialization";
inline constexpr T frame_already_open = "a UI frame is already open";
inline constexpr T minimized = "cannot begin a frame while the drawable is minimized";
// ui_renderer_limits puts the largest view side at 65,535, the top of an unsigned 16-bit value, so
// 65,536 is the first side that does not fit.
inline constexpr T view_rect_limit =
    "drawable extent exceeds graphics device's 16-bit view rectangle limit";
inline constexpr T design_limit = "design extent exceeds the shared canvas coordinate limit";
inline constexpr T no_viewport = "the design canvas could not map the drawable extent";
// Covers two conditions, an open frame and the right thread, so the text alone does not tell which
// of them failed.
inline constexpr T end_without_frame = "end_frame requires an open UI frame on the renderer thread";
inline constexpr T resize_uninitialized =
    "cannot resize an uninitialized graphics device UI renderer";
inline constexpr T resize_in_frame = "cannot resize while a UI frame is open";
inline constexpr T not_initialized = "graphics device UI renderer is not initialized";
inline constexpr T options_wrong_thread =
    "graphics device UI presentation options changed from a non-owner thread";
inline constexpr T options_in_frame =
    "graphics device UI presentation options cannot change during an open frame";
// The general text for the thread rule; changing options and shutting down have their own wording
// for the same rule.
inline constexpr T wrong_thread =
    "graphics device UI renderer used from a thread other than its initializing thread";
inline constexpr T shutdown_wrong_thread =
    "cannot shut down the graphics device UI renderer from a thread other than its initializing "
    "thread";
// Textures.
inline constexpr T load_uninitialized =
    "cannot load a texture before the graphics device UI renderer is initialized";
inline constexpr T load_in_frame = "cannot load a texture while a UI frame is open";
// An absolute path breaks this rule; a relative one can still climb out through parent steps such
// as "..", which is what the next text is for.
inline constexpr T path_not_relative = "texture path must be relative to the configured asset root";
inline constexpr T path_escapes = "texture path escapes the configured asset root";
inline constexpr T png_only = "the Classic UI texture cache accepts PNG assets only";
inline constexpr T ref_overflow = "texture reference count overflow";
inline constexpr T unreadable_png = "unable to read PNG asset: ";
inline constexpr T undecodable_png = "image decoder could not decode PNG asset: ";
inline constexpr T unsupported_png = "PNG asset is not a supported two-dimensional UI texture";
inline constexpr T png_texture_failed = "graphics device could not create texture for PNG asset: ";
// Index 0xFFFFFFFF means no texture, so usable rows run from 0 to 0xFFFFFFFE.
inline constexpr T handles_exhausted = "texture cache handle space exhausted";
inline constexpr T create_uninitialized =
    "cannot create a texture before the graphics device UI renderer is initialized";
inline constexpr T create_in_frame = "cannot create a texture while a UI frame is open";
inline constexpr T rgba8_extent =
    "RGBA8 texture extent exceeds the graphics backend's texture limit";
// Four bytes a texel and no row padding: a 16 by 8 texture takes exactly 512 bytes, and 511 or 513
// are both wrong.
inline constexpr T rgba8_size = "RGBA8 pixels must contain exactly width * height * 4 bytes";
inline constexpr T runtime_texture_failed =
    "graphics device could not create an RGBA8 runtime texture";
inline constexpr T update_uninitialized =
    "cannot update a texture before the graphics device UI renderer is initialized";
inline constexpr T update_in_frame = "cannot update a texture while a UI frame is open";
// A handle is stale when its generation is no longer the one its table row carries.
inline constexpr T update_stale = "cannot update a stale texture handle";
inline constexpr T update_not_runtime = "only runtime RGBA8 textures can be updated";
// An update cannot resize: the byte count has to fit the extent the texture already has.
inline constexpr T update_size = "updated RGBA8 pixels must match the existing texture extent";
inline constexpr T release_uninitialized =
    "cannot release a texture before renderer initialization";
inline constexpr T release_in_frame = "cannot release a texture while a UI frame is open";
inline constexpr T preview_owned = "model preview textures are owned by the renderer";
inline constexpr T release_stale = "cannot release a stale texture handle";
// The reverse of path_not_relative: preloading wants an absolute path, so a path fit for one call
// is refused by the other.
inline constexpr T preload_not_absolute = "PNG preload path must be absolute";
inline constexpr T preload_not_png = "UI texture preload accepts PNG assets only";
inline constexpr T preload_unsupported_shape =
    "PNG asset is not a supported two-dimensional RGBA8 texture";
// Draw primitives.
inline constexpr T draw_no_frame = "draw requires an open UI frame on the renderer thread";
inline constexpr T sprite_stale = "sprite references a stale texture handle";
// Finite is a condition of its own because NaN makes ordered comparisons false, so a test such as
// width <= 0 would let it through.
inline constexpr T sprite_destination = "sprite destination must be finite and have positive area";
// Source rectangles are in texels: on a 64 by 32 texture, x + width may reach 64 and y + height
// 32.
inline constexpr T sprite_source = "sprite source rectangle lies outside its texture";
inline constexpr T sprite_clip = "sprite clip rectangle must be finite and have positive area";
inline constexpr T sprite_rotation = "sprite rotation must be finite";
inline constexpr T slice_no_frame =
    "three-slice draw requires an open UI frame on the renderer thread";
inline constexpr T slice_stale = "three-slice references a stale texture handle";
inline constexpr T slice_geometry = "three-slice geometry must be finite and non-negative";
inline constexpr T markup_state = "invalid markup draw state";
// ui_renderer_limits sets 1,000,000 vertices and 3,000,000 indices, which is 1,000,000 triangles
// at three indices each.
inline constexpr T markup_too_large = "markup geometry is too large";
inline constexpr T markup_over_transient =
    "markup geometry exceeds the per-frame transient buffer capacity";
inline constexpr T markup_invalid = "markup geometry contains invalid coordinates or indices";
inline constexpr T markup_clip = "markup clip rectangle must be finite";
inline constexpr T viewmodel_no_frame = "viewmodel sprite requires an open frame";
inline constexpr T viewmodel_stale = "viewmodel sprite references a stale texture";
inline constexpr T viewmodel_geometry = "invalid viewmodel sprite geometry";
inline constexpr T queued_sprite_stale = "queued sprite references a stale texture handle";
inline constexpr T sprite_clip_canvas = "sprite clip could not map the design canvas";
inline constexpr T markup_released = "markup geometry references released resources";
// Model preview and capture.
inline constexpr T preview_mesh =
    "model preview requires a valid bounded triangle mesh outside an open frame";
inline constexpr T preview_bounds = "model preview bounds must be finite and ordered";
inline constexpr T capture_unsupported =
    "the active graphics device backend cannot capture the backbuffer";
// Takes an unsigned code, a C string, an unsigned number and a C string, in that order. The view
// covers a whole literal, so data() ends in the null that printf needs.
inline constexpr T fatal_format = "graphics device fatal 0x%08x at %s:%u: %s\n";
}  // namespace quarrion::render::ui_renderer_messages
