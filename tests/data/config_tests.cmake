# Tests of the configuration files, home folder, password hashes and logs.
foreach(test_name inifile appconfig filelog passwordhash)
    horalog_add_test(test_data_${test_name}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${test_name}.cpp
        LIBS horalog_data GTest::gtest_main
        LABELS Unit
        TIMEOUT 60)
endforeach()
