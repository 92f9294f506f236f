# Start-up, single instance, start and stop sequences; the process tests start the real
# tessellon binary.
tessellon_test(NAME tst_startup SOURCES tst_startup.cpp LIBS tessellon_app)
tessellon_test(NAME tst_singleinstance SOURCES tst_singleinstance.cpp LIBS tessellon_common
               TIMEOUT 120)
add_dependencies(tst_singleinstance tessellon)
