# horalog_add_test(<name>
#     SOURCES <files...>
#     LIBS <targets...>
#     [LABELS Unit|Integration|Gui|Slow ...]
#     [TIMEOUT seconds])
#
# Builds one test executable and registers it with CTest under its labels and
# a time-out. Every run gets an offscreen display and a private, freshly
# emptied data folder (HORALOG_TEST_DIR), with HOME and XDG_DATA_HOME inside it
# so that no test ever touches the real user's files. A test that cannot run
# here (for example no PostgreSQL server named) exits with 77 and is skipped.
function(horalog_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_LABELS)
        set(T_LABELS Unit)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    set(data_dir ${CMAKE_BINARY_DIR}/testdata/${name})
    add_test(NAME ${name}
             COMMAND sh -c "rm -rf \"$HORALOG_TEST_DIR\" && mkdir -p \"$HOME\" \"$XDG_DATA_HOME\" && exec \"$0\" \"$@\""
                     $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HORALOG_TEST_DIR=${data_dir};HOME=${data_dir}/home;XDG_DATA_HOME=${data_dir}/xdg;HORALOG_SOURCE_DIR=${PROJECT_SOURCE_DIR};HORALOG_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
