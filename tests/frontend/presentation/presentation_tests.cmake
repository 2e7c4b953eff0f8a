quarrion_add_tests(quarrion_frontend_presentation_tests
  SOURCES
    presentation/character_part_transforms_test.cpp
    presentation/death_camera_test.cpp
    presentation/entity_meshes_test.cpp
    presentation/motion_interpolation_test.cpp
    presentation/presentation_caches_test.cpp
    presentation/presentation_matrix_test.cpp
    presentation/remote_player_rigs_test.cpp
    presentation/view_model_transforms_test.cpp
    presentation/world_frame_rules_test.cpp
  LIBRARIES quarrion_frontend quarrion_world)
