tessellon_test(NAME tst_profiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_profiles.cpp
    LIBS tessellon_beautifier)
