# Running scripts and previews: error list, runner, local server addresses, Tidy, the
# application list (headless, real php and tidy), and the run controller in the real window.
tessellon_test(NAME tst_runscript SOURCES tst_runscript.cpp LIBS tessellon_app)
tessellon_test(NAME tst_runcontroller SOURCES tst_runcontroller.cpp LIBS tessellon_app_ui)
add_dependencies(tst_runcontroller share_data)
