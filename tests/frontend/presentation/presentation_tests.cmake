quarrion_add_tests(quarrion_frontend_presentation_tests
  SOURCES
    presentation/character_part_transforms_test.cpp
    presentation/death_camera_test.cpp
    presentation/effect_meshes_test.cpp
    presentation/entity_meshes_test.cpp
    presentation/motion_interpolation_test.cpp
    presentation/placement_queries_test.cpp
    presentation/presentation_caches_test.cpp
    presentation/presentation_matrix_test.cpp
    presentation/remote_player_rigs_test.cpp
    presentation/scripted_weapon_input_test.cpp
    presentation/view_model_transforms_test.cpp
    presentation/world_frame_rules_test.cpp
  LIBRARIES quarrion_frontend quarrion_world)
target_sources(quarrion_frontend_presentation_tests PRIVATE
  presentation/scripted_weapon_images_test.cpp)
target_compile_definitions(quarrion_frontend_presentation_tests PRIVATE
  QUARRION_TEST_SHADER_ROOT="${PROJECT_SOURCE_DIR}/shaders")
