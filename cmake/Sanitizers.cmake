# Sanitizer builds apply to every target, tests included.
if(TESSELLON_ASAN AND TESSELLON_TSAN)
    message(FATAL_ERROR "TESSELLON_ASAN and TESSELLON_TSAN cannot be combined")
endif()
if(TESSELLON_ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(TESSELLON_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
