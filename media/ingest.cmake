# The clip's bytes, analysis signal, WAVE and movie readers, clip reader.
target_sources(velmo_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/byte_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcm_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fir_kernel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decimator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analysis_resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_reader.cpp)
