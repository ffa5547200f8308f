# The decoder route, chosen by platform: Media Foundation's source reader on
# Windows, FFmpeg's libraries elsewhere. Both share the route's steps and the
# mono mix, and the MP3 gapless facts that tell which decoded samples are the
# clip's own.
target_sources(velmo_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/decoded_block_mixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mp3_gapless.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder_priming.cpp)
if(WIN32)
  target_sources(velmo_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/decoder_mediafoundation.cpp)
  target_link_libraries(velmo_media PRIVATE mfplat mfreadwrite mfuuid ole32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VELMO_FFMPEG REQUIRED IMPORTED_TARGET
                    libavformat libavcodec libswresample libavutil)
  target_sources(velmo_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/decoder_ffmpeg.cpp)
  target_link_libraries(velmo_media PRIVATE PkgConfig::VELMO_FFMPEG)
endif()
