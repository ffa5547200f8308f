# Reading worker.
target_sources(velmo_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reading_worker.cpp)
