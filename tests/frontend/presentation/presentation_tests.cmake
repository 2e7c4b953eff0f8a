quarrion_add_tests(quarrion_frontend_presentation_tests
  SOURCES
    presentation/characters/character_part_transforms_test.cpp
    presentation/characters/cosmetic_lookups_test.cpp
    presentation/camera/death_camera_test.cpp
    presentation/models/effect_meshes_test.cpp
    presentation/models/entity_meshes_test.cpp
    presentation/camera/motion_interpolation_test.cpp
    presentation/view_model/placement_queries_test.cpp
    presentation/models/presentation_caches_test.cpp
    presentation/camera/presentation_matrix_test.cpp
    presentation/characters/remote_player_rigs_test.cpp
    presentation/view_model/scripted_weapon_input_test.cpp
    presentation/view_model/view_model_transforms_test.cpp
    presentation/camera/world_frame_rules_test.cpp
  LIBRARIES quarrion_frontend quarrion_world)
target_sources(quarrion_frontend_presentation_tests PRIVATE
  presentation/view_model/scripted_weapon_images_test.cpp)
