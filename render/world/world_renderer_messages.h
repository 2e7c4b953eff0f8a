/*
 * Holds the fixed texts that the renderer hands out when an operation fails. Each is a
 * compile-time view of a string literal, so it needs no allocation and stays valid for the whole
 * run. The mesh uploads pass one to fail() at the first check that does not hold, which makes the
 * order of their checks decide the text a caller sees; a successful upload clears the stored
 * error. Being inline, the constants can be included from several sources without duplicate
 * definitions.
 */
#pragma once
// Every sentence the world renderer reports; callers and tests rely on the wording.
#include <string_view>

namespace quarrion::render::world_renderer_messages {
using T = std::string_view;
// Resources and state.
inline constexpr T already_initialized = "world renderer is already initialized";
inline constexpr T no_shader_variant =
    "the selected graphics device backend has no world shader variant";
// The trailing colon and space belong to the text, here and in the other entries that end so;
// trimming them would run an appended detail into the sentence.
inline constexpr T unreadable_shader = "unable to read compiled world shader: ";
inline constexpr T rejected_shader = "graphics device rejected compiled world shader: ";
inline constexpr T world_link_failed = "graphics device could not link the world shader program";
inline constexpr T skydome_link_failed =
    "graphics device could not link the retail skydome program";
inline constexpr T shadow_link_failed = "graphics device could not link the shadow program";
inline constexpr T particle_link_failed = "graphics device could not link the particle program";
inline constexpr T layout_stride = "world vertex layout stride does not match ChunkVertex";
inline constexpr T lighting_uniforms = "graphics device could not create world lighting uniforms";
inline constexpr T world_uniforms = "graphics device could not create world uniforms";
inline constexpr T ao_sampler = "graphics device could not create the retail terrain atlas sampler";
inline constexpr T shadow_uniforms = "graphics device could not create shadow uniforms";
inline constexpr T particle_uniforms = "graphics device could not create particle uniforms";
inline constexpr T particle_quad = "graphics device could not create the particle quad";
inline constexpr T unreadable_texture = "unable to read particle atlas: ";
inline constexpr T unsupported_texture = "unsupported particle atlas: ";
inline constexpr T rejected_texture = "graphics device rejected particle atlas: ";
// Mesh residency.
inline constexpr T chunk_uninitialized = "world renderer upload before initialization";
// The 32x32 is plain text while the upload tests lim::chunk_grid, so a change of grid size has to
// be made in both places.
inline constexpr T chunk_key = "chunk key outside the 32x32 world grid";
// Reported from two points of upload_chunk: the shape check, before any buffer is requested, and
// the vertex pass. It also covers faults the wording omits, such as an index count not divisible
// by three or a texcoord1 outside 0 to 1.
inline constexpr T chunk_mesh = "invalid chunk mesh coordinates, bounds or indices";
// By the time this is reported, whichever new buffer did get created has been destroyed and the
// chunk's slot is untouched, so the earlier mesh stays resident.
inline constexpr T chunk_buffers = "graphics device could not create chunk terrain buffers";
inline constexpr T view_model_uninitialized = "viewmodel upload before initialization";
inline constexpr T view_model_slot = "viewmodel slot out of range";
// An empty mesh does not lead here: with neither vertices nor indices it passes the check and
// leaves the slot non-resident.
inline constexpr T view_model_mesh = "invalid viewmodel mesh coordinates, bounds or indices";
inline constexpr T view_model_buffers = "graphics device could not create viewmodel buffers";
inline constexpr T world_model_uninitialized = "world-model upload before initialization";
inline constexpr T world_model_slot = "world-model slot out of range";
inline constexpr T world_model_mesh = "invalid world-model mesh coordinates, bounds or indices";
inline constexpr T world_model_buffers = "graphics device could not create world-model buffers";
// Skydome loading.
inline constexpr T skydome_uninitialized = "skydome selection before renderer initialization";
inline constexpr T unsafe_skydome_name = "unsafe skydome definition name";
inline constexpr T missing_definition = "missing retail skydome definition: ";
inline constexpr T skydome_exception = "could not load retail skydome: ";
inline constexpr T bad_render_list = "invalid retail skydome render_list: ";
inline constexpr T non_string_layer = "non-string retail skydome layer";
inline constexpr T unsafe_layer = "unsafe retail skydome layer name";
inline constexpr T non_finite_transform = "non-finite retail skydome transform";
inline constexpr T unreadable_sky_texture = "unable to read skydome TGA: ";
inline constexpr T unsupported_sky_texture = "unsupported skydome TGA: ";
inline constexpr T rejected_sky_texture = "graphics device rejected skydome TGA: ";
inline constexpr T rejected_sky_mesh = "graphics device rejected retail skydome mesh";
// Frame.
inline constexpr T submit_uninitialized = "world renderer submit before initialization";
}  // namespace quarrion::render::world_renderer_messages
