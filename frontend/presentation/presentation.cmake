# The in-match presentation's standalone parts: matrices, interpolation, the
# death camera, slot rules and the mesh caches the frame and the tick use.
target_sources(quarrion_frontend PRIVATE
  presentation/character_accessory_pool.cpp
  presentation/character_part_transforms.cpp
  presentation/character_flashes.cpp
  presentation/cosmetic_lookups.cpp
  presentation/death_camera.cpp
  presentation/effect_meshes.cpp
  presentation/entity_meshes.cpp
  presentation/hud_toolbar_window.cpp
  presentation/motion_interpolation.cpp
  presentation/placement_queries.cpp
  presentation/presentation_matrix.cpp
  presentation/remote_player_rigs.cpp
  presentation/runtime_models.cpp
  presentation/scripted_weapon_images.cpp
  presentation/scripted_weapon_input.cpp
  presentation/view_model_transforms.cpp
  presentation/world_frame_rules.cpp)
