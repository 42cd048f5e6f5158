# Tests of the configuration files, home folder, password hashes and logs.
foreach(test_name test_inifile test_appconfig test_filelog test_passwordhash)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${test_name}.cpp)
        horalog_add_test(${test_name}
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test_name}.cpp
            LIBS horalog_data GTest::gtest_main
            LABELS Unit
            TIMEOUT 60)
    endif()
endforeach()
