# The decoder route, chosen by platform.
target_sources(velmo_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/decoder_ffmpeg.cpp)
