# The fuzz targets and the layer libraries each one exercises; the libFuzzer programs
# (fuzz/CMakeLists.txt) and the corpus replays (fuzz/replay) are built from the same list.
set(ROTOBENCH_FUZZ_TARGETS frame_receiver link_session board_responder setup_file board_state)
set(ROTOBENCH_FUZZ_LIBS_frame_receiver rb_link)
set(ROTOBENCH_FUZZ_LIBS_link_session rb_sequencer_rig)
set(ROTOBENCH_FUZZ_LIBS_board_responder rb_board)
set(ROTOBENCH_FUZZ_LIBS_setup_file rb_setup_core rb_config)
set(ROTOBENCH_FUZZ_LIBS_board_state rb_board)
