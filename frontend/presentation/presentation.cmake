# The in-match presentation's standalone parts: matrices, interpolation, the
# death camera, slot rules and the mesh caches the frame and the tick use.
target_sources(quarrion_frontend PRIVATE
  presentation/characters/character_accessory_pool.cpp
  presentation/characters/character_part_transforms.cpp
  presentation/characters/character_flashes.cpp
  presentation/characters/cosmetic_lookups.cpp
  presentation/camera/death_camera.cpp
  presentation/models/effect_meshes.cpp
  presentation/models/entity_meshes.cpp
  presentation/view_model/hud_toolbar_window.cpp
  presentation/camera/motion_interpolation.cpp
  presentation/view_model/placement_queries.cpp
  presentation/camera/presentation_matrix.cpp
  presentation/characters/remote_player_rigs.cpp
  presentation/models/runtime_models.cpp
  presentation/view_model/scripted_weapon_images.cpp
  presentation/view_model/scripted_weapon_input.cpp
  presentation/view_model/view_model_transforms.cpp
  presentation/camera/world_frame_rules.cpp)
